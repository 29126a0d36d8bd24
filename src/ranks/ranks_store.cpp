#include "ranks/ranks_store.h"

#include "ranks/list_webgraph.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <iterator>
#include <mutex>
#include <optional>
#include <thread>

namespace {

constexpr size_t kReadPiece = size_t(1) << 20;
// The page cache of an import while its rows go in.
constexpr int kImportCacheKiB = 64 * 1024;
// The index's sort: runs of about this size, sorted and merged by this many threads.
constexpr int kIndexCacheKiB = 1024;
constexpr int kIndexThreads = 4;
constexpr size_t kBatch = 256;
// How much of the file lookups read through a memory map (SQLite caps it at 2 GiB).
constexpr int64_t kReadMapBytes = int64_t(2) << 30;
// Rows handed to the writing thread at a time, and the chunks in use at most.
constexpr size_t kChunkRows = 64 * kBatch;
constexpr size_t kChunks = 3;

const CSchema& RanksSchema() {
    static const CSchema schema{{R"(
CREATE TABLE snapshots(
  id INTEGER PRIMARY KEY,
  list TEXT NOT NULL,
  list_date TEXT NOT NULL,
  list_id TEXT NOT NULL DEFAULT '',
  imported_at TEXT NOT NULL,
  row_count INTEGER NOT NULL,
  source_bytes INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX snapshots_list ON snapshots(list, id);
)",
                                 R"(
ALTER TABLE snapshots ADD COLUMN skipped INTEGER NOT NULL DEFAULT 0;
CREATE TABLE history(
  site TEXT NOT NULL,
  list TEXT NOT NULL,
  list_date TEXT NOT NULL,
  domain TEXT NOT NULL,
  rank INTEGER,
  second INTEGER,
  third INTEGER,
  PRIMARY KEY(site, list, list_date)
) WITHOUT ROWID;
)"},
                                {"snapshots", "history"}};
    return schema;
}
static_assert(kRanksSchemaVersion == 2, "one more step in RanksSchema() for each version");

// How each list's rows are kept, looked up and told.
struct CListTable {
    const char* create; // the columns, after "CREATE TABLE <name>"
    int cols;           // values per row
    const char* insert; // after "INSERT INTO <name>": what the VALUES are followed by
    const char* index;  // the index built after the load, or nullptr
    const char* key;    // the column of the names
    const char* found;  // the figures a lookup reads, of the row "t"
};

const CListTable& TableKind(EList list) {
    // Tranco's and Majestic's indexes hold the figures too: a lookup reads the index alone.
    static const CListTable tranco{"(rank INTEGER NOT NULL, domain TEXT NOT NULL)",
                                   2,
                                   "",
                                   "(domain, rank)",
                                   "domain",
                                   "t.rank"};
    static const CListTable majestic{
        "(rank INTEGER NOT NULL, domain TEXT NOT NULL, ref_subnets INTEGER NOT NULL, ref_ips "
        "INTEGER NOT NULL)",
        4,
        "",
        "(domain, rank, ref_subnets, ref_ips)",
        "domain",
        "t.rank, t.ref_subnets, t.ref_ips"};
    // Rows arrive by harmonic centrality position: as the key they are appends, and the names'
    // index is sorted once after the load (a table keyed by name would be written at random).
    static const CListTable commonCrawl{
        "(harmonic_pos INTEGER PRIMARY KEY, pr_pos INTEGER NOT NULL, n_hosts INTEGER NOT NULL, "
        "domain TEXT NOT NULL)",
        4,
        "",
        "(domain)", // holds harmonic_pos, the key: a name not listed is told by the index alone
        "domain",
        "t.harmonic_pos, t.pr_pos, t.n_hosts"};
    // Keyed by host (one row each: an http and an https origin keep the better bucket).
    static const CListTable crux{"(host TEXT PRIMARY KEY, bucket INTEGER NOT NULL) WITHOUT ROWID",
                                 2,
                                 " ON CONFLICT(host) DO UPDATE SET bucket = min(bucket, "
                                 "excluded.bucket)",
                                 nullptr,
                                 "host",
                                 "t.bucket"};
    switch (list) {
    case EList::Tranco:
        break;
    case EList::Majestic:
        return majestic;
    case EList::CommonCrawl:
        return commonCrawl;
    case EList::Crux:
        return crux;
    }
    return tranco;
}

// Table names cannot be bound as parameters, so they are joined into the SQL text. That works
// unquoted because the name is a fixed list key, an underscore and an integer, such as the key
// followed by "_7" for snapshot 7.
std::string TableOf(EList list, int64_t id) {
    return std::string(ListKey(list)) + "_" + std::to_string(id);
}

std::string Damaged(const std::string& what) {
    return std::string(kRanksDatabaseName) + " is damaged (" + what +
           "); remove it to fetch the lists anew";
}

// The user's words for a failure.
std::string Explain(const CStorageError& e) {
    const std::string name(kRanksDatabaseName);
    switch (e.fault) {
    case EStorageFault::NotRegular:
        return name + " is " + e.message;
    case EStorageFault::DanglingLink:
        return name + " is a symbolic link to " + e.message + ", which does not exist";
    case EStorageFault::Newer:
        return name + " was written by a newer version of the program";
    case EStorageFault::Foreign:
        return name + " is not a database of top-site lists; it is left as it is";
    case EStorageFault::NeedsWrite:
        return "no lists are held and the data folder cannot be written";
    case EStorageFault::Stopped:
        return "cancelled";
    default:
        break;
    }
    const std::string detail = e.Detail();
    if (e.Full())
        return "the disk is full";
    if (e.Damaged())
        return Damaged(detail);
    if (e.Busy())
        return name + " is in use by another program";
    if ((e.code & 0xFF) == SQLITE_IOERR)
        return "the database could not be written to the disk (is it full?): " + detail;
    if (e.WriteFailure())
        return "the data folder cannot be written (" + detail + ")";
    return detail;
}

// A table a snapshot row names that cannot be read: a damaged file, unless it is in use.
std::string SnapshotTableProblem(const CStorageError& e, EList list, int64_t id) {
    if ((e.code & 0xFF) != SQLITE_ERROR)
        return Explain(e);
    return Damaged("the " + std::string(ListTitle(list)) + " list " + std::to_string(id) +
                   " cannot be read: " + e.message);
}

// names[order[0]], names[order[1]], ... as a JSON array of strings.
std::string NamesJson(const std::vector<std::string>& names, const std::vector<size_t>& order) {
    std::string json = "[";
    for (size_t i : order) {
        if (json.size() > 1)
            json += ',';
        json += '"';
        for (const char c : names[i]) {
            if (c == '"' || c == '\\') {
                json += '\\';
                json += c;
            } else if (static_cast<unsigned char>(c) < 0x20) {
                static const char hex[] = "0123456789abcdef";
                json += "\\u00";
                json += hex[(c >> 4) & 0xF];
                json += hex[c & 0xF];
            } else {
                json += c;
            }
        }
        json += '"';
    }
    return json + "]";
}

// SQLite calls this while a statement runs; a nonzero answer interrupts the statement. A null flag
// means the import cannot be stopped.
int StopHandler(void* flag) {
    const auto* stop = static_cast<const std::atomic<bool>*>(flag);
    return stop && stop->load(std::memory_order_relaxed) ? 1 : 0;
}

} // namespace

