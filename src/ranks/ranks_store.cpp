#include "ranks/ranks_store.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <optional>

namespace {

constexpr size_t kReadPiece = size_t(1) << 20;
// The page cache of an import: big enough to sort a million names for the index in memory.
constexpr int kImportCacheKiB = 64 * 1024;
constexpr int kBatch = 64;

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
)"},
                                {"snapshots"}};
    return schema;
}
static_assert(kRanksSchemaVersion == 1, "one more step in RanksSchema() for each version");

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

std::unique_ptr<CRanksStore> CRanksStore::Open(const std::string& path, std::string& error) {
    struct stat st {};
    const bool existed = ::lstat(path.c_str(), &st) == 0;
    CStorageError why;
    // Writable first; when it cannot be written, for reading only.
    CDatabase db = CDatabase::Open(
        path, RanksSchema(), {.readOnlyFallback = true, .followLinks = true, .busyMs = 5000}, why);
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
    CStatement st = m_db.Prepare("SELECT id, list_date, list_id, imported_at, row_count, "
                                 "source_bytes FROM snapshots WHERE list = ?1 ORDER BY id DESC");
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
        out.push_back(std::move(s));
    }
    if (st.Error())
        out.error = Explain(st.Error());
    if (!out.error.empty())
        m_strError = out.error;
    return out;
}

CImportResult CRanksStore::Import(EList list, const CSnapshotMeta& meta, const CByteSource& source,
                                  int keep, const std::atomic<bool>* stop,
                                  const std::function<void(int64_t)>& onRows) {
    CImportResult result;
    if (ReadOnly()) {
        result.error = "the data folder cannot be written, so the lists held stay as they are";
        return result;
    }
    keep = std::max(keep, 1);
    // Room to build the index in memory, with a helper thread for its sort.
    m_db.Exec("PRAGMA cache_size=-" + std::to_string(kImportCacheKiB) + "; PRAGMA threads=2");
    sqlite3_progress_handler(m_db.Handle(), 1000, &StopHandler,
                             const_cast<void*>(static_cast<const void*>(stop)));
    struct CHandlerOff {
        sqlite3* db;
        ~CHandlerOff() { sqlite3_progress_handler(db, 0, nullptr, nullptr); }
    } handlerOff{m_db.Handle()};

    // Any failure rolls the whole import back (the transaction ends unless committed).
    CTransaction tx(m_db, CTransaction::Write);
    auto fail = [&](std::string why) {
        result.stopped = stop && stop->load();
        result.error = result.stopped ? "cancelled" : std::move(why);
        return result;
    };
    if (!tx)
        return fail(Explain(tx.Error()));

    CStatement add = m_db.Prepare("INSERT INTO snapshots(list, list_date, list_id, imported_at, "
                                  "row_count, source_bytes) VALUES (?1, ?2, ?3, "
                                  "strftime('%Y-%m-%d %H:%M:%S','now'), 0, ?4)");
    add.BindView(1, ListKey(list)).Bind(2, meta.date).Bind(3, meta.listId);
    if (!add.Bind(4, meta.sourceBytes).Run())
        return fail(Explain(add.Error()));
    const int64_t id = m_db.LastInsertId();
    const std::string table = TableOf(list, id);
    if (!Exec(list == EList::Tranco
                  ? "CREATE TABLE " + table + "(rank INTEGER NOT NULL, domain TEXT NOT NULL)"
                  : "CREATE TABLE " + table +
                        "(rank INTEGER NOT NULL, domain TEXT NOT NULL, ref_subnets INTEGER NOT "
                        "NULL, ref_ips INTEGER NOT NULL)"))
        return fail(m_strError);

    {
        // Rows go in batches of kBatch per statement: a fraction of the per-row overhead.
        const int cols = list == EList::Tranco ? 2 : 4;
        const auto insertSql = [&](int rows) {
            std::string sql = "INSERT INTO " + table + " VALUES ";
            for (int r = 0; r < rows; ++r)
                sql += (r ? ",(" : "(") + std::string(cols == 2 ? "?,?" : "?,?,?,?") + ")";
            return sql;
        };
        CStatement batch = m_db.Prepare(insertSql(kBatch));
        CStatement single = m_db.Prepare(insertSql(1));
        if (!batch || !single)
            return fail(Explain(!batch ? batch.Error() : single.Error()));
        std::string insertError;
        std::vector<CListRow> pending;
        std::vector<std::string> names(kBatch);
        pending.reserve(kBatch);
        const auto flush = [&](CStatement& st, size_t from, size_t count) {
            int p = 1;
            for (size_t r = from; r < from + count; ++r) {
                const CListRow& row = pending[r];
                st.Bind(p++, row.rank);
                st.BindView(p++, row.domain);
                if (cols == 4) {
                    st.Bind(p++, row.refSubnets);
                    st.Bind(p++, row.refIps);
                }
            }
            if (!st.Run() && insertError.empty())
                insertError = Explain(st.Error());
        };
        CListReader reader(list, [&](const CListRow& row) {
            // The reader's view lasts for this call only: keep the name.
            std::string& name = names[pending.size()];
            name.assign(row.domain);
            CListRow kept = row;
            kept.domain = name;
            pending.push_back(kept);
            if (pending.size() == static_cast<size_t>(kBatch)) {
                flush(batch, 0, pending.size());
                pending.clear();
            }
        });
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
            reader.Feed(std::string_view(buf.data(), static_cast<size_t>(got)));
            if (!insertError.empty())
                return fail(insertError);
            if (onRows)
                onRows(reader.Rows());
        }
        reader.Finish();
        for (size_t r = 0; r < pending.size(); ++r)
            flush(single, r, 1);
        pending.clear();
        if (!insertError.empty())
            return fail(insertError);
        const std::string verdict = reader.Verdict(kMinListRows);
        if (!verdict.empty())
            return fail("the list is damaged: " + verdict);
        result.snapshot.rows = reader.Rows();
    }

    if (!Exec("CREATE INDEX " + table + "_domain ON " + table + "(domain)"))
        return fail(m_strError);
    CStatement count = m_db.Prepare("UPDATE snapshots SET row_count = ?1 WHERE id = ?2");
    if (!count.Bind(1, result.snapshot.rows).Bind(2, id).Run())
        return fail(Explain(count.Error()));

    // A list fetched again the same day replaces its copy, so the change column keeps
    // comparing with the list before; beyond that the oldest go.
    std::vector<int64_t> drop;
    {
        CStatement st = m_db.Prepare("SELECT id, list_date, list_id FROM snapshots "
                                     "WHERE list = ?1 AND id <> ?2 ORDER BY id DESC");
        st.BindView(1, ListKey(list)).Bind(2, id);
        int kept = 1;
        while (st.Next()) {
            const int64_t other = st.Int(0);
            const std::optional<std::string> date = st.Text(1), listId = st.Text(2);
            if (!date || !listId)
                return fail(Damaged("the " + std::string(ListTitle(list)) + " list " +
                                    std::to_string(other) + " has no date or id"));
            if ((*date == meta.date && *listId == meta.listId) || kept >= keep)
                drop.push_back(other);
            else
                ++kept;
        }
        if (st.Error())
            return fail(Explain(st.Error()));
    }
    for (int64_t other : drop) {
        if (!Exec("DROP TABLE IF EXISTS " + TableOf(list, other) +
                  "; DELETE FROM snapshots WHERE id = " + std::to_string(other)))
            return fail(m_strError);
    }
    if (CStorageError e = tx.Commit())
        return fail(Explain(e));

    result.ok = true;
    for (CSnapshotInfo& s : Snapshots(list)) {
        if (s.id == id) {
            result.snapshot = std::move(s);
            break;
        }
    }
    return result;
}

