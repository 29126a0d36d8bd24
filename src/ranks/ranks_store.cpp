/*
 * Keeps dated top-site lists in SQLite and answers rank queries from them. Open hands out a store
 * after Migrate has checked or made the schema, so the other methods can count on the snapshots
 * table. Import adds a row there, and that row's id names the table with the list's names and
 * ranks; Snapshots reads the rows back newest first, and Lookup builds its queries from those ids.
 * Errors pass through Explain into phrases for the user. The two date helpers at the end stand
 * apart from the database.
 */
#include "ranks/ranks_store.h"

#include <sqlite3.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sys/stat.h>

namespace {

// One mebibyte per read. Import also looks at its stop flag and reports progress once per piece,
// so a larger value makes both coarser.
constexpr size_t kReadPiece = size_t(1) << 20;
// The page cache of an import: big enough to sort a million names for the index in memory.
constexpr int kImportCacheKiB = 64 * 1024;
// A four-column list binds 64 * 4 = 256 parameters in one statement, which must stay under
// SQLite's limit on bound parameters.
constexpr int kBatch = 64;

// An SQLite statement that finalises itself.
class CStatement {
public:
    // A failed prepare leaves the object empty instead of throwing. The caller tests it and takes
    // the reason from the connection before making another SQLite call on it.
    CStatement(sqlite3* db, const std::string& sql) {
        if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &m_stmt, nullptr) !=
            SQLITE_OK)
            m_stmt = nullptr;
    }
    ~CStatement() { sqlite3_finalize(m_stmt); }
    CStatement(const CStatement&) = delete;
    CStatement& operator=(const CStatement&) = delete;
    explicit operator bool() const { return m_stmt != nullptr; }
    sqlite3_stmt* get() const { return m_stmt; }

private:
    sqlite3_stmt* m_stmt = nullptr;
};

// Table names cannot be bound as parameters, so they are joined into the SQL text. That works
// unquoted because the name is a fixed list key, an underscore and an integer, such as the key
// followed by "_7" for snapshot 7.
std::string TableOf(EList list, int64_t id) {
    return std::string(ListKey(list)) + "_" + std::to_string(id);
}

// A path as an SQLite URI ("file:" with %, ? and # escaped).
std::string UriOf(const std::string& path) {
    std::string uri = "file:";
    for (char c : path) {
        // Unsigned, because a negative char shifted right would index before the start of hex. The
        // two bytes C3 A9 of an accented letter become "%C3%A9", and "#" (0x23) becomes "%23".
        const auto u = static_cast<unsigned char>(c);
        if (c == '%' || c == '?' || c == '#' || u < 0x20 || u >= 0x80) {
            static const char hex[] = "0123456789ABCDEF";
            uri += '%';
            uri += hex[u >> 4];
            uri += hex[u & 15];
        } else {
            uri += c;
        }
    }
    return uri;
}

// The user's words for an SQLite failure.
std::string Explain(int code, const char* message) {
    // The low byte of an extended code is its primary code: 1544 (SQLITE_READONLY_DIRECTORY) &
    // 0xFF is 8, SQLITE_READONLY. One case thus covers the whole family.
    switch (code & 0xFF) {
    case SQLITE_FULL:
        return "the disk is full";
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_CANTOPEN:
        return "the data folder cannot be written (" + std::string(message) + ")";
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        return std::string(kRanksDatabaseName) + " is damaged (" + message +
               "); remove it to fetch the lists anew";
    case SQLITE_IOERR:
        return "the database could not be written to the disk (is it full?): " +
               std::string(message);
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return std::string(kRanksDatabaseName) + " is in use by another program";
    default:
        return message;
    }
}

// Open uses this to decide whether opening for reading is worth a try. A full, busy or damaged
// database is not among the codes.
bool IsWriteFailure(int code) {
    switch (code & 0xFF) {
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_CANTOPEN:
    case SQLITE_IOERR:
        return true;
    default:
        return false;
    }
}