CRanksStore::~CRanksStore() = default;

bool CRanksStore::Exec(const std::string& sql) {
    if (CStorageError e = m_db.Exec(sql)) {
        m_strError = Explain(e);
        return false;
    }
    return true;
}

std::unique_ptr<CRanksStore> CRanksStore::Open(const std::string& path, std::string& error,
                                               const std::atomic<bool>* stop) {
    struct stat st {};
    const bool existed = ::lstat(path.c_str(), &st) == 0;
    CStorageError why;
    // Writable first; when it cannot be written, for reading only, a first-version file too
    // (its lists read the same; it has no history yet).
    CDatabase db = CDatabase::Open(
        path, RanksSchema(),
        {.readOnlyFallback = true,
         .followLinks = true,
         .busyMs = 5000,
         .stop = stop,
         .oldestReadable = 1},
        why);
    // Commits wait for the disk only at checkpoints.
    if (db && !db.ReadOnly())
        why = db.Exec("PRAGMA synchronous=NORMAL");
    if (why) {
        error = Explain(why);
        if (!existed && why.fault == EStorageFault::Sqlite && why.WriteFailure())
            error = "cannot create " + path + ": " + error;
        return nullptr;
    }
    return std::unique_ptr<CRanksStore>(new CRanksStore(std::move(db)));
}

