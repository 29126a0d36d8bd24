#include "ranks/ranks_update.h"

#include "common/data_file.h"
#include "common/received_text.h"
#include "common/unique_fd.h"
#include "platform/settings_store.h"
#include "platform/web_client.h"
#include "ranks/domain_name.h"
#include "ranks/gunzip_stream.h"
#include "ranks/list_webgraph.h"
#include "ranks/ranks_import.h"
#include "ranks/ranks_lookup.h"
#include "resources/endpoints.h"

#include <charconv>
#include <dirent.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr char kLockName[] = "ranks-update.lock";
constexpr char kTrancoPart[] = "ranks-tranco.zip.part";
constexpr char kMajesticPart[] = "ranks-majestic.csv.part";
constexpr char kCruxPart[] = "ranks-crux.csv.gz.part";

std::string Reason(int error) {
    return error ? std::string(std::strerror(error)) : std::string("unknown error");
}

// What stands at a name in place of a regular file, for the message.
std::string KindAt(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return "something else";
    if (S_ISLNK(st.st_mode))
        return "a link";
    if (S_ISDIR(st.st_mode))
        return "a folder";
    if (S_ISFIFO(st.st_mode))
        return "a FIFO";
    if (S_ISSOCK(st.st_mode))
        return "a socket";
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        return "a device";
    return S_ISREG(st.st_mode) ? "a file that cannot be replaced" : "something else";
}

std::string InTheWay(const std::string& name, const std::string& kind) {
    return name + " in the data folder is " + kind +
           (kind.rfind("a file", 0) == 0 ? "" : ", not a regular file") + "; it was left as it is";
}

// One update per data folder: an exclusive lock on a file there, held while the update runs
// and dropped by the system if the process dies. Opened as data files are: a link, FIFO or
// folder at the name is refused, never waited on, and the file itself is never written.
enum class ELock { Held, Busy, Unneeded, Refused };

ELock TakeUpdateLock(const std::string& folder, CUniqueFd& fd, std::string& why) {
    const std::string path = folder + kLockName;
    fd.Reset(::open(path.c_str(),
                    O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666));
    if (!fd) {
        const int error = errno;
        struct stat st {};
        // A folder that may not be written holds no download for another update to mix into.
        if ((error == EACCES || error == EROFS) && ::lstat(path.c_str(), &st) != 0)
            return ELock::Unneeded;
        why = error == ELOOP || error == EISDIR
                  ? InTheWay(kLockName, KindAt(path))
                  : std::string(kLockName) + " in the data folder cannot be opened (" +
                        Reason(error) + ")";
        return ELock::Refused;
    }
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        why = InTheWay(kLockName, KindAt(path));
        fd.Reset();
        return ELock::Refused;
    }
    int rc;
    do
        rc = ::flock(fd.Get(), LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    if (rc == 0)
        return ELock::Held;
    const int error = errno;
    fd.Reset();
    if (error == EWOULDBLOCK)
        return ELock::Busy;
    why = "the data folder cannot be locked (" + Reason(error) + ")";
    return ELock::Refused;
}

// Under the lock: what a killed update left.
int RemovePartFiles(const std::string& folder) {
    int removed = 0;
    for (const char* name : {kTrancoPart, kMajesticPart, kCruxPart})
        removed += RemoveStaleFile(folder + name) ? 1 : 0;
    return removed;
}

// The partial download: made new (never an old file opened, so nothing at the name is waited on
// or followed), and removed whatever happens.
class CPartFile {
public:
    CPartFile(const std::string& folder, const char* name) : m_path(folder + name) {
        m_fd.Reset(::open(
            m_path.c_str(),
            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600));
        if (!m_fd) {
            m_error = errno == EEXIST ? InTheWay(name, KindAt(m_path))
                                      : "the download cannot be saved in the data folder (" +
                                            Reason(errno) + ")";
            return;
        }
        m_bMade = true;
    }
    ~CPartFile() {
        m_fd.Reset();
        if (m_bMade)
            RemoveStaleFile(m_path);
    }
    CPartFile(const CPartFile&) = delete;
    CPartFile& operator=(const CPartFile&) = delete;
    int Fd() const { return m_fd.Get(); }
    const std::string& Path() const { return m_path; }
    const std::string& Error() const { return m_error; }
    // errno of a failed close in *error.
    bool Close(int* error) {
        const bool ok = m_fd.Close();
        *error = ok ? 0 : errno;
        return ok;
    }

private:
    std::string m_path;
    std::string m_error;
    CUniqueFd m_fd;
    bool m_bMade = false;
};