// WAL mode (WAL, with commits that wait for the disk only at checkpoints). Switching needs the
// file to itself, which a second first opener may not get at once: it waits for the other to
// have done it.
int SetWalMode(sqlite3* db) {
    int rc = SQLITE_BUSY;
    // At most 249 pauses of 20 ms, just under five seconds. The statement is finalised at the end
    // of each round, so it is not left open during the pause.
    for (int attempt = 0; attempt < 250 && (rc & 0xFF) == SQLITE_BUSY; ++attempt) {
        if (attempt > 0)
            sqlite3_sleep(20);
        CStatement st(db, "PRAGMA journal_mode=WAL");
        if (!st)
            return sqlite3_extended_errcode(db);
        rc = sqlite3_step(st.get());
        if (rc == SQLITE_ROW) {
            const auto* mode = reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 0));
            rc = mode && std::strcmp(mode, "wal") == 0 ? SQLITE_OK : SQLITE_READONLY;
        }
    }
    if (rc != SQLITE_OK)
        return rc;
    // The WAL mode stays with the file, but this setting belongs to the connection and has to be
    // made at each opening.
    return sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
}

// SQLite calls this while a statement runs; a nonzero answer interrupts the statement. A null flag
// means the import cannot be stopped.
int StopHandler(void* flag) {
    const auto* stop = static_cast<const std::atomic<bool>*>(flag);
    return stop && stop->load(std::memory_order_relaxed) ? 1 : 0;
}

// The user_version set here must equal kRanksSchemaVersion, because Migrate takes that number as
// proof that the schema is complete. Ids grow with each import, as a new one is taken above the
// largest held, so ordering by id is ordering by import. The index serves the search by list in
// that order.
const char* const kSchema = R"(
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
PRAGMA user_version = 1;
)";

} // namespace

CRanksStore::CRanksStore(sqlite3* db, bool readOnly) : m_db(db), m_bReadOnly(readOnly) {}

CRanksStore::~CRanksStore() {
    // The _v2 form accepts a null handle and tolerates statements not yet finalised.
    sqlite3_close_v2(m_db);
}

// Describes the connection's latest failure, so it has to be called before another SQLite call
// replaces that state.
std::string CRanksStore::DbError() const {
    return Explain(sqlite3_extended_errcode(m_db), sqlite3_errmsg(m_db));
}

// Runs one or more statements and stops at the first that fails. The reason is left in m_strError,
// where callers pick it up.
bool CRanksStore::Exec(const char* sql) {
    char* msg = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &msg) != SQLITE_OK) {
        m_strError = DbError();
        sqlite3_free(msg);
        return false;
    }
    return true;
}

// Brings a database to the current schema or refuses it. The version is read once without a lock,
// which is enough for a finished database, and again under the write lock before anything is
// created.
bool CRanksStore::Migrate(std::string& error) {
    const auto readInt = [&](const char* sql, int64_t& out) {
        CStatement st(m_db, sql);
        if (!st || sqlite3_step(st.get()) != SQLITE_ROW) {
            error = DbError();
            return false;
        }
        out = sqlite3_column_int64(st.get(), 0);
        return true;
    };
    const auto check = [&](int64_t version, bool& done) {
        // With schema version 1, a new file's 0 gives done = false and goes on to creation, 1
        // gives done = true, and 2 is refused so that a newer layout is not touched.
        done = version == kRanksSchemaVersion;
        if (version > kRanksSchemaVersion) {
            error =
                std::string(kRanksDatabaseName) + " was written by a newer version of the program";
            return false;
        }
        return true;
    };
    int64_t version = 0;
    bool done = false;
    if (!readInt("PRAGMA user_version", version) || !check(version, done))
        return false;
    if (done)
        return true;
    if (m_bReadOnly) {
        error = "no lists are held and the data folder cannot be written";
        return false;
    }
    // Another connection (the page and an update open at once) may make the schema first.
    if (!Exec("BEGIN IMMEDIATE")) {
        error = m_strError;
        return false;
    }
    const auto rollback = [&] {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        return false;
    };
    int64_t objects = 0;
    // The wait for the write lock may have let another connection finish the schema, so the first
    // answer no longer counts.
    if (!readInt("PRAGMA user_version", version) || !check(version, done))
        return rollback();
    // Nothing was written here; the commit just gives the write lock back.
    if (done)
        return Exec("COMMIT") || rollback();
    if (!readInt("SELECT count(*) FROM sqlite_schema", objects))
        return rollback();
    // Version 0 is also what a foreign SQLite file usually reports. Existing objects tell it from
    // a new, empty file, and nothing is added to it.
    if (objects != 0) {
        error = std::string(kRanksDatabaseName) + " is not a database of top-site lists";
        return rollback();
    }
    // Tables and version number are committed together, so a failure between them cannot leave a
    // half-made schema marked as done. The error text is copied before the rollback.
    if (!Exec(kSchema) || !Exec("COMMIT")) {
        error = m_strError;
        return rollback();
    }
    return true;
}