CRows<CSnapshotInfo> CRanksStore::Snapshots(EList list) const {
    CRows<CSnapshotInfo> out;
    // The count of skipped rows came with the second version.
    CStatement st = m_db.Prepare(std::string("SELECT id, list_date, list_id, imported_at, "
                                             "row_count, source_bytes, ") +
                                 (m_db.Version() >= 2 ? "skipped" : "0") +
                                 " FROM snapshots WHERE list = ?1 ORDER BY id DESC");
    st.BindView(1, ListKey(list));
    while (st.Next()) {
        CSnapshotInfo s;
        s.id = st.Int(0);
        s.list = list;
        std::optional<std::string> date = st.Text(1), listId = st.Text(2), at = st.Text(3);
        if (!date || !listId || !at || st.IsNull(4)) {
            if (out.error.empty())
                out.error = Damaged("the " + std::string(ListTitle(list)) + " list " +
                                    std::to_string(s.id) + " has no date, id or size");
            continue;
        }
        s.date = std::move(*date);
        s.listId = std::move(*listId);
        s.importedAt = std::move(*at);
        s.rows = st.Int(4);
        s.sourceBytes = st.Int(5);
        s.skipped = st.Int(6);
        out.push_back(std::move(s));
    }
    if (st.Error())
        out.error = Explain(st.Error());
    if (!out.error.empty())
        m_strError = out.error;
    return out;
}

bool CDomainFigures::Held(EList list) const {
    switch (list) {
    case EList::Tranco:
        return trancoHeld;
    case EList::Majestic:
        return majesticHeld;
    case EList::CommonCrawl:
        return commonCrawlHeld;
    case EList::Crux:
        return cruxHeld;
    }
    return false;
}

bool CDomainFigures::Found(EList list) const {
    switch (list) {
    case EList::Tranco:
        return trancoRank.has_value();
    case EList::Majestic:
        return majesticRank.has_value();
    case EList::CommonCrawl:
        return harmonicPos.has_value();
    case EList::Crux:
        return cruxBucket.has_value();
    }
    return false;
}

void CDomainFigures::TakeList(EList list, const CDomainFigures& from) {
    switch (list) {
    case EList::Tranco:
        trancoRank = from.trancoRank;
        trancoPrevRank = from.trancoPrevRank;
        trancoHasPrev = from.trancoHasPrev;
        trancoHeld = from.trancoHeld;
        break;
    case EList::Majestic:
        majesticRank = from.majesticRank;
        refSubnets = from.refSubnets;
        refIps = from.refIps;
        majesticHeld = from.majesticHeld;
        break;
    case EList::CommonCrawl:
        harmonicPos = from.harmonicPos;
        pageRankPos = from.pageRankPos;
        hosts = from.hosts;
        commonCrawlHeld = from.commonCrawlHeld;
        break;
    case EList::Crux:
        cruxBucket = from.cruxBucket;
        cruxHeld = from.cruxHeld;
        break;
    }
}

// The rows go from the reader (the caller's thread: unpacking and parsing) to SQLite on a
// thread of the writer's own, in chunks, so reading and writing overlap. A chunk keeps its names
// in one buffer: no allocation per row. Only that thread uses the connection until it is joined.
struct CSnapshotWriter::CImpl {
    struct CChunk {
        struct CRow {
            int64_t a = 0, b = 0, c = 0;
            uint32_t at = 0, len = 0; // the name, in names
        };
        std::vector<CRow> rows;
        std::string names;
    };

    CImpl(CRanksStore& s, EList l, const CSnapshotMeta& m, int k, const std::atomic<bool>* st)
        : store(s), list(l), meta(m), keep(std::max(k, 1)), stop(st), kind(TableKind(l)) {}

    ~CImpl() { Join(true); }