// Progress at most every 100 ms, but always the first of a list or a phase.
class CThrottle {
public:
    // Keeps a reference, not a copy, so the function passed in must outlive this object.
    explicit CThrottle(const std::function<void(const CUpdateProgress&)>& fn) : m_fn(fn) {}
    void operator()(const CUpdateProgress& p, bool force = false) {
        if (!m_fn)
            return;
        const auto now = Clock::now();
        // A change of list or phase goes through at once. Otherwise a report that comes 40 ms
        // after the last one is dropped, not queued, which is why final counts need force.
        const bool fresh = p.list != m_list || p.importing != m_bImporting;
        if (!force && !fresh && now - m_last < std::chrono::milliseconds(100))
            return;
        m_last = now;
        m_list = p.list;
        m_bImporting = p.importing;
        m_fn(p);
    }

private:
    const std::function<void(const CUpdateProgress&)>& m_fn;
    Clock::time_point m_last{};
    EList m_list = EList::Tranco;
    bool m_bImporting = true; // so the first report of all passes
};

std::string StoreFailure(int error) {
    return "the download could not be stored in the data folder: " + Reason(error);
}

std::string DownloadFailure(const CWebResponse& r, const CUpdateConfig& config, uint64_t limit) {
    // Sizes compare only when the body came as sent.
    const int64_t announced = r.Header("Content-Encoding").empty() ? r.ContentLength() : -1;
    switch (r.error) {
    case kWebOk:
        break;
    case kWebStopped:
        return "cancelled";
    case kWebTimedOut:
        return "the download took too long";
    case kWebStalled:
        return "the server sent nothing for " + std::to_string(config.stallTime.count()) + " s";
    case kWebTooLarge:
        return "the download is larger than " + std::to_string(limit >> 20) + " MB";
    case kWebWriteFailed:
        return r.nSysError ? StoreFailure(r.nSysError)
                           : "the download could not be stored (" + QuoteReceived(r.strError) + ")";
    default:
        if (announced >= 0 && r.nBodyBytes < static_cast<uint64_t>(announced))
            return "the download failed (only " + std::to_string(r.nBodyBytes) + " of the " +
                   std::to_string(announced) + " bytes announced arrived)";
        return "the download failed (" +
               (r.strError.empty() ? std::string("no answer") : QuoteReceived(r.strError, 200)) +
               ")";
    }
    if (r.nStatus != 200)
        return "the server answered " + std::to_string(r.nStatus);
    if (announced >= 0 && static_cast<uint64_t>(announced) != r.nBodyBytes)
        return "the download has " + std::to_string(r.nBodyBytes) + " bytes where " +
               std::to_string(announced) + " were announced";
    return {};
}

// Takes "Z2XKG\n" to "Z2XKG". Anything longer than 32 characters, or with a character other than
// letters and digits, gives an empty text, so an HTML page sent in place of the id is not stored
// as one.
std::string TrimmedId(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' '))
        s.pop_back();
    while (!s.empty() && (s.front() == ' ' || s.front() == '\n'))
        s.erase(0, 1);
    if (s.empty() || s.size() > 32)
        return {};
    for (char c : s)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            return {};
    return s;
}

std::string NotUpdated(EList list, const std::string& why, bool held) {
    return std::string(ListTitle(list)) + ": not updated: " + why +
           (held ? "; the list held stays" : "");
}

// Common Crawl's download is named after its address, so a part left by an interrupted update
// is continued only by one of the same release.
constexpr char kCommonCrawlPartPrefix[] = "ranks-commoncrawl-";
// The database's growth per byte of a gzip list, measured (docs/ranks-database.md), with room.
constexpr int64_t kDatabaseBytesPerPackedByte = 3;

