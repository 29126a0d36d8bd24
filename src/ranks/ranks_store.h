#pragma once
// CRanksStore: the database "ranks.sqlite" of the top-site lists (schema: docs/ranks-database.md).
//
// Each list held is a dated snapshot in a table of its own. Import() reads a whole list from a
// byte source into a new snapshot inside one transaction (prepared statement, index built after
// the load) and drops the oldest snapshots beyond the number kept; any failure - a damaged list,
// a stop, a full disk - rolls it all back, so the lists already held stay as they were.
// Lookups read the newest snapshot of each list and the one before it (the change column).
//
// One store per thread: the page's lookups and a worker's import each open their own (the
// database is in WAL mode, so lookups go on while an import runs). A file that is not ours is
// refused before anything in it changes (the open rules are in storage/database.h). A damaged
// row is left out and said in the rows' error, never read through. Plain C++, no Qt.
#include "ranks/http_date.h" // the HTTP date helpers lived here; their callers include this
#include "ranks/list_csv.h"
#include "storage/database.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

inline constexpr std::string_view kRanksDatabaseName = "ranks.sqlite";
inline constexpr int kRanksSchemaVersion = 2;
inline constexpr int64_t kMinListRows = 1000;
inline constexpr int kDefaultKeptSnapshots = 2;
// A whole list of the top-site kind: a new one held against a list this long must have at least
// nine tenths of it (and any new list half of the one held), or it is taken for one cut short.
inline constexpr int64_t kFullListRows = 1000000;

struct CSnapshotInfo {
    int64_t id = 0;
    EList list = EList::Tranco;
    std::string date;       // YYYY-MM-DD, the list's own date
    std::string listId;     // Tranco's list id; empty when unknown
    std::string importedAt; // UTC, YYYY-MM-DD HH:MM:SS
    int64_t rows = 0;
    int64_t sourceBytes = 0; // size of the file the list came in
    int64_t skipped = 0;     // rows whose name is not a host name, left out
};

// What a list looks like before its rows are read.
struct CSnapshotMeta {
    std::string date;
    std::string listId;
    int64_t sourceBytes = 0;
    // The length of a whole list, for the rule on lists far shorter than the one held.
    int64_t fullListRows = kFullListRows;
};

// A byte source: fills buf, returns the bytes (0 at the end) or -1 on failure with a text.
using CByteSource = std::function<int64_t(char* buf, size_t cap, std::string& error)>;

struct CImportResult {
    bool ok = false;
    bool stopped = false;
    std::string error; // one phrase, when not ok
    CSnapshotInfo snapshot;
};

// Figures of one domain in the lists held. A list not held (its *Held false) has no figures,
// which is not "not in list".
struct CDomainFigures {
    std::optional<int64_t> trancoRank;
    std::optional<int64_t> trancoPrevRank;
    bool trancoHasPrev = false; // a previous Tranco snapshot is held
    std::optional<int64_t> majesticRank;
    int64_t refSubnets = 0;
    int64_t refIps = 0;
    // Common Crawl's domain ranks: harmonic centrality and PageRank positions, hosts counted.
    std::optional<int64_t> harmonicPos;
    int64_t pageRankPos = 0;
    int64_t hosts = 0;
    // CrUX: the bucket of the best origin of the host (1000, 5000, 10000, ...).
    std::optional<int64_t> cruxBucket;
    bool trancoHeld = false;
    bool majesticHeld = false;
    bool commonCrawlHeld = false;
    bool cruxHeld = false;

    bool Held(EList list) const;
    // The list holds the name (its first figure is there).
    bool Found(EList list) const;
    // The list's figures of another name, taken in place of these.
    void TakeList(EList list, const CDomainFigures& from);
};

// One site's figures in one list on one list date, kept for good for the chart.
struct CHistoryPoint {
    std::string site; // the host name looked up
    EList list = EList::Tranco;
    std::string date;   // the list's own date, YYYY-MM-DD
    std::string domain; // the name the figures are for; empty when not in the list
    // Tranco and Majestic: the rank (and referring subnets, IPs); Common Crawl: harmonic
    // centrality position (and PageRank position, hosts); CrUX: the bucket. Empty: not in list.
    std::optional<int64_t> rank;
    std::optional<int64_t> second;
    std::optional<int64_t> third;
};