    bool Fail(std::string why) {
        if (!failed) {
            failed = true;
            error = stop && stop->load() ? std::string("cancelled") : std::move(why);
        }
        return false;
    }
    // On the caller's thread: the writing thread's failure becomes the writer's.
    bool WriteFailed() {
        if (!writeFailed.load(std::memory_order_acquire))
            return false;
        std::string why;
        {
            std::lock_guard<std::mutex> lock(mutex);
            why = writeError;
        }
        Fail(std::move(why));
        return true;
    }
    void Take(int64_t a, int64_t b, int64_t c, std::string_view name) {
        if (failed || WriteFailed())
            return;
        CChunk& ch = *filling;
        ch.rows.push_back(
            {a, b, c, static_cast<uint32_t>(ch.names.size()), static_cast<uint32_t>(name.size())});
        ch.names.append(name);
        if (ch.rows.size() == kChunkRows)
            Hand(true);
    }
    // The chunk in hand to the writing thread; with another, when more rows are to come
    // (waiting for one when all are in use, which bounds the memory).
    void Hand(bool more) {
        std::unique_lock<std::mutex> lock(mutex);
        full.push_back(std::move(filling));
        wake.notify_all();
        if (!more)
            return;
        wake.wait(lock, [&] { return !spare.empty() || spares < kChunks; });
        if (spare.empty()) {
            ++spares;
            filling = std::make_unique<CChunk>();
            filling->rows.reserve(kChunkRows);
        } else {
            filling = std::move(spare.back());
            spare.pop_back();
        }
    }
    void Start() {
        spares = 1;
        filling = std::make_unique<CChunk>();
        filling->rows.reserve(kChunkRows);
        thread = std::thread([this] { WriteLoop(); });
    }
    // Waits for the writing thread; abandon: the chunks not yet written are dropped.
    void Join(bool abandon) {
        if (!thread.joinable())
            return;
        {
            std::lock_guard<std::mutex> lock(mutex);
            closing = true;
            dropping = dropping || abandon;
        }
        wake.notify_all();
        thread.join();
    }
    void WriteLoop() {
        while (true) {
            std::unique_ptr<CChunk> ch;
            {
                std::unique_lock<std::mutex> lock(mutex);
                wake.wait(lock, [&] { return !full.empty() || closing; });
                if (full.empty() || dropping)
                    return;
                ch = std::move(full.front());
                full.pop_front();
            }
            if (!writeFailed.load(std::memory_order_relaxed)) {
                std::string why = Write(*ch);
                if (!why.empty()) {
                    std::lock_guard<std::mutex> lock(mutex);
                    writeError = std::move(why);
                    writeFailed.store(true, std::memory_order_release);
                }
            }
            ch->rows.clear();
            ch->names.clear();
            {
                std::lock_guard<std::mutex> lock(mutex);
                spare.push_back(std::move(ch));
            }
            wake.notify_all();
        }
    }
    // On the writing thread: the chunk's rows, kBatch to a statement.
    std::string Write(const CChunk& ch) {
        size_t r = 0;
        while (r < ch.rows.size()) {
            CStatement& st = ch.rows.size() - r >= kBatch ? *batch : *single;
            const size_t n = &st == &*batch ? kBatch : 1;
            int i = 1;
            for (size_t k = r; k < r + n; ++k) {
                const CChunk::CRow& p = ch.rows[k];
                const std::string_view name(ch.names.data() + p.at, p.len);
                switch (list) {
                case EList::Tranco:
                    st.Bind(i, p.a).BindView(i + 1, name);
                    break;
                case EList::Majestic:
                    st.Bind(i, p.a).BindView(i + 1, name).Bind(i + 2, p.b).Bind(i + 3, p.c);
                    break;
                case EList::CommonCrawl:
                    st.Bind(i, p.a).Bind(i + 1, p.b).Bind(i + 2, p.c).BindView(i + 3, name);
                    break;
                case EList::Crux:
                    st.BindView(i, name).Bind(i + 1, p.a);
                    break;
                }
                i += kind.cols;
            }
            if (!st.Run())
                return Explain(st.Error());
            r += n;
        }
        return {};
    }
    int64_t Rows() const { return csv ? csv->Rows() : today ? today->Rows() : 0; }
    int64_t Skipped() const { return csv ? csv->Skipped() : today ? today->Skipped() : 0; }

    CRanksStore& store;
    EList list;
    CSnapshotMeta meta;
    int keep;
    const std::atomic<bool>* stop;
    const CListTable& kind;
    std::optional<CTransaction> tx;
    std::optional<CStatement> batch, single;
    std::unique_ptr<CListReader> csv;
    std::unique_ptr<CTodayListReader> today;
    int64_t id = 0;
    std::string table;
    std::string error;
    bool failed = false;
    bool finished = false;

    // Between the two threads, under mutex.
    std::mutex mutex;
    std::condition_variable wake;
    std::unique_ptr<CChunk> filling; // the caller's
    std::deque<std::unique_ptr<CChunk>> full;
    std::vector<std::unique_ptr<CChunk>> spare;
    size_t spares = 0; // chunks made
    bool closing = false;
    bool dropping = false;
    std::string writeError;
    std::atomic<bool> writeFailed{false};
    std::thread thread;
};