std::unique_ptr<CRanksStore> CRanksStore::Open(const std::string& path, std::string& error) {
    // Zeroed, so that st_mode stays 0 when no file is found; exists below relies on it. This has
    // to be settled before SQLite opens the path, since that may create the file.
    struct stat st {};
    if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        error = path + " is not a regular file";
        return nullptr;
    }
    const bool exists = st.st_mode != 0;
    // Writable first; on any sign that it cannot be written, read only.
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(UriOf(path).c_str(), &db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI |
                                 SQLITE_OPEN_NOMUTEX,
                             nullptr);
    std::string firstError;
    // SQLite can report success for a write-protected file and open it for reading only, so the
    // result code alone does not show that writing is possible.
    if (rc == SQLITE_OK && !sqlite3_db_readonly(db, "main")) {
        sqlite3_busy_timeout(db, 5000);
        // The store owns the connection from here on. Leaving this block without returning it
        // closes the connection before the read-only attempts begin.
        std::unique_ptr<CRanksStore> store(new CRanksStore(db, false));
        rc = SetWalMode(db);
        if (rc == SQLITE_OK && store->Migrate(firstError))
            return store;
        rc = sqlite3_extended_errcode(db);
        if (firstError.empty())
            firstError = store->DbError();
        // Other failures, such as a damaged file or a newer schema, would not be cured by opening
        // for reading, so they end here with their own message.
        if (!IsWriteFailure(rc))
            return error = firstError, nullptr;
    } else {
        firstError = !db               ? std::string("out of memory")
                     : rc == SQLITE_OK ? std::string(kRanksDatabaseName) + " cannot be written"
                                       : Explain(sqlite3_extended_errcode(db), sqlite3_errmsg(db));
        // A failed open usually still yields a handle that has to be closed, and a null one is
        // accepted.
        sqlite3_close_v2(db);
    }
    if (!exists) {
        error = "cannot create " + path + ": " + firstError;
        return nullptr;
    }
    // A database in WAL mode needs its side files even to be read; a folder nobody may write
    // still lets it be read as a file nobody changes.
    for (const char* query : {"?mode=ro", "?mode=ro&immutable=1"}) {
        db = nullptr;
        rc = sqlite3_open_v2((UriOf(path) + query).c_str(), &db,
                             SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc != SQLITE_OK) {
            sqlite3_close_v2(db);
            continue;
        }
        sqlite3_busy_timeout(db, 5000);
        std::unique_ptr<CRanksStore> store(new CRanksStore(db, true));
        std::string why;
        // On a read-only store this just checks the version; an unfinished schema is reported
        // instead of being created.
        if (store->Migrate(why))
            return store;
        // A code of the write family, such as being unable to open the side files, moves on to the
        // next query string. Another kind of failure is final.
        if (!IsWriteFailure(sqlite3_extended_errcode(db))) {
            error = why;
            return nullptr;
        }
    }
    // Neither way of reading worked, so the reason from the writable attempt is the one reported.
    error = firstError;
    return nullptr;
}

