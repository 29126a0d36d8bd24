#include "ranks/list_zip.h"

#include <zip.h>

#include <cstring>
#include <strings.h>

struct CZipCsvReader::Impl {
    zip_t* archive = nullptr;
    zip_file_t* file = nullptr;
    ~Impl() {
        if (file)
            zip_fclose(file);
        if (archive)
            zip_discard(archive);
    }
};

namespace {

bool EndsWithCsv(const char* name) {
    const size_t n = std::strlen(name);
    return n >= 4 && strcasecmp(name + n - 4, ".csv") == 0;
}

std::string ZipErrorText(int code) {
    zip_error_t err;
    zip_error_init_with_code(&err, code);
    std::string text = zip_error_strerror(&err);
    zip_error_fini(&err);
    return text;
}

} // namespace

CZipCsvReader::CZipCsvReader(uint64_t maxInflated) : m_nMax(maxInflated) {}

CZipCsvReader::~CZipCsvReader() = default;

bool CZipCsvReader::Open(const std::string& path) {
    m_impl = std::make_unique<Impl>();
    m_nRead = 0;
    int code = 0;
    m_impl->archive = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!m_impl->archive) {
        m_strError = "not a usable zip file (" + ZipErrorText(code) + ")";
        return false;
    }
    const zip_int64_t count = zip_get_num_entries(m_impl->archive, 0);
    zip_int64_t found = -1;
    int csvs = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(m_impl->archive, static_cast<zip_uint64_t>(i), 0);
        if (name && EndsWithCsv(name)) {
            ++csvs;
            found = i;
        }
    }
    if (csvs != 1) {
        m_strError = csvs == 0 ? "the zip file holds no CSV file"
                               : "the zip file holds " + std::to_string(csvs) +
                                     " CSV files where one is expected";
        return false;
    }
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(m_impl->archive, static_cast<zip_uint64_t>(found), 0, &st) != 0 ||
        !(st.valid & ZIP_STAT_SIZE)) {
        m_strError = "the zip file's entry cannot be read";
        return false;
    }
    m_strEntry = st.name ? st.name : "";
    m_nSize = st.size;
    if (m_nSize > m_nMax) {
        m_strError = "the zip file's entry would inflate to more than " +
                     std::to_string(m_nMax >> 20) + " MB";
        return false;
    }
    m_impl->file = zip_fopen_index(m_impl->archive, static_cast<zip_uint64_t>(found), 0);
    if (!m_impl->file) {
        m_strError = std::string("the zip file's entry cannot be opened (") +
                     zip_strerror(m_impl->archive) + ")";
        return false;
    }
    return true;
}

int64_t CZipCsvReader::Read(char* buf, size_t cap) {
    if (!m_impl || !m_impl->file)
        return -1;
    // One byte beyond the limit is enough to know the entry passes it.
    const uint64_t room = m_nMax - m_nRead + 1;
    const zip_int64_t got =
        zip_fread(m_impl->file, buf, static_cast<zip_uint64_t>(std::min<uint64_t>(cap, room)));
    if (got < 0) {
        m_strError =
            std::string("the zip file is damaged (") + zip_file_strerror(m_impl->file) + ")";
        return -1;
    }
    m_nRead += static_cast<uint64_t>(got);
    if (m_nRead > m_nMax) {
        m_strError =
            "the zip file's entry inflates to more than " + std::to_string(m_nMax >> 20) + " MB";
        return -1;
    }
    if (got == 0 && m_nRead != m_nSize) {
        m_strError = "the zip file's entry is shorter than announced";
        return -1;
    }
    return got;
}