int64_t FreeSpace(const std::string& folder) {
    struct statvfs sv {};
    if (::statvfs(folder.c_str(), &sv) != 0)
        return -1;
    return static_cast<int64_t>(sv.f_bavail) * static_cast<int64_t>(sv.f_frsize);
}

std::string Megabytes(int64_t bytes) {
    return std::to_string((bytes + (1 << 20) - 1) >> 20) + " MB";
}

uint64_t Fnv1a(const std::string& text) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

std::string CommonCrawlPartName(const std::string& url) {
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016" PRIx64, Fnv1a(url));
    return std::string(kCommonCrawlPartPrefix) + hex + ".txt.gz.part";
}

// Parts of other releases (or of another address) are of no more use.
void RemoveOtherCommonCrawlParts(const std::string& folder, const std::string& keep) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    std::vector<std::string> stale;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name.rfind(kCommonCrawlPartPrefix, 0) == 0 && name.size() > 5 &&
            name.compare(name.size() - 5, 5, ".part") == 0 && name != keep)
            stale.push_back(name);
    }
    ::closedir(dir);
    for (const std::string& name : stale)
        RemoveStaleFile(folder + name);
}

CWebRequest BaseRequest(const std::string& url, const CUpdateConfig* config,
                        const std::atomic<bool>& stop) {
    CWebRequest req;
    req.strUrl = url;
    req.strUserAgent = WebUserAgent();
    req.timeout = config ? config->timeout : std::chrono::milliseconds(std::chrono::seconds(60));
    req.stallTime = config ? config->stallTime : std::chrono::seconds(60);
    req.pStop = &stop;
    return req;
}

// The address of the list's file: Common Crawl's newest release put in its pattern.
bool ListUrl(const CListUrls& urls, EList list, const CUpdateConfig* config,
             const std::atomic<bool>& stop, std::string& url, std::string& error) {
    switch (list) {
    case EList::Tranco:
        url = urls.tranco;
        return true;
    case EList::Majestic:
        url = urls.majestic;
        return true;
    case EList::Crux:
        url = urls.crux;
        return true;
    case EList::CommonCrawl:
        break;
    }
    url = urls.commonCrawl;
    if (url.find("{id}") == std::string::npos)
        return true;
    CWebRequest req = BaseRequest(urls.commonCrawlIndex, config, stop);
    req.nByteLimit = 4u << 20;
    req.timeout = std::chrono::seconds(60);
    const CWebResponse r = WebGet(req);
    if (!r.Ok() || r.nStatus != 200) {
        error =
            r.error == kWebStopped ? std::string("cancelled")
            : r.Ok()
                ? "the list of web graph releases: the server answered " + std::to_string(r.nStatus)
                : "the list of web graph releases cannot be fetched (" +
                      QuoteReceived(r.strError.empty() ? "no answer" : r.strError, 200) + ")";
        return false;
    }
    std::string id;
    if (!NewestWebGraphRelease(r.strBody, id, error))
        return false;
    for (size_t at; (at = url.find("{id}")) != std::string::npos;)
        url.replace(at, 4, id);
    return true;
}

struct CProbe {
    int64_t total = -1;
    bool ranges = false; // the server answers ranges
    std::string lastModified;
    std::string error;
};

// The whole length in "bytes 0-0/12115"; -1 when it is "*" or not a number.
int64_t RangeTotal(const std::string& range) {
    const size_t slash = range.rfind('/');
    int64_t total = -1;
    if (slash == std::string::npos ||
        std::from_chars(range.data() + slash + 1, range.data() + range.size(), total).ec !=
            std::errc() ||
        total <= 0)
        return -1;
    return total;
}