std::vector<CSnapshotInfo> CRanksStore::Snapshots(EList list) const {
    std::vector<CSnapshotInfo> out;
    CStatement st(m_db, "SELECT id, list_date, list_id, imported_at, row_count, source_bytes "
                        "FROM snapshots WHERE list = ?1 ORDER BY id DESC");
    if (!st) {
        m_strError = DbError();
        return out;
    }
    sqlite3_bind_text(st.get(), 1, ListKey(list), -1, SQLITE_STATIC);
    while (sqlite3_step(st.get()) == SQLITE_ROW) {
        CSnapshotInfo s;
        s.id = sqlite3_column_int64(st.get(), 0);
        s.list = list;
        // The text columns are declared NOT NULL in the schema, so the pointers go straight into
        // strings. They are copied before the next step invalidates them.
        s.date = reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 1));
        s.listId = reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 2));
        s.importedAt = reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 3));
        s.rows = sqlite3_column_int64(st.get(), 4);
        s.sourceBytes = sqlite3_column_int64(st.get(), 5);
        out.push_back(std::move(s));
    }
    return out;
}

// Runs in one write transaction: insert the snapshot row, create its table, stream the source
// through the reader into batches, judge the list, build the index, record the row count, drop
// surplus snapshots, commit. Each early return after the transaction begins goes through fail,
// which undoes the work. The source is read while the write lock is held.
CImportResult CRanksStore::Import(EList list, const CSnapshotMeta& meta, const CByteSource& source,
                                  int keep, const std::atomic<bool>* stop,
                                  const std::function<void(int64_t)>& onRows) {
    CImportResult result;
    if (m_bReadOnly) {
        result.error = "the data folder cannot be written, so the lists held stay as they are";
        return result;
    }
    // The new snapshot counts towards keep, so the smallest meaningful number is 1.
    keep = std::max(keep, 1);
    // Room to build the index in memory, with a helper thread for its sort.
    sqlite3_exec(
        m_db,
        ("PRAGMA cache_size=-" + std::to_string(kImportCacheKiB) + "; PRAGMA threads=2").c_str(),
        nullptr, nullptr, nullptr);
    // Asks the stop flag about every 1000 virtual machine instructions. This lets a stop reach
    // into long statements such as the index build, where the check in the read loop does not run.
    sqlite3_progress_handler(m_db, 1000, &StopHandler,
                             const_cast<void*>(static_cast<const void*>(stop)));
    // Removes the handler on each way out. Otherwise later statements on this store would still
    // consult the caller's flag, which may be gone by then.
    struct CHandlerOff {
        sqlite3* db;
        ~CHandlerOff() { sqlite3_progress_handler(db, 0, nullptr, nullptr); }
    } handlerOff{m_db};

    // The reason arrives by value, so its text is taken before ROLLBACK overwrites the
    // connection's error. A set stop flag wins over the reason given, since an interrupted
    // statement also looks like a failure.
    auto fail = [&](std::string why) {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        result.stopped = stop && stop->load();
        result.error = result.stopped ? "cancelled" : std::move(why);
        return result;
    };
    // Takes the write lock at once, so a competing writer shows up here, after the busy timeout,
    // and not in the middle of the load.
    if (!Exec("BEGIN IMMEDIATE"))
        return fail(m_strError);

    int64_t id = 0;
    {
        CStatement st(m_db, "INSERT INTO snapshots(list, list_date, list_id, imported_at, "
                            "row_count, source_bytes) "
                            "VALUES (?1, ?2, ?3, strftime('%Y-%m-%d %H:%M:%S','now'), 0, ?4)");
        if (!st)
            return fail(DbError());
        sqlite3_bind_text(st.get(), 1, ListKey(list), -1, SQLITE_STATIC);
        sqlite3_bind_text(st.get(), 2, meta.date.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st.get(), 3, meta.listId.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(st.get(), 4, meta.sourceBytes);
        if (sqlite3_step(st.get()) != SQLITE_DONE)
            return fail(DbError());
        // Read straight after the insert, because the list rows inserted later change this value.
        id = sqlite3_last_insert_rowid(m_db);
    }
    const std::string table = TableOf(list, id);
    // The inserts name no columns, so the order here must match the order in which flush binds its
    // values.
    const std::string create =
        list == EList::Tranco
            ? "CREATE TABLE " + table + "(rank INTEGER NOT NULL, domain TEXT NOT NULL)"
            : "CREATE TABLE " + table +
                  "(rank INTEGER NOT NULL, domain TEXT NOT NULL, ref_subnets INTEGER NOT NULL, "
                  "ref_ips INTEGER NOT NULL)";
    if (!Exec(create.c_str()))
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
        CStatement batch(m_db, insertSql(kBatch));
        // Handles what does not fill a batch: 1030 rows make 16 batches of 64 (1024 rows) and 6
        // single inserts.
        CStatement single(m_db, insertSql(1));
        if (!batch || !single)
            return fail(DbError());
        std::string insertError;
        std::vector<CListRow> pending;
        // One slot per pending row. The vector is not resized, so the names stay put while the
        // rows in pending and the SQLITE_STATIC bindings point at them; the slots are reused after
        // each flush.
        std::vector<std::string> names(kBatch);
        pending.reserve(kBatch);
        const auto flush = [&](sqlite3_stmt* st, size_t from, size_t count) {
            // Parameters count from 1 and run on across rows: with four columns the second row
            // starts at 5. The caller must pass a statement made for exactly count rows, so that
            // each parameter is bound anew.
            int p = 1;
            for (size_t r = from; r < from + count; ++r) {
                const CListRow& row = pending[r];
                sqlite3_bind_int64(st, p++, row.rank);
                sqlite3_bind_text(st, p++, row.domain.data(), static_cast<int>(row.domain.size()),
                                  SQLITE_STATIC);
                if (cols == 4) {
                    sqlite3_bind_int64(st, p++, row.refSubnets);
                    sqlite3_bind_int64(st, p++, row.refIps);
                }
            }
            // The reader's callback has no way to return a failure, so the first one is kept here
            // and the read loop looks at it after each piece. It is taken before the reset.
            if (sqlite3_step(st) != SQLITE_DONE && insertError.empty())
                insertError = DbError();
            sqlite3_reset(st);
        };
        CListReader reader(list, [&](const CListRow& row) {
            // The reader's view lasts for this call only: keep the name.
            std::string& name = names[pending.size()];
            name.assign(row.domain);
            CListRow kept = row;
            kept.domain = name;
            pending.push_back(kept);
            if (pending.size() == static_cast<size_t>(kBatch)) {
                flush(batch.get(), 0, pending.size());
                pending.clear();
            }
        });
        const auto flushRest = [&] {
            for (size_t r = 0; r < pending.size(); ++r)
                flush(single.get(), r, 1);
            pending.clear();
        };
        std::string buf(kReadPiece, '\0');
        while (true) {
            if (stop && stop->load())
                return fail("cancelled");
            std::string readError;
            const int64_t got = source(buf.data(), buf.size(), readError);
            // A negative count is a failure and zero is the end, so a source must not return 0
            // merely because it has nothing ready yet.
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
        // Finish comes before flushRest so that a row it may still hand over is stored too. Insert
        // errors are checked again because both can run inserts after the loop's last check.
        reader.Finish();
        flushRest();
        if (!insertError.empty())
            return fail(insertError);
        // An empty verdict accepts the list. The check comes before old snapshots are dropped, and
        // a refusal rolls back the rows already inserted.
        const std::string verdict = reader.Verdict(kMinListRows);
        if (!verdict.empty())
            return fail("the list is damaged: " + verdict);
        result.snapshot.rows = reader.Rows();
    }

    // Lookup searches by domain, and this index spares it a scan of the whole table. The insert
    // statements went out of scope above, so they are finalised before the table is changed.
    const std::string index = "CREATE INDEX " + table + "_domain ON " + table + "(domain)";
    if (!Exec(index.c_str()))
        return fail(m_strError);
    {
        CStatement st(m_db, "UPDATE snapshots SET row_count = ?1 WHERE id = ?2");
        sqlite3_bind_int64(st.get(), 1, result.snapshot.rows);
        sqlite3_bind_int64(st.get(), 2, id);
        if (!st || sqlite3_step(st.get()) != SQLITE_DONE)
            return fail(DbError());
    }

    // A list fetched again the same day replaces its copy, so the change column keeps
    // comparing with the list before; beyond that the oldest go.
    std::vector<int64_t> drop;
    {
        CStatement st(m_db, "SELECT id, list_date, list_id FROM snapshots "
                            "WHERE list = ?1 AND id <> ?2 ORDER BY id DESC");
        if (!st)
            return fail(DbError());
        sqlite3_bind_text(st.get(), 1, ListKey(list), -1, SQLITE_STATIC);
        sqlite3_bind_int64(st.get(), 2, id);
        // Starts at 1 for the new snapshot. With keep = 2 and older snapshots A (same date and
        // list id), B and C, newest first, A is dropped, B raises kept to 2, and C is dropped.
        int kept = 1;
        while (sqlite3_step(st.get()) == SQLITE_ROW) {
            const int64_t other = sqlite3_column_int64(st.get(), 0);
            const std::string date =
                reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 1));
            const std::string listId =
                reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 2));
            const bool same = date == meta.date && listId == meta.listId;
            if (same || kept >= keep)
                drop.push_back(other);
            else
                ++kept;
        }
    }
    // The ids were collected first because SQLite refuses to drop a table while a query on the
    // connection is still being stepped.
    for (int64_t other : drop) {
        const std::string sql = "DROP TABLE IF EXISTS " + TableOf(list, other) +
                                "; DELETE FROM snapshots WHERE id = " + std::to_string(other);
        if (!Exec(sql.c_str()))
            return fail(m_strError);
    }
    // Other connections see the new snapshot and the loss of the old ones together, from this
    // point on.
    if (!Exec("COMMIT"))
        return fail(m_strError);

    result.ok = true;
    // Read back from the database because the import time was computed there by SQLite.
    for (CSnapshotInfo& s : Snapshots(list)) {
        if (s.id == id) {
            result.snapshot = std::move(s);
            break;
        }
    }
    return result;
}