CSnapshotWriter::CSnapshotWriter(CRanksStore& store, EList list, const CSnapshotMeta& meta,
                                 int keep, const std::atomic<bool>* stop)
    : m_impl(std::make_unique<CImpl>(store, list, meta, keep, stop)) {
    CImpl& w = *m_impl;
    CDatabase& db = store.m_db;
    if (store.ReadOnly()) {
        w.Fail("the data folder cannot be written, so the lists held stay as they are");
        return;
    }
    // Room to build the index in memory, with a helper thread for its sort.
    db.Exec("PRAGMA cache_size=-" + std::to_string(kImportCacheKiB) + "; PRAGMA threads=2");
    sqlite3_progress_handler(db.Handle(), 1000, &StopHandler,
                             const_cast<void*>(static_cast<const void*>(stop)));
    w.tx.emplace(db, CTransaction::Write);
    if (!*w.tx) {
        w.Fail(Explain(w.tx->Error()));
        return;
    }
    CStatement add = db.Prepare("INSERT INTO snapshots(list, list_date, list_id, imported_at, "
                                "row_count, source_bytes) VALUES (?1, ?2, ?3, "
                                "strftime('%Y-%m-%d %H:%M:%S','now'), 0, ?4)");
    add.BindView(1, ListKey(list)).Bind(2, meta.date).Bind(3, meta.listId);
    if (!add.Bind(4, meta.sourceBytes).Run()) {
        w.Fail(Explain(add.Error()));
        return;
    }
    w.id = db.LastInsertId();
    w.table = TableOf(list, w.id);
    if (CStorageError e = db.Exec("CREATE TABLE " + w.table + w.kind.create)) {
        w.Fail(Explain(e));
        return;
    }
    // Rows go in batches of kBatch per statement: a fraction of the per-row overhead.
    const auto insertSql = [&](size_t rows) {
        std::string one = "(?";
        for (int c = 1; c < w.kind.cols; ++c)
            one += ",?";
        one += ")";
        std::string sql = "INSERT INTO " + w.table + " VALUES ";
        for (size_t r = 0; r < rows; ++r)
            sql += (r ? "," : "") + one;
        return sql + w.kind.insert;
    };
    w.batch.emplace(db.Prepare(insertSql(kBatch)));
    w.single.emplace(db.Prepare(insertSql(1)));
    if (!*w.batch || !*w.single) {
        w.Fail(Explain(!*w.batch ? w.batch->Error() : w.single->Error()));
        return;
    }
    CImpl* impl = m_impl.get();
    switch (list) {
    case EList::Tranco:
    case EList::Majestic:
        w.csv = std::make_unique<CListReader>(list, [impl](const CListRow& r) {
            impl->Take(r.rank, r.refSubnets, r.refIps, r.domain);
        });
        break;
    case EList::CommonCrawl:
        w.today = std::make_unique<CTodayListReader>(
            CTodayListReader::EKind::CommonCrawl,
            [impl](const CWebGraphRow& r) {
                impl->Take(r.harmonicPos, r.pageRankPos, r.hosts, r.domain);
            },
            nullptr);
        break;
    case EList::Crux:
        w.today = std::make_unique<CTodayListReader>(
            CTodayListReader::EKind::Crux, nullptr,
            [impl](const CCruxRow& r) { impl->Take(r.bucket, 0, 0, r.host); });
        break;
    }
    w.Start();
}

CSnapshotWriter::~CSnapshotWriter() {
    m_impl->Join(true);
    // Statements go before the transaction's rollback.
    m_impl->batch.reset();
    m_impl->single.reset();
    m_impl->tx.reset();
    sqlite3_progress_handler(m_impl->store.m_db.Handle(), 0, nullptr, nullptr);
}

bool CSnapshotWriter::Feed(std::string_view bytes) {
    CImpl& w = *m_impl;
    if (w.failed || w.finished)
        return false;
    if (w.stop && w.stop->load())
        return w.Fail("cancelled");
    if (w.csv)
        w.csv->Feed(bytes);
    else
        w.today->Feed(bytes);
    w.WriteFailed();
    return !w.failed;
}

int64_t CSnapshotWriter::Rows() const {
    return m_impl->Rows();
}

const std::string& CSnapshotWriter::Error() const {
    return m_impl->error;
}