// A one-byte range: the file's size and date, and whether a download can be continued.
CProbe ProbeDownload(const std::string& url, const CUpdateConfig* config,
                     const std::atomic<bool>& stop) {
    CProbe p;
    CWebRequest req = BaseRequest(url, config, stop);
    req.headers.push_back("Range: bytes=0-0");
    req.headers.push_back("Accept-Encoding: identity");
    req.nByteLimit = 1;
    req.timeout = std::chrono::seconds(60);
    const CWebResponse r = WebGet(req);
    if (r.error == kWebStopped) {
        p.error = "cancelled";
        return p;
    }
    if (r.nStatus == 206) {
        p.total = RangeTotal(r.Header("Content-Range"));
        p.ranges = p.total > 0;
    } else if (r.nStatus == 200) {
        // The whole file, whose length is the file's; unless the part came under a 200 after
        // all, whose length is the part's and whose range tells the whole. Such a server is not
        // trusted to continue a download.
        const std::string range = r.Header("Content-Range");
        p.total = range.empty() ? r.ContentLength() : RangeTotal(range);
    } else if (!r.Ok() && r.nStatus == 0) {
        p.error = "the download failed (" +
                  QuoteReceived(r.strError.empty() ? "no answer" : r.strError, 200) + ")";
        return p;
    } else {
        p.error = "the server answered " + std::to_string(r.nStatus);
        return p;
    }
    p.lastModified = r.LastModified();
    return p;
}

