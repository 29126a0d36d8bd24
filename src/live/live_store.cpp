/*
 * Records each run, the queries made in it and their suggestions in SQLite, and reads them back
 * for comparison with an earlier run or to reuse a recent answer. Open prepares the connection and
 * brings the tables up to date. A run then goes through BeginRun, whose id is passed to SaveQuery
 * for each answer, and ends with FinishRun. The methods share one connection under one mutex. A
 * failure that reaches Fail closes that connection, after which the calls find a null handle and
 * return their empty result until Open succeeds again.
 */
#include "live/live_store.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace {

// RAII prepared statement.
class CStmt {
public:
    // A failed prepare leaves m_p null, so callers test Ok() before binding or stepping.
    // Finalizing null is a harmless no-op, so the destructor needs no check.
    CStmt(sqlite3* db, const char* sql) {
        if (sqlite3_prepare_v2(db, sql, -1, &m_p, nullptr) != SQLITE_OK)
            m_p = nullptr;
    }
    ~CStmt() { sqlite3_finalize(m_p); }
    CStmt(const CStmt&) = delete;
    CStmt& operator=(const CStmt&) = delete;
    bool Ok() const { return m_p != nullptr; }
    sqlite3_stmt* operator*() const { return m_p; }
    // Parameters count from 1, while result columns count from 0. SQLITE_TRANSIENT makes SQLite
    // copy the bytes, so s need not outlive the call.
    void Text(int i, const std::string& s) {
        sqlite3_bind_text(m_p, i, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
    }
    void Int(int i, int64_t v) { sqlite3_bind_int64(m_p, i, v); }
    int Step() { return sqlite3_step(m_p); }
    // NULL becomes an empty string. The text is fetched before its byte count, because the count
    // then refers to the UTF-8 form just produced; using it also keeps embedded NUL bytes.
    std::string Column(int i) const {
        const auto* t = sqlite3_column_text(m_p, i);
        return t ? std::string(reinterpret_cast<const char*>(t),
                               static_cast<size_t>(sqlite3_column_bytes(m_p, i)))
                 : std::string();
    }
    int64_t ColumnInt(int i) const { return sqlite3_column_int64(m_p, i); }

private:
    sqlite3_stmt* m_p = nullptr;
};

// Each step takes the schema from version i to i + 1.
const char* const kMigrations[] = {
    "CREATE TABLE runs("
    " id INTEGER PRIMARY KEY,"
    " seed TEXT NOT NULL,"
    " seed_key TEXT NOT NULL,"
    " settings TEXT NOT NULL,"
    " started INTEGER NOT NULL,"
    " finished INTEGER,"
    " aborted INTEGER NOT NULL DEFAULT 0);"
    "CREATE INDEX runs_by_seed ON runs(seed_key, settings, id);"
    "CREATE TABLE queries("
    " id INTEGER PRIMARY KEY,"
    " run_id INTEGER NOT NULL REFERENCES runs(id) ON DELETE CASCADE,"
    " source TEXT NOT NULL,"
    " query TEXT NOT NULL,"
    " url TEXT NOT NULL,"
    " asked INTEGER NOT NULL,"
    " status TEXT NOT NULL,"
    " from_cache INTEGER NOT NULL DEFAULT 0);"
    "CREATE INDEX queries_by_request ON queries(source, url, asked);"
    "CREATE INDEX queries_by_run ON queries(run_id);"
    "CREATE TABLE suggestions("
    " query_id INTEGER NOT NULL REFERENCES queries(id) ON DELETE CASCADE,"
    " position INTEGER NOT NULL,"
    " keyword TEXT NOT NULL,"
    " PRIMARY KEY(query_id, position));",
};
// Raising the schema version without adding a step, or the reverse, stops the build; Migrate
// indexes the array by version and relies on this.
static_assert(sizeof kMigrations / sizeof kMigrations[0] == kLiveSchemaVersion);

} // namespace

CLiveStore::~CLiveStore() {
    Close();
}

// Takes the non-recursive mutex, so it must not be called by a method that already holds it.
// Calling it twice is harmless.
void CLiveStore::Close() {
    std::lock_guard lock(m_mutex);
    if (m_db)
        sqlite3_close_v2(m_db);
    m_db = nullptr;
    m_bOpen = false;
}

// Without the lock: the window asks while a worker may be waiting on a locked file.
bool CLiveStore::IsOpen() const {
    return m_bOpen;
}

std::string CLiveStore::LastError() const {
    std::lock_guard lock(m_mutex);
    return m_strError;
}

// Called with the lock held. The SQLite message is copied before the handle is closed, since it
// belongs to the connection. The close_v2 variant matters because a caller's CStmt may still be
// alive here: the connection is then released only once its last statement is finalized. The
// constant false lets callers write "return Fail(...)".
bool CLiveStore::Fail(const std::string& what) {
    std::string detail = m_db ? sqlite3_errmsg(m_db) : "";
    m_strError = "The Live history (" + m_strPath + ") cannot be used: " + what;
    if (!detail.empty() && detail != what)
        m_strError += " (" + detail + ")";
    m_strError += ". Results are shown but not kept.";
    if (m_db)
        sqlite3_close_v2(m_db);
    m_db = nullptr;
    m_bOpen = false;
    return false;
}

