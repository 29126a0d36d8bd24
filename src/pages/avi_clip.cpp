/*
 * Decodes one video stream of an AVI held in memory into 32-bit frames. ForEachChunk walks one
 * list level and calls back into CReader: Top sends the header list to Header and the movie list
 * to Movie, which passes the stream's frame chunks to AddFrame. The headers must come first, since
 * Movie skips chunks until a format is known. A callback returns false to end its walk, and
 * m_bTooBig carries a cap overrun up through the levels so that Read refuses the clip.
 */
#include "pages/avi_clip.h"

#include "common/data_file.h"

#include "pages/dib.h"

#include <cstring>

namespace {

// Ten frames a second, used when neither the stream nor the main header gives a positive frame
// time.
constexpr int kDefaultFrameMicros = 100000;
constexpr size_t kMaxFileBytes = size_t(1) << 27;

// Reads a little-endian value: bytes 10 27 00 00 (hex) give 10000. The caller must have checked
// that four bytes are there.
uint32_t U32(const unsigned char* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

bool Is(const unsigned char* p, const char* fourcc) {
    return std::memcmp(p, fourcc, 4) == 0;
}

// Points into the caller's buffer and copies nothing. size leaves out the 8-byte chunk header and
// the pad byte.
struct Chunk {
    const unsigned char* id;
    const unsigned char* data;
    size_t size;
};

// Walks the chunks of one RIFF list body; a chunk that overruns its list ends the walk.
template <class Fn> void ForEachChunk(const unsigned char* p, size_t n, Fn&& fn) {
    size_t pos = 0;
    while (n - pos >= 8) {
        size_t size = U32(p + pos + 4);
        // Compared with what is left rather than by adding to pos, so a huge stored size cannot
        // overflow the sum.
        if (size > n - pos - 8) {
            // A cut-off list still holds whole chunks; a cut-off chunk is dropped.
            if (!Is(p + pos, "LIST"))
                return;
            size = n - pos - 8;
        }
        if (!fn(Chunk{p + pos, p + pos + 8, size}))
            return;
        // Chunks are padded to even length: a size of 5 at position 0 puts the next chunk at 14.
        // If the pad byte is absent at the end, pos passes n, and the test below stops before n -
        // pos can wrap.
        pos += 8 + size + (size & 1);
        if (pos > n)
            return;
    }
}

class CReader {
public:
    explicit CReader(CAviClip& clip) : m_clip(clip) {}

    bool Read(const unsigned char* data, size_t n) {
        if (n < 12 || !Is(data, "RIFF") || !Is(data + 8, "AVI "))
            return false;
        size_t size = U32(data + 4);
        if (size < 4)
            return false;
        // A writer that died before fixing up the size still leaves readable frames.
        if (size > n - 8)
            size = n - 8;
        // The RIFF size counts from byte 8 and so includes the 4-byte form type: a size of 100
        // leaves 96 bytes of chunks from byte 12.
        ForEachChunk(data + 12, size - 4, [this](const Chunk& c) { return Top(c); });
        if (!m_bHaveVideo || m_clip.frames.empty())
            return false;
        return !m_bTooBig;
    }

private:
    bool Top(const Chunk& c) {
        if (!IsList(c))
            return true;
        if (Is(c.data, "hdrl"))
            ForEachChunk(c.data + 4, c.size - 4, [this](const Chunk& h) { return Header(h); });
        else if (Is(c.data, "movi"))
            ForEachChunk(c.data + 4, c.size - 4, [this](const Chunk& m) { return Movie(m); });
        return !m_bTooBig;
    }

    // The size test lets callers read the list type and subtract 4 without wrapping.
    static bool IsList(const Chunk& c) { return Is(c.id, "LIST") && c.size >= 4; }

    bool Header(const Chunk& c) {
        if (Is(c.id, "avih") && c.size >= 4) {
            m_nMainMicros = static_cast<int>(U32(c.data) & 0x7FFFFFFF);
        } else if (IsList(c) && Is(c.data, "strl")) {
            // Set by the stream's strh chunk and needed by its strf chunk, so strf counts only
            // after a video strh.
            bool video = false;
            ForEachChunk(c.data + 4, c.size - 4, [&](const Chunk& s) {
                if (Is(s.id, "strh") && s.size >= 28) {
                    video = Is(s.data, "vids");
                    if (video && !m_bHaveVideo) {
                        const uint32_t scale = U32(s.data + 20), rate = U32(s.data + 24);
                        // Scale 1 and rate 15 give 66666 microseconds. A zero or out-of-range
                        // value leaves the stream time as it was.
                        if (scale && rate && uint64_t(scale) * 1000000 / rate <= INT32_MAX)
                            m_nStreamMicros = static_cast<int>(uint64_t(scale) * 1000000 / rate);
                    }
                } else if (Is(s.id, "strf") && video && !m_bHaveVideo) {
                    size_t used = 0;
                    // A stream in another format leaves m_bHaveVideo false, so a later video
                    // stream can still be chosen.
                    if (ParseDibInfo(s.data, s.size, m_info, used) &&
                        (m_info.compression == BI_RGB || m_info.compression == BI_RLE8)) {
                        m_bHaveVideo = true;
                        m_nVideoStream = m_nStreams;
                    }
                }
                return true;
            });
            // Counts streams of every kind, because chunk ids carry this number: with sound first
            // and video second, the frames are "01db" or "01dc".
            ++m_nStreams;
        }
        return true;
    }

    bool Movie(const Chunk& c, int depth = 0) {
        if (IsList(c)) { // "rec " groups
            if (depth < kMaxClipListDepth)
                ForEachChunk(c.data + 4, c.size - 4,
                             [this, depth](const Chunk& m) { return Movie(m, depth + 1); });
            return !m_bTooBig;
        }
        // The id has room for two decimal digits only, so a stream above 99 cannot be matched.
        if (!m_bHaveVideo || m_nVideoStream > 99)
            return true;
        const char tens = static_cast<char>('0' + m_nVideoStream / 10);
        const char ones = static_cast<char>('0' + m_nVideoStream % 10);
        if (c.id[0] != tens || c.id[1] != ones)
            return true;
        if (!(c.id[2] == 'd' && (c.id[3] == 'b' || c.id[3] == 'c')))
            return true;
        return AddFrame(c.data, c.size);
    }

    bool AddFrame(const unsigned char* p, size_t n) {
        if (m_clip.frames.size() >= kMaxClipFrames) {
            m_bTooBig = true;
            return false;
        }
        const size_t frameBytes = size_t(m_info.width) * m_info.height * 4;
        std::shared_ptr<const CClipFrame> frame;
        if (n == 0 && !m_clip.frames.empty()) {
            frame = m_clip.frames.back(); // an empty chunk repeats the frame before
        } else if (m_info.compression == BI_RLE8) {
            // ApplyRle must stand first: it updates m_indices, which carries the picture from
            // chunk to chunk, and the other order would skip it for the first frame. That frame is
            // stored even if nothing changed.
            const bool changed =
                ApplyRle(p, n, m_info.width, m_info.height, 8, m_indices) || m_clip.frames.empty();
            if (changed) {
                if (!Reserve(frameBytes))
                    return false;
                auto pixels = std::make_shared<CClipFrame>();
                IndicesToPixels(m_info, m_indices, *pixels);
                frame = std::move(pixels);
            } else {
                frame = m_clip.frames.back();
            }
        } else {
            auto pixels = std::make_shared<CClipFrame>();
            if (!DecodeDibPixels(m_info, p, n, *pixels))
                return true; // a short frame is skipped
            // Only a comparison shows a repeat, so the frame is decoded before Reserve, and a
            // repeat costs nothing against the cap.
            if (!m_clip.frames.empty() && *m_clip.frames.back() == *pixels) {
                frame = m_clip.frames.back();
            } else {
                if (!Reserve(frameBytes))
                    return false;
                frame = std::move(pixels);
            }
        }
        // The first stored frame fixes the clip's size and timing; the stream's own frame time
        // wins over the main header's.
        if (m_clip.frames.empty()) {
            m_clip.width = m_info.width;
            m_clip.height = m_info.height;
            const int micros = m_nStreamMicros > 0 ? m_nStreamMicros : m_nMainMicros;
            m_clip.frameMicros = micros > 0 ? micros : kDefaultFrameMicros;
        }
        m_clip.frames.push_back(std::move(frame));
        return true;
    }

    // Counts a new frame's pixels against the clip's memory cap.
    bool Reserve(size_t frameBytes) {
        // Only distinct frames count: at 320 by 240 each takes 307200 bytes, so 218 fit in the 64
        // MiB.
        if (m_nUsed + frameBytes > kMaxClipBytes) {
            m_bTooBig = true;
            return false;
        }
        m_nUsed += frameBytes;
        return true;
    }

    CAviClip& m_clip;
    CDibInfo m_info;
    std::vector<uint8_t> m_indices;
    int m_nStreams = 0;
    int m_nVideoStream = -1;
    int m_nMainMicros = 0;
    int m_nStreamMicros = 0;
    size_t m_nUsed = 0;
    bool m_bHaveVideo = false;
    bool m_bTooBig = false;
};

} // namespace

bool ReadAviClip(const unsigned char* data, size_t n, CAviClip& clip) {
    // Decoding into a local clip is what leaves the caller's clip unchanged on failure.
    CAviClip out;
    CReader reader(out);
    if (!reader.Read(data, n))
        return false;
    clip = std::move(out);
    return true;
}

bool LoadAviFile(const std::string& path, CAviClip& clip) {
    // Only a regular file is read, and a FIFO in its place never makes this wait.
    const CDataFileRead file = ReadDataFile(path, kMaxFileBytes);
    if (file.status != DataFileStatus::Ok)
        return false;
    return ReadAviClip(reinterpret_cast<const unsigned char*>(file.bytes.data()), file.bytes.size(),
                       clip);
}
