#include "ranks/ranks_update.h"

#include "common/data_file.h"
#include "common/received_text.h"
#include "common/unique_fd.h"
#include "platform/web_client.h"
#include "ranks/ranks_import.h"
#include "resources/endpoints.h"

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
    for (const char* name : {kTrancoPart, kMajesticPart})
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
    explicit CThrottle(const std::function<void(const CUpdateProgress&)>& fn) : m_fn(fn) {}
    void operator()(const CUpdateProgress& p, bool force = false) {
        if (!m_fn)
            return;
        const auto now = Clock::now();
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

} // namespace

CListUrls ConfiguredListUrls() {
    const CEndpoints& ep = Endpoints();
    return {ep.ranksTranco, ep.ranksTrancoId, ep.ranksMajestic};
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

    std::string error;
    std::unique_ptr<CRanksStore> store =
        CRanksStore::Open(config.dataFolder + std::string(kRanksDatabaseName), error);
    CThrottle progress(onProgress);
    for (EList list : {EList::Tranco, EList::Majestic}) {
        if (!store) {
            CListOutcome o;
            o.list = list;
            o.line = NotUpdated(list, error, false);
            report(std::move(o));
            continue;
        }
        report(UpdateOne(*store, config, list, stop, progress));
    }
    return outcomes;
}

int RemoveStaleListDownloads(const std::string& dataFolder) {
    struct stat st {};
    // Most starts find none: no lock file is made for nothing.
    if (::lstat((dataFolder + kTrancoPart).c_str(), &st) != 0 &&
        ::lstat((dataFolder + kMajesticPart).c_str(), &st) != 0)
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
    if (p.total > 0) {
        const double totalMb = static_cast<double>(p.total) / (1024.0 * 1024.0);
        std::string left;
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
    return text;
}