// Writes all of it, through interruptions; errno on failure.
bool WriteAllTo(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Common Crawl and CrUX: gzip files unpacked and imported as they arrive, never kept whole in
// memory nor unpacked on disk. Common Crawl's download is kept in its part file until its import
// is done, so an interrupted one continues with a range request where it stopped.
CListOutcome UpdateStreamed(CRanksStore& store, const CUpdateConfig& config, EList list,
                            const std::atomic<bool>& stop, CThrottle& progress, bool held) {
    CListOutcome out;
    out.list = list;
    const auto fail = [&](const std::string& why) {
        out.stopped = stop.load();
        out.line = NotUpdated(list, out.stopped ? "cancelled" : why, held);
        return out;
    };
    const bool resumable = list == EList::CommonCrawl;
    const uint64_t limit = resumable ? config.maxCommonCrawlBytes : config.maxCruxBytes;
    std::string url, why;
    if (!ListUrl(config.urls, list, &config, stop, url, why))
        return fail(why);
    const CProbe probe = ProbeDownload(url, &config, stop);
    if (!probe.error.empty())
        return fail(probe.error);
    if (probe.total > 0 && static_cast<uint64_t>(probe.total) > limit)
        return fail("the download is larger than " + std::to_string(limit >> 20) + " MB");

    const std::string partName = resumable ? CommonCrawlPartName(url) : std::string(kCruxPart);
    const std::string partPath = config.dataFolder + partName;
    if (resumable)
        RemoveOtherCommonCrawlParts(config.dataFolder, partName);
    CUniqueFd fd(::open(partPath.c_str(),
                        O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600));
    struct stat st {};
    if (!fd) {
        return fail(errno == ELOOP ? InTheWay(partName, KindAt(partPath))
                                   : "the download cannot be saved in the data folder (" +
                                         Reason(errno) + ")");
    }
    if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode))
        return fail(InTheWay(partName, KindAt(partPath)));
    // Removed unless an interrupted download is worth continuing.
    bool keepPart = false;
    struct CPartGuard {
        const std::string& path;
        const bool& keep;
        ~CPartGuard() {
            if (!keep)
                RemoveStaleFile(path);
        }
    } guard{partPath, keepPart};

    int64_t have = static_cast<int64_t>(st.st_size);
    // Only a server that answers ranges continues a download, and only one of this size.
    if (have > 0 && (!resumable || !probe.ranges || (probe.total > 0 && have > probe.total))) {
        if (::ftruncate(fd.Get(), 0) != 0)
            return fail(StoreFailure(errno));
        have = 0;
    }

    // Room for the rest of the download and the database it becomes.
    const int64_t total = probe.total;
    if (total > 0) {
        const int64_t need = (total - have) + total * kDatabaseBytesPerPackedByte;
        const int64_t free =
            config.freeSpace ? config.freeSpace(config.dataFolder) : FreeSpace(config.dataFolder);
        if (free >= 0 && free < need)
            return fail("it needs " + Megabytes(need) + " free in the data folder (" +
                        Megabytes(total) + " to download and its database), and " +
                        Megabytes(free) + " are free");
    }

    CSnapshotMeta meta;
    meta.date = DateOfHttpDate(probe.lastModified);
    if (meta.date.empty())
        meta.date = TodayUtc();
    meta.sourceBytes = total > 0 ? total : 0;
    meta.fullListRows = config.fullListRows;
    CSnapshotWriter writer(store, list, meta, config.keep, &stop);
    if (!writer.Error().empty())
        return fail(writer.Error());
    CGunzipStream gz;
    std::string unpackError;
    const auto unpack = [&](std::string_view packed) {
        if (!unpackError.empty())
            return false;
        if (!gz.Feed(packed, [&](std::string_view bytes) { writer.Feed(bytes); })) {
            unpackError = "the list is damaged: " + gz.Error();
            return false;
        }
        if (!writer.Error().empty()) {
            unpackError = writer.Error();
            return false;
        }
        return true;
    };

    CUpdateProgress p;
    p.list = list;
    p.total = total;
    const auto report = [&](uint64_t bytes) {
        p.bytes = bytes;
        p.rows = writer.Rows();
        progress(p);
    };
    // What an interrupted download left, first.
    if (have > 0) {
        std::string buf(size_t(1) << 20, '\0');
        int64_t read = 0;
        while (read < have) {
            if (stop.load())
                return fail("cancelled");
            const ssize_t n = ::read(fd.Get(), buf.data(), buf.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return fail("the download cannot be read back (" + Reason(errno) + ")");
            if (n == 0)
                break;
            read += n;
            if (!unpack(std::string_view(buf.data(), static_cast<size_t>(n))))
                return fail(unpackError);
            report(static_cast<uint64_t>(read));
        }
        have = read;
    }
    if (::lseek(fd.Get(), have, SEEK_SET) != have)
        return fail(StoreFailure(errno));

    const auto start = Clock::now();
    uint64_t arrived = 0;
    int writeError = 0;
    if (total < 0 || have < total) {
        CWebRequest req = BaseRequest(url, &config, stop);
        // The bytes of the file itself: the part file and the ranges count them.
        req.headers.push_back("Accept-Encoding: identity");
        if (have > 0)
            req.headers.push_back("Range: bytes=" + std::to_string(have) + "-");
        req.nByteLimit = limit - std::min<uint64_t>(limit, static_cast<uint64_t>(have));
        req.onData = [&](const char* data, size_t size) {
            if (!WriteAllTo(fd.Get(), data, size)) {
                writeError = errno ? errno : EIO;
                return false;
            }
            arrived += size;
            if (!unpack(std::string_view(data, size)))
                return false;
            const double secs = std::chrono::duration<double>(Clock::now() - start).count();
            p.rate = secs > 0.05 ? static_cast<double>(arrived) / secs : 0;
            report(static_cast<uint64_t>(have) + arrived);
            return true;
        };
        const CWebResponse r = WebGet(req);
        const int expected = have > 0 ? 206 : 200;
        // A download cut off on the way is worth continuing; a refused or damaged one is not.
        keepPart = resumable && !stop.load() && unpackError.empty() && writeError == 0 &&
                   (r.nStatus == expected || r.nStatus == 0) && have + int64_t(arrived) > 0;
        if (!unpackError.empty())
            return fail(unpackError);
        if (writeError)
            return fail(StoreFailure(writeError));
        if (r.error != kWebOk || r.nStatus != expected) {
            std::string failure = DownloadFailure(r, config, limit);
            if (failure.empty())
                failure = "the server answered " + std::to_string(r.nStatus);
            if (keepPart)
                failure += " after " + Megabytes(have + static_cast<int64_t>(arrived)) +
                           "; the next update continues where it stopped";
            return fail(failure);
        }
        if (total > 0 && have + static_cast<int64_t>(arrived) != total) {
            keepPart = false;
            return fail("the download has " + std::to_string(have + int64_t(arrived)) +
                        " bytes where " + std::to_string(total) + " were announced");
        }
    }
    keepPart = false;
    if (!gz.Finish())
        return fail("the list is damaged: " + gz.Error());
    p.importing = true;
    progress(p, true);
    const CImportResult result = writer.Finish();
    if (!result.ok)
        return fail(result.error);
    out.ok = true;
    out.snapshot = result.snapshot;
    out.line = HeldListText(list, {result.snapshot});
    return out;
}

