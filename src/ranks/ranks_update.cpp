/*
 * Refreshes the Tranco and Majestic top-site lists one after the other, each by downloading it to
 * a part file and importing that file into the ranks database. UpdateLists opens the store and
 * hands it to UpdateOne, which runs the steps in a fixed order: checks, download, close, judging
 * of the answer, import. The stop flag is passed on to the web requests and to the importer, and a
 * failure becomes the text of that list's outcome. One CThrottle serves both lists, so that
 * progress is thinned out across the whole run. ProgressText and HeldListText turn the numbers
 * into the lines shown to the user.
 */
#include "ranks/ranks_update.h"

#include "platform/web_client.h"
#include "ranks/ranks_import.h"
#include "resources/endpoints.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// The partial download, removed whatever happens.
class CPartFile {
public:
    // O_TRUNC drops what an interrupted run may have left under the same name, and O_NOFOLLOW
    // makes the open fail if that name is a symbolic link. errno is turned into text at once,
    // before another call can change it.
    explicit CPartFile(std::string path) : m_path(std::move(path)) {
        m_fd = open(m_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (m_fd < 0)
            m_error = std::strerror(errno);
    }
    // Runs on each way out of UpdateOne once the object exists. The name is unlinked even when the
    // open failed.
    ~CPartFile() {
        Close();
        unlink(m_path.c_str());
    }
    CPartFile(const CPartFile&) = delete;
    CPartFile& operator=(const CPartFile&) = delete;
    int Fd() const { return m_fd; }
    const std::string& Path() const { return m_path; }
    const std::string& Error() const { return m_error; }
    // May be called repeatedly: the descriptor is forgotten even if close fails, so the destructor
    // cannot close a number that has since been given to another file. The result matters because
    // some file systems report a failed write only on close.
    bool Close() {
        if (m_fd < 0)
            return true;
        const bool ok = close(m_fd) == 0;
        m_fd = -1;
        return ok;
    }

private:
    std::string m_path;
    std::string m_error;
    int m_fd = -1;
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

// Gives the reason a download cannot be used, or an empty text when it can. Transfer errors come
// first, since status and length mean little without a complete answer. The limit is shown in
// units of 2^20 bytes, so 268435456 reads as 256 MB.
std::string DownloadFailure(const CWebResponse& r, uint64_t limit) {
    switch (r.error) {
    case kWebOk:
        break;
    case kWebStopped:
        return "cancelled";
    case kWebTimedOut:
        return "the download took too long";
    case kWebTooLarge:
        return "the download is larger than " + std::to_string(limit >> 20) + " MB";
    case kWebWriteFailed:
        return "the download could not be written to the data folder (is the disk full?)";
    default:
        return "the download failed (" +
               (r.strError.empty() ? std::string("no answer") : r.strError) + ")";
    }
    if (r.nStatus != 200)
        return "the server answered " + std::to_string(r.nStatus);
    // Sizes compare only when the body came as sent.
    const int64_t announced = r.ContentLength();
    if (announced >= 0 && r.Header("Content-Encoding").empty() &&
        static_cast<uint64_t>(announced) != r.nBodyBytes)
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

CListOutcome UpdateOne(CRanksStore& store, const CUpdateConfig& config, EList list,
                       const std::atomic<bool>& stop, CThrottle& progress) {
    CListOutcome out;
    out.list = list;
    // Asked before anything is downloaded, so a failure message can tell whether an earlier list
    // remains.
    const bool held = !store.Snapshots(list).empty();
    // A set stop flag overrides the reason given, because a cancelled transfer or import may also
    // surface as some other error.
    const auto fail = [&](const std::string& why) {
        out.stopped = stop.load();
        out.line = NotUpdated(list, out.stopped ? "cancelled" : why, held);
        return out;
    };
    if (stop.load())
        return fail("cancelled");
    if (store.ReadOnly())
        return fail("the data folder cannot be written");

    // Filled in two stages: the list id here, then date and size once the download has succeeded.
    CSnapshotMeta meta;
    if (list == EList::Tranco && !config.urls.trancoId.empty()) {
        CWebRequest req;
        req.strUrl = config.urls.trancoId;
        req.strUserAgent = WebUserAgent();
        req.nByteLimit = 1024;
        req.timeout = std::chrono::seconds(60);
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
    // Lives until the function returns, so the importer can still read the file by its path before
    // the destructor removes it.
    CPartFile part(config.dataFolder +
                   (zipped ? "ranks-tranco.zip.part" : "ranks-majestic.csv.part"));
    if (part.Fd() < 0)
        return fail("the download cannot be saved in the data folder (" + part.Error() + ")");

    CUpdateProgress p;
    p.list = list;
    const auto start = Clock::now();
    CWebRequest req;
    req.strUrl = zipped ? config.urls.tranco : config.urls.majestic;
    req.strUserAgent = WebUserAgent();
    req.nByteLimit = limit;
    req.timeout = config.timeout;
    req.pStop = &stop;
    req.nFd = part.Fd();
    // The rate is the average since the start, not the current speed: 5 MB after 2 seconds gives
    // 2.5 MB/s. In the first 0.05 seconds it stays 0, as dividing by so short a time gives wild
    // figures.
    req.onProgress = [&](uint64_t soFar, int64_t total) {
        p.bytes = soFar;
        p.total = total;
        const double secs = std::chrono::duration<double>(Clock::now() - start).count();
        p.rate = secs > 0.05 ? static_cast<double>(soFar) / secs : 0;
        progress(p);
    };
    const CWebResponse r = WebGet(req);
    // Closed before the answer is judged and before the import opens the path. A download error is
    // reported ahead of a close error because it says more.
    const bool closed = part.Close();
    if (std::string why = DownloadFailure(r, limit); !why.empty())
        return fail(why);
    if (!closed)
        return fail("the download could not be written to the data folder (is the disk full?)");
    // Forced, or the last byte count could fall inside the 100 ms pause and be lost.
    progress(p, true);

    // The snapshot is dated by the server's Last-Modified header; without a usable one it gets
    // today's date in UTC.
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

// The values are matched by position and are all strings, so a swapped order would still compile.
CListUrls ConfiguredListUrls() {
    const CEndpoints& ep = Endpoints();
    return {ep.ranksTranco, ep.ranksTrancoId, ep.ranksMajestic};
}

// If the store cannot be opened, both lists still get an outcome carrying the same error. After a
// cancel in the first list, the second returns at UpdateOne's first check, so the result has one
// entry per list either way.
std::vector<CListOutcome>
UpdateLists(const CUpdateConfig& config, const std::atomic<bool>& stop,
            const std::function<void(const CUpdateProgress&)>& onProgress) {
    std::vector<CListOutcome> outcomes;
    std::string error;
    std::unique_ptr<CRanksStore> store =
        CRanksStore::Open(config.dataFolder + std::string(kRanksDatabaseName), error);
    CThrottle progress(onProgress);
    for (EList list : {EList::Tranco, EList::Majestic}) {
        if (!store) {
            CListOutcome o;
            o.list = list;
            o.line = NotUpdated(list, error, false);
            outcomes.push_back(std::move(o));
            continue;
        }
        outcomes.push_back(UpdateOne(*store, config, list, stop, progress));
    }
    return outcomes;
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

// Describes the front entry alone, so the caller's order decides which snapshot is named.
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