CImportResult CSnapshotWriter::Finish() {
    CImpl& w = *m_impl;
    CDatabase& db = w.store.m_db;
    CImportResult result;
    const auto fail = [&](std::string why) {
        w.Fail(std::move(why));
        result.stopped = w.stop && w.stop->load();
        result.error = w.error;
        return result;
    };
    if (w.failed || w.finished)
        return fail(w.error);
    w.finished = true;
    if (w.csv)
        w.csv->Finish();
    else
        w.today->Finish();
    if (!w.failed)
        w.Hand(false);
    w.Join(w.failed);
    if (w.failed || w.WriteFailed())
        return fail(w.error);
    const std::string verdict =
        w.csv ? w.csv->Verdict(kMinListRows) : w.today->Verdict(kMinListRows);
    if (!verdict.empty())
        return fail("the list is damaged: " + verdict);
    const int64_t rows = w.Rows();
    result.snapshot.rows = rows;

    // A list far shorter than the one held is one cut short somewhere on its way.
    {
        CRows<CSnapshotInfo> held = w.store.Snapshots(w.list);
        if (!held.error.empty())
            return fail(held.error);
        for (const CSnapshotInfo& h : held) {
            if (h.id == w.id)
                continue;
            const int64_t full = std::max<int64_t>(w.meta.fullListRows, 1);
            if (rows * 2 < h.rows || (h.rows >= full && rows * 10 < full * 9))
                return fail("the new list has only " + std::to_string(rows) +
                            " rows, far fewer than the " + std::to_string(h.rows) +
                            " of the list held");
            break;
        }
    }

    if (w.kind.index) {
        // Small sorted runs merged by helper threads beat one big sort in memory: a run that
        // fits the processor's cache sorts several times faster.
        // The pages written so far stay in memory (up to the import's cache) rather than be
        // spilled to the log and read back for the index.
        db.Exec("PRAGMA cache_size=-" + std::to_string(kIndexCacheKiB) +
                "; PRAGMA threads=" + std::to_string(kIndexThreads) +
                "; PRAGMA cache_spill=" + std::to_string(kImportCacheKiB / 4));
        CStorageError e =
            db.Exec("CREATE INDEX " + w.table + "_domain ON " + w.table + w.kind.index);
        db.Exec("PRAGMA cache_size=-" + std::to_string(kImportCacheKiB));
        if (e)
            return fail(Explain(e));
    }
    CStatement count =
        db.Prepare("UPDATE snapshots SET row_count = ?1, skipped = ?2 WHERE id = ?3");
    if (!count.Bind(1, rows).Bind(2, w.Skipped()).Bind(3, w.id).Run())
        return fail(Explain(count.Error()));

    // A list fetched again the same day replaces its copy, so the change column keeps
    // comparing with the list before; beyond that the oldest go.
    std::vector<int64_t> drop;
    {
        CStatement st = db.Prepare("SELECT id, list_date, list_id FROM snapshots "
                                   "WHERE list = ?1 AND id <> ?2 ORDER BY id DESC");
        st.BindView(1, ListKey(w.list)).Bind(2, w.id);
        int kept = 1;
        while (st.Next()) {
            const int64_t other = st.Int(0);
            const std::optional<std::string> date = st.Text(1), listId = st.Text(2);
            if (!date || !listId)
                return fail(Damaged("the " + std::string(ListTitle(w.list)) + " list " +
                                    std::to_string(other) + " has no date or id"));
            if ((*date == w.meta.date && *listId == w.meta.listId) || kept >= w.keep)
                drop.push_back(other);
            else
                ++kept;
        }
        if (st.Error())
            return fail(Explain(st.Error()));
    }
    for (int64_t other : drop) {
        if (CStorageError e =
                db.Exec("DROP TABLE IF EXISTS " + TableOf(w.list, other) +
                        "; DELETE FROM snapshots WHERE id = " + std::to_string(other)))
            return fail(Explain(e));
    }
    w.batch.reset();
    w.single.reset();
    if (CStorageError e = w.tx->Commit())
        return fail(Explain(e));

    result.ok = true;
    for (CSnapshotInfo& s : w.store.Snapshots(w.list)) {
        if (s.id == w.id) {
            result.snapshot = std::move(s);
            break;
        }
    }
    return result;
}