CListOutcome UpdateOne(CRanksStore& store, const CUpdateConfig& config, EList list,
                       const std::atomic<bool>& stop, CThrottle& progress) {
    CListOutcome out;
    out.list = list;
    const bool held = !store.Snapshots(list).empty();
    const auto fail = [&](const std::string& why) {
        out.stopped = stop.load();
        out.line = NotUpdated(list, out.stopped ? "cancelled" : why, held);
        return out;
    };
    if (stop.load())
        return fail("cancelled");
    if (store.ReadOnly())
        return fail("the data folder cannot be written");
    if (list == EList::CommonCrawl || list == EList::Crux)
        return UpdateStreamed(store, config, list, stop, progress, held);

    CSnapshotMeta meta;
    if (list == EList::Tranco && !config.urls.trancoId.empty()) {
        CWebRequest req;
        req.strUrl = config.urls.trancoId;
        req.strUserAgent = WebUserAgent();
        req.nByteLimit = 1024;
        req.timeout = std::chrono::seconds(60);
        req.stallTime = config.stallTime;
        req.pStop = &stop;
        const CWebResponse r = WebGet(req);
        if (r.error == kWebStopped)
            return fail("cancelled");
        // The id only names the list; without it the list is still good.
        if (r.Ok() && r.nStatus == 200)
            meta.listId = TrimmedId(r.strBody);
    }

    const bool zipped = list == EList::Tranco;
    const uint64_t limit = zipped ? config.maxTrancoBytes : config.maxMajesticBytes;
    CPartFile part(config.dataFolder, zipped ? kTrancoPart : kMajesticPart);
    if (part.Fd() < 0)
        return fail(part.Error());

    CUpdateProgress p;
    p.list = list;
    const auto start = Clock::now();
    CWebRequest req;
    req.strUrl = zipped ? config.urls.tranco : config.urls.majestic;
    req.strUserAgent = WebUserAgent();
    req.nByteLimit = limit;
    req.timeout = config.timeout;
    req.stallTime = config.stallTime;
    req.pStop = &stop;
    req.nFd = part.Fd();
    req.onProgress = [&](uint64_t soFar, int64_t total) {
        p.bytes = soFar;
        p.total = total;
        const double secs = std::chrono::duration<double>(Clock::now() - start).count();
        p.rate = secs > 0.05 ? static_cast<double>(soFar) / secs : 0;
        progress(p);
    };
    const CWebResponse r = WebGet(req);
    int closeError = 0;
    const bool closed = part.Close(&closeError);
    if (std::string why = DownloadFailure(r, config, limit); !why.empty())
        return fail(why);
    if (!closed)
        return fail(StoreFailure(closeError));
    progress(p, true);

    meta.date = DateOfHttpDate(r.LastModified());
    if (meta.date.empty())
        meta.date = TodayUtc();
    meta.sourceBytes = static_cast<int64_t>(r.nBodyBytes);
    meta.fullListRows = config.fullListRows;
    p.importing = true;
    progress(p, true);
    CImportRequest import{list, part.Path(), zipped, meta, config.keep, 0};
    const CImportResult result = ImportListFile(store, import, &stop, [&](int64_t rows) {
        p.rows = rows;
        progress(p);
    });
    if (!result.ok)
        return fail(result.error);
    out.ok = true;
    out.snapshot = result.snapshot;
    out.line = HeldListText(list, {result.snapshot});
    return out;
}