// Prepares at most three queries, for the newest and previous Tranco snapshots and the newest
// Majestic one, and reuses them for each name. A name that is not found keeps its empty ranks.
std::vector<CDomainFigures> CRanksStore::Lookup(const std::vector<std::string>& domains) const {
    std::vector<CDomainFigures> out(domains.size());
    // One read transaction: every figure from the same state of the database, even while an
    // import commits.
    sqlite3_exec(m_db, "BEGIN", nullptr, nullptr, nullptr);
    const std::vector<CSnapshotInfo> tranco = Snapshots(EList::Tranco);
    const std::vector<CSnapshotInfo> majestic = Snapshots(EList::Majestic);
    std::unique_ptr<CStatement> cur, prev, maj;
    // A name listed twice gets its best rank, as the lowest number sorts first.
    const auto rankQuery = [](EList list, int64_t id) {
        return "SELECT rank" +
               std::string(list == EList::Majestic ? ", ref_subnets, ref_ips" : "") + " FROM " +
               TableOf(list, id) + " WHERE domain = ?1 ORDER BY rank LIMIT 1";
    };
    if (!tranco.empty())
        cur = std::make_unique<CStatement>(m_db, rankQuery(EList::Tranco, tranco[0].id));
    if (tranco.size() > 1)
        prev = std::make_unique<CStatement>(m_db, rankQuery(EList::Tranco, tranco[1].id));
    if (!majestic.empty())
        maj = std::make_unique<CStatement>(m_db, rankQuery(EList::Majestic, majestic[0].id));
    // A list that is not held has no statement and is skipped. The reset after each search is
    // required before the statement can take the next name.
    const auto find = [](const std::unique_ptr<CStatement>& st, const std::string& domain,
                         auto&& take) {
        if (!st || !*st)
            return;
        sqlite3_stmt* s = st->get();
        sqlite3_bind_text(s, 1, domain.data(), static_cast<int>(domain.size()), SQLITE_STATIC);
        if (sqlite3_step(s) == SQLITE_ROW)
            take(s);
        sqlite3_reset(s);
    };
    for (size_t i = 0; i < domains.size(); ++i) {
        CDomainFigures& f = out[i];
        // Separates "no earlier list to compare with" from "not in the earlier list", which would
        // both show as an empty previous rank.
        f.trancoHasPrev = prev && *prev;
        find(cur, domains[i], [&](sqlite3_stmt* s) { f.trancoRank = sqlite3_column_int64(s, 0); });
        find(prev, domains[i],
             [&](sqlite3_stmt* s) { f.trancoPrevRank = sqlite3_column_int64(s, 0); });
        find(maj, domains[i], [&](sqlite3_stmt* s) {
            f.majesticRank = sqlite3_column_int64(s, 0);
            f.refSubnets = sqlite3_column_int64(s, 1);
            f.refIps = sqlite3_column_int64(s, 2);
        });
    }
    cur.reset();
    prev.reset();
    maj.reset();
    sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
    return out;
}

