#include "ranks/gunzip_stream.h"

#include <zlib.h>

#include <cstring>

struct CGunzipStream::CState {
    z_stream z{};
    bool open = false;
    char out[1 << 16];
};

CGunzipStream::CGunzipStream(uint64_t maxRatio)
    : m_state(std::make_unique<CState>()), m_maxRatio(maxRatio) {}

CGunzipStream::~CGunzipStream() {
    if (m_state->open)
        inflateEnd(&m_state->z);
}

bool CGunzipStream::Feed(std::string_view packed, const Sink& sink) {
    if (m_bFailed)
        return false;
    m_nIn += packed.size();
    z_stream& z = m_state->z;
    const auto fail = [&](std::string why) {
        m_bFailed = true;
        m_strError = std::move(why);
        return false;
    };
    while (!packed.empty()) {
        if (!m_state->open) {
            std::memset(&z, 0, sizeof z);
            // 16 + window bits: a gzip header and trailer, checked.
            if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK)
                return fail("the unpacker could not start");
            m_state->open = true;
            m_bInMember = true;
        }
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
        z.avail_in = static_cast<uInt>(std::min<size_t>(packed.size(), 1u << 30));
        const uInt given = z.avail_in;
        int rc = Z_OK;
        do {
            z.next_out = reinterpret_cast<Bytef*>(m_state->out);
            z.avail_out = sizeof m_state->out;
            rc = inflate(&z, Z_NO_FLUSH);
            if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
                return fail(std::string("the file is not gzip or is damaged (") +
                            (z.msg ? z.msg : "inflate failed") + ")");
            const size_t got = sizeof m_state->out - z.avail_out;
            m_nOut += got;
            if (m_maxRatio && m_nOut > (uint64_t(1) << 20) && m_nOut / m_maxRatio > m_nIn)
                return fail("the file unpacks to far more than a list holds");
            if (got)
                sink(std::string_view(m_state->out, got));
        } while (rc == Z_OK && (z.avail_in > 0 || z.avail_out == 0));
        const size_t used = given - z.avail_in;
        packed.remove_prefix(used);
        if (used == 0 && rc != Z_STREAM_END)
            return packed.empty() || fail("the file is not gzip or is damaged");
        if (rc == Z_STREAM_END) {
            inflateEnd(&z);
            m_state->open = false;
            m_bInMember = false;
            // Padding of zero bytes after the last member is common; anything else begins
            // the next member.
            while (!packed.empty() && packed.front() == '\0')
                packed.remove_prefix(1);
        } else if (rc == Z_BUF_ERROR && z.avail_in == 0) {
            break; // wants more input
        }
    }
    return true;
}

bool CGunzipStream::Finish() {
    if (m_bFailed)
        return false;
    if (m_bInMember || m_nIn == 0) {
        m_bFailed = true;
        m_strError = m_nIn == 0 ? "the file is empty" : "the file ends before its gzip stream";
        return false;
    }
    return true;
}