// The figures of the tab's sites in the lists just updated, into the history kept for good.
std::string RecordSiteHistory(CRanksStore& store, const std::string& folder,
                              const std::vector<EList>& lists) {
    const std::string path = folder + kRanksSitesFile;
    const CDataFileRead sites = ReadDataFile(path, 16 * 1024 * 1024);
    if (IsFileRefused(sites.status))
        return DataFileProblemText(path, sites);
    if (sites.status != DataFileStatus::Ok || sites.bytes.empty())
        return {};
    const CRows<CSiteFigures> found = LookupSites(store, SplitSiteList(sites.bytes));
    if (!found.error.empty())
        return found.error;
    std::vector<CHistoryPoint> points = HistoryPoints(store, found);
    std::erase_if(points, [&](const CHistoryPoint& p) {
        return std::find(lists.begin(), lists.end(), p.list) == lists.end();
    });
    return store.RecordHistory(points);
}

} // namespace

CListUrls ConfiguredListUrls() {
    const CEndpoints& ep = Endpoints();
    return {ep.ranksTranco,           ep.ranksTrancoId,    ep.ranksMajestic,
            ep.ranksCommonCrawlIndex, ep.ranksCommonCrawl, ep.ranksCrux};
}

bool ParseListNames(std::string_view text, std::vector<EList>& lists, std::string& bad) {
    bool chosen[std::size(kAllLists)] = {};
    size_t i = 0;
    while (i <= text.size()) {
        size_t comma = text.find(',', i);
        if (comma == std::string_view::npos)
            comma = text.size();
        std::string_view name = text.substr(i, comma - i);
        while (!name.empty() && (name.front() == ' ' || name.front() == '\t'))
            name.remove_prefix(1);
        while (!name.empty() && (name.back() == ' ' || name.back() == '\t' || name.back() == '\r'))
            name.remove_suffix(1);
        if (!name.empty()) {
            EList list;
            if (!ListOfKey(name, list)) {
                bad = QuoteReceived(std::string(name), 80);
                return false;
            }
            chosen[static_cast<size_t>(list)] = true;
        }
        i = comma + 1;
    }
    lists.clear();
    for (EList list : kAllLists)
        if (chosen[static_cast<size_t>(list)])
            lists.push_back(list);
    return true;
}

std::vector<EList> ConfiguredUpdateLists() {
    std::vector<EList> lists;
    std::string bad;
    const std::string text = Profile().GetProfileString("Ranks", "Lists", kDefaultUpdateLists);
    if (!ParseListNames(text, lists, bad) || lists.empty())
        ParseListNames(kDefaultUpdateLists, lists, bad);
    return lists;
}

CDownloadSize ListDownloadSize(const CListUrls& urls, EList list, const std::atomic<bool>& stop) {
    CDownloadSize size;
    if (!ListUrl(urls, list, nullptr, stop, size.url, size.error))
        return size;
    const CProbe probe = ProbeDownload(size.url, nullptr, stop);
    size.error = probe.error;
    size.bytes = probe.total;
    if (size.error.empty() && size.bytes < 0)
        size.error = "the server does not tell the size";
    return size;
}

std::string DownloadSizeQuestion(EList list, const CDownloadSize& size) {
    const std::string title = ListTitle(list);
    if (size.bytes < 0)
        return "The size of the " + title + " list cannot be told (" +
               (size.error.empty() ? std::string("no answer") : size.error) +
               "). Download it anyway?";
    return "The " + title + " list is a download of " + Megabytes(size.bytes) +
           ", and the database needs about three times as much room. Download it?";
}