class CRanksStore;

// A batch of lookups (one Go of the tab): one read transaction, so every figure comes from the
// same state of the database even while an import commits, and each list's statements are
// prepared once for the whole batch. On the store's thread; it must not outlive the store.
class CRanksReader {
public:
    explicit CRanksReader(const CRanksStore& store);
    ~CRanksReader();
    CRanksReader(const CRanksReader&) = delete;
    CRanksReader& operator=(const CRanksReader&) = delete;

    bool Held(EList list) const;
    // Whether each list is held and Tranco's previous list, as a lookup's figures carry them.
    CDomainFigures NotFound() const;
    // Sets the list's figures of names[i] in out[i] (out has one entry per name); the names are
    // read in sorted order, so neighbours share the index's pages.
    void Find(EList list, const std::vector<std::string>& names, std::vector<CDomainFigures>& out);
    // The first failure; the figures missing then are unknown, not "not in list".
    const std::string& Error() const;

private:
    struct CImpl;
    std::unique_ptr<CImpl> m_impl;
};

// A list's rows into a new snapshot as the bytes arrive (unpacked; a download fed straight in):
// the transaction begins with the writer and ends with Finish(), which commits only a list that
// passes every check; a writer dropped unfinished leaves the lists held as they were. The rows
// are read on the caller's thread and written by a thread of the writer's own, which has the
// store's connection to itself: the store is not used otherwise until Finish() or the writer's
// end.
class CSnapshotWriter {
public:
    CSnapshotWriter(CRanksStore& store, EList list, const CSnapshotMeta& meta,
                    int keep = kDefaultKeptSnapshots, const std::atomic<bool>* stop = nullptr);
    ~CSnapshotWriter();
    CSnapshotWriter(const CSnapshotWriter&) = delete;
    CSnapshotWriter& operator=(const CSnapshotWriter&) = delete;

    // False once the import has failed (Error() says why); later bytes are ignored.
    bool Feed(std::string_view bytes);
    int64_t Rows() const;
    const std::string& Error() const;
    CImportResult Finish();

private:
    struct CImpl;
    std::unique_ptr<CImpl> m_impl;
};

class CRanksStore {
public:
    ~CRanksStore();
    CRanksStore(const CRanksStore&) = delete;
    CRanksStore& operator=(const CRanksStore&) = delete;

    // Opens (creating it when missing and writable) the database at path. When it cannot be
    // written it is opened for reading only, so the lists held stay usable. nullptr with
    // error set when it cannot be opened at all or is not a lists database. A set stop ends
    // any wait for another program's lock at once (error: "cancelled"), then and while it is
    // open; it must outlive the store.
    static std::unique_ptr<CRanksStore> Open(const std::string& path, std::string& error,
                                             const std::atomic<bool>* stop = nullptr);
    bool ReadOnly() const { return m_db.ReadOnly(); }

    // Newest first; error says so when the database or a row of it cannot be read.
    CRows<CSnapshotInfo> Snapshots(EList list) const;

    CImportResult Import(EList list, const CSnapshotMeta& meta, const CByteSource& source,
                         int keep = kDefaultKeptSnapshots, const std::atomic<bool>* stop = nullptr,
                         const std::function<void(int64_t rows)>& onRows = {});

    // Looks up ASCII host names; the answer has one entry per name, in order, and error set
    // when a list held cannot be read (its figures are then missing, which is not "not in list").
    CRows<CDomainFigures> Lookup(const std::vector<std::string>& domains) const;

    // The lists held and not held, in one read.
    bool HoldsAny() const;

    // Adds (or replaces, for the same site, list and date) points of the history.
    std::string RecordHistory(const std::vector<CHistoryPoint>& points);
    // A site's history (by its host name), by list then date, oldest first.
    CRows<CHistoryPoint> History(const std::string& site) const;

    const std::string& LastError() const { return m_strError; }

private:
    friend class CSnapshotWriter;
    friend class CRanksReader;
    explicit CRanksStore(CDatabase db) : m_db(std::move(db)) {}
    bool Exec(const std::string& sql);

    CDatabase m_db;
    mutable std::string m_strError;
};