CImportResult CRanksStore::Import(EList list, const CSnapshotMeta& meta, const CByteSource& source,
                                  int keep, const std::atomic<bool>* stop,
                                  const std::function<void(int64_t)>& onRows) {
    CSnapshotWriter writer(*this, list, meta, keep, stop);
    CImportResult failed;
    const auto fail = [&](const std::string& why) {
        failed.stopped = stop && stop->load();
        failed.error = failed.stopped ? std::string("cancelled") : why;
        return failed;
    };
    if (!writer.Error().empty())
        return fail(writer.Error());
    std::string buf(kReadPiece, '\0');
    while (true) {
        if (stop && stop->load())
            return fail("cancelled");
        std::string readError;
        const int64_t got = source(buf.data(), buf.size(), readError);
        if (got < 0)
            return fail(readError.empty() ? std::string("the list cannot be read") : readError);
        if (got == 0)
            break;
        if (!writer.Feed(std::string_view(buf.data(), static_cast<size_t>(got))))
            return fail(writer.Error());
        if (onRows)
            onRows(writer.Rows());
    }
    return writer.Finish();
}

bool CRanksStore::HoldsAny() const {
    for (EList list : kAllLists)
        if (!Snapshots(list).empty())
            return true;
    return false;
}

struct CRanksReader::CImpl {
    struct CQuery {
        bool prev = false;
        std::optional<CStatement> st;
    };
    explicit CImpl(const CRanksStore& s) : store(Mapped(s)), read(s.m_db, CTransaction::Read) {}

    // The lists are read through a memory map, before the transaction begins: no copy and no
    // system call for each page a lookup visits.
    static const CRanksStore& Mapped(const CRanksStore& s) {
        s.m_db.Exec("PRAGMA mmap_size=" + std::to_string(kReadMapBytes));
        return s;
    }

    const CRanksStore& store;
    // First: the statements below are finished before the transaction ends.
    const CTransaction read;
    bool held[std::size(kAllLists)] = {};
    bool trancoPrev = false;
    std::vector<CQuery> queries[std::size(kAllLists)];
    std::string error;
};

CRanksReader::CRanksReader(const CRanksStore& store) : m_impl(std::make_unique<CImpl>(store)) {
    CImpl& r = *m_impl;
    for (EList list : kAllLists) {
        const size_t l = static_cast<size_t>(list);
        const CRows<CSnapshotInfo> snaps = store.Snapshots(list);
        if (r.error.empty())
            r.error = snaps.error;
        r.held[l] = !snaps.empty();
        const CListTable& kind = TableKind(list);
        for (size_t i = 0; i < snaps.size() && i < (list == EList::Tranco ? 2u : 1u); ++i) {
            CImpl::CQuery& q = r.queries[l].emplace_back();
            q.prev = i == 1;
            // The batch's names, as a JSON array in sorted order, each looked up through the
            // index: one statement for them all, and neighbours share the index's pages.
            q.st.emplace(store.m_db.Prepare(std::string("SELECT j.key, ") + kind.found +
                                            " FROM json_each(?1) AS j CROSS JOIN " +
                                            TableOf(list, snaps[i].id) + " AS t ON t." + kind.key +
                                            " = j.value"));
            if (!*q.st && r.error.empty())
                r.error = SnapshotTableProblem(q.st->Error(), list, snaps[i].id);
            r.trancoPrev = r.trancoPrev || (q.prev && *q.st);
        }
    }
}

CRanksReader::~CRanksReader() = default;

bool CRanksReader::Held(EList list) const {
    return m_impl->held[static_cast<size_t>(list)];
}

const std::string& CRanksReader::Error() const {
    return m_impl->error;
}

CDomainFigures CRanksReader::NotFound() const {
    CDomainFigures f;
    f.trancoHeld = Held(EList::Tranco);
    f.majesticHeld = Held(EList::Majestic);
    f.commonCrawlHeld = Held(EList::CommonCrawl);
    f.cruxHeld = Held(EList::Crux);
    f.trancoHasPrev = m_impl->trancoPrev;
    return f;
}