bool CLiveStore::Exec(const char* sql) {
    return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool CLiveStore::Open(const std::string& path) {
    // Must come before the lock below, which Close takes itself.
    Close();
    std::lock_guard lock(m_mutex);
    m_strPath = path;
    m_strError.clear();
    struct stat st {};
    // A FIFO or a device would hang or be damaged; only a regular file (or none) is used.
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        return Fail("it is not a regular file");
    // NOFOLLOW refuses a path that is a symbolic link. A failed open usually still yields a
    // handle, which Fail uses for the message and then closes.
    const int rc = sqlite3_open_v2(path.c_str(), &m_db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE |
                                       SQLITE_OPEN_FULLMUTEX | SQLITE_OPEN_NOFOLLOW,
                                   nullptr);
    if (rc != SQLITE_OK)
        return Fail("it cannot be opened");
    // A lock held by another connection is retried for up to about two seconds before the call
    // fails. The mutex stays held meanwhile, so other threads using the store wait as well.
    sqlite3_busy_timeout(m_db, 2000);
    sqlite3_extended_result_codes(m_db, 1);
    {
        // Reading the schema reads the file's header: a foreign or truncated file fails here,
        // at once, whatever its size (a full check would scan a long history on every start).
        CStmt check(m_db, "SELECT count(*) FROM sqlite_master");
        if (!check.Ok() || check.Step() != SQLITE_ROW)
            return Fail("the file is damaged or not a database");
    }
    // Foreign keys are off by default and set per connection, so this is needed at every open for
    // ON DELETE CASCADE to work. SQLite ignores the setting inside a transaction, so it comes
    // before Migrate begins one.
    if (!Exec("PRAGMA journal_mode=WAL") || !Exec("PRAGMA foreign_keys=ON"))
        return Fail("the file is locked or damaged");
    m_bOpen = Migrate();
    return m_bOpen;
}

int CLiveStore::SchemaVersion() const {
    std::lock_guard lock(m_mutex);
    if (!m_db)
        return -1;
    CStmt v(m_db, "PRAGMA user_version");
    return v.Ok() && v.Step() == SQLITE_ROW ? static_cast<int>(v.ColumnInt(0)) : -1;
}

// Runs under the lock taken by Open. A new file reports user_version 0, so kMigrations[0] runs and
// the version becomes 1; a file already at 1 returns without writing.
bool CLiveStore::Migrate() {
    int version = 0;
    {
        CStmt v(m_db, "PRAGMA user_version");
        if (!v.Ok() || v.Step() != SQLITE_ROW)
            return Fail("the file is damaged or not a database");
        version = static_cast<int>(v.ColumnInt(0));
    }
    if (version > kLiveSchemaVersion)
        return Fail("it was made by a newer version of the program");
    if (version == kLiveSchemaVersion)
        return true;
    // IMMEDIATE takes the write lock at once, so a busy file is noticed before any table is
    // touched.
    if (!Exec("BEGIN IMMEDIATE"))
        return Fail("the file is locked");
    for (int step = version; step < kLiveSchemaVersion; ++step) {
        if (!Exec(kMigrations[step])) {
            Exec("ROLLBACK");
            return Fail("its tables cannot be set up");
        }
    }
    const std::string set = "PRAGMA user_version=" + std::to_string(kLiveSchemaVersion);
    if (!Exec(set.c_str()) || !Exec("COMMIT")) {
        Exec("ROLLBACK");
        return Fail("its tables cannot be set up");
    }
    return true;
}

int64_t CLiveStore::BeginRun(const std::string& seed, const std::string& seedKey,
                             const std::string& settings, std::time_t now) {
    std::lock_guard lock(m_mutex);
    if (!m_db)
        return 0;
    CStmt s(m_db, "INSERT INTO runs(seed, seed_key, settings, started) VALUES(?,?,?,?)");
    if (!s.Ok())
        return 0;
    s.Text(1, seed);
    s.Text(2, seedKey);
    s.Text(3, settings);
    s.Int(4, now);
    if (s.Step() != SQLITE_DONE) {
        Fail("a run cannot be written");
        return 0;
    }
    // The rowid is kept per connection; the lock still held here keeps another thread's insert
    // from replacing it.
    return sqlite3_last_insert_rowid(m_db);
}

// Run id 0, which BeginRun returns on failure, is ignored. A run that never gets here keeps a NULL
// finish time, and PreviousRun passes over it.
void CLiveStore::FinishRun(int64_t runId, std::time_t now, bool aborted) {
    std::lock_guard lock(m_mutex);
    if (!m_db || runId == 0)
        return;
    CStmt s(m_db, "UPDATE runs SET finished=?, aborted=? WHERE id=?");
    if (!s.Ok())
        return;
    s.Int(1, now);
    s.Int(2, aborted ? 1 : 0);
    s.Int(3, runId);
    if (s.Step() != SQLITE_DONE)
        Fail("a run cannot be written");
}

std::optional<CLiveStoredRun> CLiveStore::PreviousRun(const std::string& seedKey,
                                                      const std::string& settings, int64_t runId) {
    std::lock_guard lock(m_mutex);
    if (!m_db)
        return std::nullopt;
    CLiveStoredRun run;
    {
        CStmt s(m_db, "SELECT id, started FROM runs WHERE seed_key=? AND settings=? AND id<? "
                      "AND finished IS NOT NULL AND aborted=0 ORDER BY id DESC LIMIT 1");
        if (!s.Ok())
            return std::nullopt;
        s.Text(1, seedKey);
        s.Text(2, settings);
        // Id 0 means there is no current run to exclude, so the largest id is used as the bound
        // and nearly every stored run qualifies.
        s.Int(3, runId == 0 ? INT64_MAX : runId);
        if (s.Step() != SQLITE_ROW)
            return std::nullopt;
        run.id = s.ColumnInt(0);
        run.started = static_cast<std::time_t>(s.ColumnInt(1));
    }
    // Ordering by query id gives the order in which answers were saved, then the position within
    // each answer. A keyword suggested by two queries appears twice.
    CStmt k(m_db, "SELECT s.keyword FROM suggestions s JOIN queries q ON q.id=s.query_id "
                  "WHERE q.run_id=? ORDER BY q.id, s.position");
    if (!k.Ok())
        return std::nullopt;
    k.Int(1, run.id);
    while (k.Step() == SQLITE_ROW)
        run.keywords.push_back(k.Column(0));
    return run;
}

// The list is emptied even when nothing is found, while asked is written only on a match. A good
// answer without suggestions returns true with an empty list, so the result, not the list, tells a
// hit from a miss.
bool CLiveStore::FreshAnswer(const std::string& source, const std::string& url,
                             std::time_t notBefore, std::vector<std::string>& suggestions,
                             std::time_t* asked) {
    std::lock_guard lock(m_mutex);
    suggestions.clear();
    if (!m_db)
        return false;
    int64_t id = 0;
    {
        // With notBefore 1000 and rows asked at 900, 1000 and 1200, the one from 1200 is taken;
        // with only 900 there is no match. Rows saved with from_cache set match too, judged by the
        // asked time stored with them.
        CStmt s(m_db, "SELECT id, asked FROM queries WHERE source=? AND url=? AND status='ok' "
                      "AND asked>=? ORDER BY asked DESC, id DESC LIMIT 1");
        if (!s.Ok())
            return false;
        s.Text(1, source);
        s.Text(2, url);
        s.Int(3, notBefore);
        if (s.Step() != SQLITE_ROW)
            return false;
        id = s.ColumnInt(0);
        if (asked)
            *asked = static_cast<std::time_t>(s.ColumnInt(1));
    }
    CStmt k(m_db, "SELECT keyword FROM suggestions WHERE query_id=? ORDER BY position");
    if (!k.Ok())
        return false;
    k.Int(1, id);
    while (k.Step() == SQLITE_ROW)
        suggestions.push_back(k.Column(0));
    return true;
}

// The query and its suggestions go in as one transaction, so FreshAnswer cannot find a query with
// half its list. A failed write also closes the store, and later saves then return false.
bool CLiveStore::SaveQuery(int64_t runId, const std::string& source, const std::string& query,
                           const std::string& url, std::time_t asked, const std::string& status,
                           bool fromCache, const std::vector<std::string>& suggestions) {
    std::lock_guard lock(m_mutex);
    if (!m_db || runId == 0)
        return false;
    if (!Exec("BEGIN IMMEDIATE"))
        return Fail("the file is locked");
    CStmt q(m_db, "INSERT INTO queries(run_id, source, query, url, asked, status, from_cache) "
                  "VALUES(?,?,?,?,?,?,?)");
    bool ok = q.Ok();
    if (ok) {
        q.Int(1, runId);
        q.Text(2, source);
        q.Text(3, query);
        q.Text(4, url);
        q.Int(5, asked);
        q.Text(6, status);
        q.Int(7, fromCache ? 1 : 0);
        ok = q.Step() == SQLITE_DONE;
    }
    // Read before the suggestion inserts, which would change it. It is meaningful only if the
    // query insert succeeded; otherwise ok is false and the loop below does not run.
    const int64_t queryId = sqlite3_last_insert_rowid(m_db);
    CStmt s(m_db, "INSERT INTO suggestions(query_id, position, keyword) VALUES(?,?,?)");
    ok = ok && s.Ok();
    for (size_t i = 0; ok && i < suggestions.size(); ++i) {
        // A statement that has been stepped must be reset before it can be bound again; on the
        // first pass this does nothing.
        sqlite3_reset(*s);
        s.Int(1, queryId);
        // Positions start at 1, so the list "a", "b" is stored as 1 and 2.
        s.Int(2, static_cast<int64_t>(i + 1));
        s.Text(3, suggestions[i]);
        ok = s.Step() == SQLITE_DONE;
    }
    // A failed COMMIT can leave the transaction open, so it is rolled back just like a failed
    // insert.
    if (!ok || !Exec("COMMIT")) {
        Exec("ROLLBACK");
        return Fail("an answer cannot be written");
    }
    return true;
}