// Splits at spaces, commas and hyphens and sorts the pieces by form, so several date layouts work.
// "Sunday, 06-Nov-94 08:49:37 GMT" gives day 6, month 11 and year 1994, hence "1994-11-06"; "Sun
// Nov 6 08:49:37 1994" gives the same.
std::string DateOfHttpDate(const std::string& httpDate) {
    static const char* const months[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                         "jul", "aug", "sep", "oct", "nov", "dec"};
    int day = 0, month = 0, year = 0;
    size_t i = 0;
    const std::string& s = httpDate;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == ' ' || s[i] == ',' || s[i] == '-'))
            ++i;
        size_t j = i;
        while (j < s.size() && s[j] != ' ' && s[j] != ',' && s[j] != '-')
            ++j;
        const std::string tok = s.substr(i, j - i);
        i = j;
        // Trailing separators leave an empty piece, and a colon marks the time of day, which is
        // not needed.
        if (tok.empty() || tok.find(':') != std::string::npos)
            continue;
        if (std::isdigit(static_cast<unsigned char>(tok[0]))) {
            bool digits = true;
            for (char c : tok)
                digits = digits && std::isdigit(static_cast<unsigned char>(c));
            // Refuses mixed pieces such as "18th", and the limit of four digits keeps std::stoi
            // within range.
            if (!digits || tok.size() > 4)
                return {};
            const int v = std::stoi(tok);
            // The first one- or two-digit number from 1 to 31 is the day. A later two-digit number
            // is a year once day and month are known: 69 becomes 2069 and 70 becomes 1970.
            if (tok.size() <= 2 && day == 0 && v >= 1 && v <= 31)
                day = v;
            else if (tok.size() == 4 || (tok.size() == 2 && day != 0 && month != 0))
                year = tok.size() == 2 ? (v < 70 ? 2000 + v : 1900 + v) : v;
            continue;
        }
        // Weekday names get here too, but their first three letters match no month. Once a month
        // is found, later words such as "GMT" are passed over.
        if (tok.size() >= 3 && month == 0) {
            std::string low;
            for (char c : tok.substr(0, 3))
                low += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            for (int m = 0; m < 12; ++m)
                if (low == months[m])
                    month = m + 1;
        }
    }
    if (day == 0 || month == 0 || year < 1970 || year > 9999)
        return {};
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", year, month, day);
    return buf;
}

std::string TodayUtc() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    // The _r form fills the caller's own struct, so a page and a worker thread can call this at
    // the same time.
    gmtime_r(&now, &tm);
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
    return buf;
}