std::vector<CListOutcome> UpdateLists(const CUpdateConfig& config, const std::atomic<bool>& stop,
                                      const std::function<void(const CUpdateProgress&)>& onProgress,
                                      const std::function<void(const CListOutcome&)>& onOutcome) {
    std::vector<CListOutcome> outcomes;
    const auto report = [&](CListOutcome o) {
        if (onOutcome)
            onOutcome(o);
        outcomes.push_back(std::move(o));
    };
    CUniqueFd lock;
    std::string why;
    switch (TakeUpdateLock(config.dataFolder, lock, why)) {
    case ELock::Held:
        RemovePartFiles(config.dataFolder);
        break;
    case ELock::Unneeded:
        break;
    case ELock::Busy: {
        CListOutcome o;
        o.busy = true;
        o.line = "Lists not updated: another update of the lists is running";
        report(std::move(o));
        return outcomes;
    }
    case ELock::Refused: {
        CListOutcome o;
        o.line = "Lists not updated: " + why;
        report(std::move(o));
        return outcomes;
    }
    }

    // A file another program holds locked is waited for, until a stop.
    const std::string path = config.dataFolder + std::string(kRanksDatabaseName);
    std::string error;
    std::unique_ptr<CRanksStore> store = CRanksStore::Open(path, error, &stop);
    CThrottle progress(onProgress);
    std::vector<EList> updated;
    for (EList list : config.lists) {
        if (!store) {
            CListOutcome o;
            o.list = list;
            o.stopped = stop.load();
            o.line = NotUpdated(list, error, false);
            report(std::move(o));
            continue;
        }
        CListOutcome o = UpdateOne(*store, config, list, stop, progress);
        if (o.ok)
            updated.push_back(list);
        report(std::move(o));
    }
    if (store && !updated.empty()) {
        if (std::string why = RecordSiteHistory(*store, config.dataFolder, updated); !why.empty()) {
            CListOutcome o;
            o.list = updated.front();
            o.line = "History not recorded: " + why;
            report(std::move(o));
        }
    }
    return outcomes;
}

int RemoveStaleListDownloads(const std::string& dataFolder) {
    struct stat st {};
    // Most starts find none: no lock file is made for nothing.
    if (::lstat((dataFolder + kTrancoPart).c_str(), &st) != 0 &&
        ::lstat((dataFolder + kMajesticPart).c_str(), &st) != 0 &&
        ::lstat((dataFolder + kCruxPart).c_str(), &st) != 0)
        return 0;
    CUniqueFd lock;
    std::string why;
    if (TakeUpdateLock(dataFolder, lock, why) != ELock::Held)
        return 0;
    return RemovePartFiles(dataFolder);
}

std::string ProgressText(const CUpdateProgress& p) {
    char buf[160];
    const char* title = ListTitle(p.list);
    if (p.importing) {
        std::snprintf(buf, sizeof buf, "%s: importing, %" PRId64 " rows", title, p.rows);
        return buf;
    }
    const double mb = static_cast<double>(p.bytes) / (1024.0 * 1024.0);
    const double rate = p.rate / (1024.0 * 1024.0);
    // A total of 0 or -1 takes the short form without size or time left.
    if (p.total > 0) {
        const double totalMb = static_cast<double>(p.total) / (1024.0 * 1024.0);
        std::string left;
        // The comparison keeps the remainder from going negative when more arrives than was
        // announced. With 68 MB to go at 2 MB/s this gives 34 seconds, shown as "0:34"; 95 seconds
        // would show as "1:35".
        if (p.rate > 0 && static_cast<uint64_t>(p.total) >= p.bytes) {
            const auto secs = static_cast<long>(
                static_cast<double>(p.total - static_cast<int64_t>(p.bytes)) / p.rate + 0.5);
            char t[48];
            std::snprintf(t, sizeof t, ", %ld:%02ld left", secs / 60, secs % 60);
            left = t;
        }
        std::snprintf(buf, sizeof buf, "%s: %.1f of %.1f MB, %.1f MB/s%s", title, mb, totalMb, rate,
                      left.c_str());
    } else {
        std::snprintf(buf, sizeof buf, "%s: %.1f MB, %.1f MB/s", title, mb, rate);
    }
    return buf;
}

std::string HeldListText(EList list, const std::vector<CSnapshotInfo>& snapshots) {
    if (snapshots.empty())
        return std::string(ListTitle(list)) + ": none held";
    const CSnapshotInfo& s = snapshots.front();
    std::string text =
        std::string(ListTitle(list)) + ": " + s.date + ", " + std::to_string(s.rows) + " rows";
    if (!s.listId.empty())
        text += " (list " + s.listId + ")";
    if (s.skipped > 0)
        text += ", " + std::to_string(s.skipped) + (s.skipped == 1 ? " row" : " rows") +
                " skipped (not host names)";
    return text;
}
