#include "ranks/list_zip.h"

#include "common/received_text.h"
#include "common/unique_fd.h"

#include <zip.h>

#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <type_traits>

namespace {

// The zip library, with the crypto library it pulls in, is loaded when a list is first read:
// linked, it would be part of every start, most of which read no list.
struct SZipApi {
    std::string problem;
    zip_t* (*fdopen)(int, int, int*) = nullptr;
    zip_int64_t (*get_num_entries)(zip_t*, zip_flags_t) = nullptr;
    const char* (*get_name)(zip_t*, zip_uint64_t, zip_flags_t) = nullptr;
    void (*stat_init)(zip_stat_t*) = nullptr;
    int (*stat_index)(zip_t*, zip_uint64_t, zip_flags_t, zip_stat_t*) = nullptr;
    zip_file_t* (*fopen_index)(zip_t*, zip_uint64_t, zip_flags_t) = nullptr;
    zip_int64_t (*fread)(zip_file_t*, void*, zip_uint64_t) = nullptr;
    int (*fclose)(zip_file_t*) = nullptr;
    void (*discard)(zip_t*) = nullptr;
    const char* (*strerror)(zip_t*) = nullptr;
    const char* (*file_strerror)(zip_file_t*) = nullptr;
    void (*error_init_with_code)(zip_error_t*, int) = nullptr;
    const char* (*error_strerror)(zip_error_t*) = nullptr;
    void (*error_fini)(zip_error_t*) = nullptr;

    SZipApi() {
        void* lib = dlopen("libzip.so.4", RTLD_NOW | RTLD_LOCAL);
        if (!lib) {
            const char* why = dlerror();
            problem =
                std::string("the zip library could not be loaded: ") + (why ? why : "libzip.so.4");
            return;
        }
        bool all = true;
        auto bind = [&](auto& fn, const char* name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, name));
            all = all && fn;
        };
        bind(fdopen, "zip_fdopen");
        bind(get_num_entries, "zip_get_num_entries");
        bind(get_name, "zip_get_name");
        bind(stat_init, "zip_stat_init");
        bind(stat_index, "zip_stat_index");
        bind(fopen_index, "zip_fopen_index");
        bind(fread, "zip_fread");
        bind(fclose, "zip_fclose");
        bind(discard, "zip_discard");
        bind(strerror, "zip_strerror");
        bind(file_strerror, "zip_file_strerror");
        bind(error_init_with_code, "zip_error_init_with_code");
        bind(error_strerror, "zip_error_strerror");
        bind(error_fini, "zip_error_fini");
        if (!all)
            problem = "the zip library libzip.so.4 lacks functions this program uses";
    }
};

// Loaded once, by whichever reader opens first; the library stays for the process.
const SZipApi& Zip() {
    static const SZipApi api;
    return api;
}

bool EndsWithCsv(const char* name) {
    const size_t n = std::strlen(name);
    // The length test comes first, since name + n - 4 would point before the start of a shorter
    // name.
    return n >= 4 && strcasecmp(name + n - 4, ".csv") == 0;
}

std::string ZipErrorText(int code) {
    zip_error_t err;
    Zip().error_init_with_code(&err, code);
    // Copied into a string before error_fini() releases what the error holds.
    std::string text = Zip().error_strerror(&err);
    Zip().error_fini(&err);
    return text;
}

} // namespace

struct CZipCsvReader::Impl {
    zip_t* archive = nullptr;
    zip_file_t* file = nullptr;
    // The entry is closed before the archive it was opened from. The null checks also keep this
    // from calling unloaded functions when the library failed to load. Discarding fits an archive
    // opened read-only, as there are no changes to write.
    ~Impl() {
        if (file)
            Zip().fclose(file);
        if (archive)
            Zip().discard(archive);
    }
};

CZipCsvReader::CZipCsvReader(uint64_t maxInflated) : m_nMax(maxInflated) {}

CZipCsvReader::~CZipCsvReader() = default;

bool CZipCsvReader::Open(const std::string& path) {
    m_impl = std::make_unique<Impl>();
    m_nRead = 0;
    if (!Zip().problem.empty()) {
        m_strError = Zip().problem;
        return false;
    }
    // Opened here, not by the library: a FIFO or a link in the file's place is refused, never
    // waited on, and the file checked is the file read.
    CUniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
    struct stat file {};
    if (!fd || ::fstat(fd.Get(), &file) != 0) {
        m_strError = std::string("the zip file cannot be read (") + std::strerror(errno) + ")";
        return false;
    }
    if (!S_ISREG(file.st_mode)) {
        m_strError = "the zip file is not a regular file";
        return false;
    }
    int code = 0;
    m_impl->archive = Zip().fdopen(fd.Get(), ZIP_CHECKCONS, &code);
    if (!m_impl->archive) {
        m_strError = "not a usable zip file (" + ZipErrorText(code) + ")";
        return false;
    }
    fd.Release(); // the archive's now
    const zip_int64_t count = Zip().get_num_entries(m_impl->archive, 0);
    zip_int64_t found = -1;
    int csvs = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = Zip().get_name(m_impl->archive, static_cast<zip_uint64_t>(i), 0);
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
    Zip().stat_init(&st);
    if (Zip().stat_index(m_impl->archive, static_cast<zip_uint64_t>(found), 0, &st) != 0 ||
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
    m_impl->file = Zip().fopen_index(m_impl->archive, static_cast<zip_uint64_t>(found), 0);
    if (!m_impl->file) {
        m_strError = std::string("the zip file's entry cannot be opened (") +
                     Zip().strerror(m_impl->archive) + ")";
        return false;
    }
    return true;
}

int64_t CZipCsvReader::Read(char* buf, size_t cap) {
    if (!m_impl || !m_impl->file)
        return -1;
    // Open() held the announced size to the limit; one byte beyond it is enough to know that
    // the header lied, so a lying header never makes us inflate up to the limit.
    const uint64_t room = m_nSize - std::min(m_nRead, m_nSize) + 1;
    const zip_int64_t got =
        Zip().fread(m_impl->file, buf, static_cast<zip_uint64_t>(std::min<uint64_t>(cap, room)));
    if (got < 0) {
        m_strError =
            std::string("the zip file is damaged (") + Zip().file_strerror(m_impl->file) + ")";
        return -1;
    }
    m_nRead += static_cast<uint64_t>(got);
    if (m_nRead > m_nSize) {
        m_strError = "the zip file is damaged (its entry \"" + QuoteReceived(m_strEntry) +
                     "\" holds more than the " + std::to_string(m_nSize) + " bytes it announces)";
        return -1;
    }
    if (got == 0 && m_nRead != m_nSize) {
        m_strError = "the zip file's entry is shorter than announced";
        return -1;
    }
    return got;
}