CRows<CDomainFigures> CRanksStore::Lookup(const std::vector<std::string>& domains) const {
    CRows<CDomainFigures> out;
    out.resize(domains.size());
    // One read transaction: every figure from the same state of the database, even while an
    // import commits.
    const CTransaction read(m_db, CTransaction::Read);
    const CRows<CSnapshotInfo> tranco = Snapshots(EList::Tranco);
    const CRows<CSnapshotInfo> majestic = Snapshots(EList::Majestic);
    out.error = !tranco.error.empty() ? tranco.error : majestic.error;
    const auto rankQuery = [&](std::optional<CStatement>& st, EList list,
                               const std::vector<CSnapshotInfo>& held, size_t i) {
        if (held.size() <= i)
            return;
        st.emplace(m_db.Prepare(
            "SELECT rank" + std::string(list == EList::Majestic ? ", ref_subnets, ref_ips" : "") +
            " FROM " + TableOf(list, held[i].id) + " WHERE domain = ?1 ORDER BY rank LIMIT 1"));
        if (!*st && out.error.empty())
            out.error = SnapshotTableProblem(st->Error(), list, held[i].id);
    };
    std::optional<CStatement> cur, prev, maj;
    rankQuery(cur, EList::Tranco, tranco, 0);
    rankQuery(prev, EList::Tranco, tranco, 1);
    rankQuery(maj, EList::Majestic, majestic, 0);
    const auto find = [&](std::optional<CStatement>& st, const std::string& domain, auto&& take) {
        if (!st || !*st)
            return;
        if (st->BindView(1, domain).Next())
            take(*st);
        else if (st->Error() && out.error.empty())
            out.error = Explain(st->Error());
        st->Reset();
    };
    for (size_t i = 0; i < domains.size(); ++i) {
        CDomainFigures& f = out[i];
        f.trancoHasPrev = prev && *prev;
        find(cur, domains[i], [&](const CStatement& s) { f.trancoRank = s.Int(0); });
        find(prev, domains[i], [&](const CStatement& s) { f.trancoPrevRank = s.Int(0); });
        find(maj, domains[i], [&](const CStatement& s) {
            f.majesticRank = s.Int(0);
            f.refSubnets = s.Int(1);
            f.refIps = s.Int(2);
        });
    }
    if (!out.error.empty())
        m_strError = out.error;
    return out;
}