void CRanksReader::Find(EList list, const std::vector<std::string>& names,
                        std::vector<CDomainFigures>& out) {
    CImpl& r = *m_impl;
    const CDomainFigures none = NotFound();
    for (size_t i = 0; i < names.size(); ++i)
        out[i].TakeList(list, none);
    std::vector<size_t> order(names.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    const auto byName = [&](size_t a, size_t b) { return names[a] < names[b]; };
    if (!std::is_sorted(order.begin(), order.end(), byName))
        std::sort(order.begin(), order.end(), byName);
    std::string json;
    for (CImpl::CQuery& q : r.queries[static_cast<size_t>(list)]) {
        CStatement& st = *q.st;
        if (!st)
            continue;
        // The previous list only matters beside a current rank (the change column).
        if (q.prev)
            std::erase_if(order, [&](size_t i) { return !out[i].trancoRank; });
        if (order.empty())
            break;
        json = NamesJson(names, order);
        st.BindView(1, json);
        while (st.Next()) {
            const int64_t key = st.Int(0);
            if (key < 0 || static_cast<size_t>(key) >= order.size())
                continue;
            CDomainFigures& f = out[order[static_cast<size_t>(key)]];
            // A name listed twice answers a row each: the better rank, with its row's figures.
            const int64_t rank = st.Int(1);
            switch (list) {
            case EList::Tranco: {
                std::optional<int64_t>& v = q.prev ? f.trancoPrevRank : f.trancoRank;
                if (!v || rank < *v)
                    v = rank;
                break;
            }
            case EList::Majestic:
                if (!f.majesticRank || rank < *f.majesticRank) {
                    f.majesticRank = rank;
                    f.refSubnets = st.Int(2);
                    f.refIps = st.Int(3);
                }
                break;
            case EList::CommonCrawl:
                if (!f.harmonicPos || rank < *f.harmonicPos) {
                    f.harmonicPos = rank;
                    f.pageRankPos = st.Int(2);
                    f.hosts = st.Int(3);
                }
                break;
            case EList::Crux:
                f.cruxBucket = rank;
                break;
            }
        }
        if (st.Error() && r.error.empty())
            r.error = Explain(st.Error());
        st.Reset();
    }
    if (!r.error.empty())
        r.store.m_strError = r.error;
}

CRows<CDomainFigures> CRanksStore::Lookup(const std::vector<std::string>& domains) const {
    CRows<CDomainFigures> out;
    out.resize(domains.size());
    CRanksReader reader(*this);
    for (EList list : kAllLists)
        reader.Find(list, domains, out);
    out.error = reader.Error();
    return out;
}

std::string CRanksStore::RecordHistory(const std::vector<CHistoryPoint>& points) {
    if (points.empty())
        return {};
    if (ReadOnly())
        return "the data folder cannot be written";
    CTransaction tx(m_db, CTransaction::Write);
    if (!tx)
        return Explain(tx.Error());
    CStatement put = m_db.Prepare("INSERT OR REPLACE INTO history(site, list, list_date, domain, "
                                  "rank, second, third) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    for (const CHistoryPoint& p : points) {
        put.BindView(1, p.site).BindView(2, ListKey(p.list)).BindView(3, p.date);
        put.BindView(4, p.domain);
        const std::optional<int64_t>* figures[] = {&p.rank, &p.second, &p.third};
        for (int i = 0; i < 3; ++i) {
            if (*figures[i])
                put.Bind(5 + i, **figures[i]);
            else
                put.BindNull(5 + i);
        }
        if (!put.Run())
            return Explain(put.Error());
    }
    if (CStorageError e = tx.Commit())
        return Explain(e);
    return {};
}

CRows<CHistoryPoint> CRanksStore::History(const std::string& site) const {
    CRows<CHistoryPoint> out;
    if (m_db.Version() < 2)
        return out; // a first-version file, read as it is: no history was kept yet
    CStatement st = m_db.Prepare("SELECT list, list_date, domain, rank, second, third FROM history "
                                 "WHERE site = ?1 ORDER BY list, list_date");
    st.BindView(1, site);
    while (st.Next()) {
        CHistoryPoint p;
        p.site = site;
        const std::optional<std::string> key = st.Text(0), date = st.Text(1), domain = st.Text(2);
        if (!key || !date || !domain || !ListOfKey(*key, p.list)) {
            if (out.error.empty())
                out.error = Damaged("a history row of " + site + " names no list or date");
            continue;
        }
        p.date = *date;
        p.domain = *domain;
        std::optional<int64_t>* figures[] = {&p.rank, &p.second, &p.third};
        for (int i = 0; i < 3; ++i)
            if (!st.IsNull(3 + i))
                *figures[i] = st.Int(3 + i);
        out.push_back(std::move(p));
    }
    // Lists in the order they are shown.
    std::stable_sort(out.begin(), out.end(), [](const CHistoryPoint& a, const CHistoryPoint& b) {
        return static_cast<int>(a.list) < static_cast<int>(b.list);
    });
    if (st.Error())
        out.error = Explain(st.Error());
    return out;
}
