#include "storage/database.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

namespace {

CStorageError RuleError(EStorageFault fault, std::string message, int sysErrno = 0) {
    return {fault, 0, sysErrno, std::move(message)};
}

CStorageError SqliteError(sqlite3* db) {
    if (!db)
        return {EStorageFault::Sqlite, SQLITE_NOMEM, 0, "out of memory"};
    return {EStorageFault::Sqlite, sqlite3_extended_errcode(db), sqlite3_system_errno(db),
            sqlite3_errmsg(db)};
}

// A path as an SQLite URI ("file:" with %, ?, # and bytes outside printable ASCII escaped).
std::string UriOf(const std::string& path) {
    std::string uri = "file:";
    for (char c : path) {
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

} // namespace

// ---- CStorageError ---------------------------------------------------------------------------

bool CStorageError::Busy() const {
    return (code & 0xFF) == SQLITE_BUSY || (code & 0xFF) == SQLITE_LOCKED;
}

bool CStorageError::Damaged() const {
    return (code & 0xFF) == SQLITE_NOTADB || (code & 0xFF) == SQLITE_CORRUPT;
}

bool CStorageError::Full() const {
    return (code & 0xFF) == SQLITE_FULL;
}

bool CStorageError::WriteFailure() const {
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

std::string CStorageError::Detail() const {
    if (sysErrno != 0 && WriteFailure())
        return message.empty() ? std::strerror(sysErrno) : message + ": " + std::strerror(sysErrno);
    return message;
}

// ---- CStatement ------------------------------------------------------------------------------

CStatement::CStatement(sqlite3* db, std::string_view sql) : m_db(db) {
    if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &m_p, nullptr) !=
        SQLITE_OK) {
        Failed();
        sqlite3_finalize(m_p);
        m_p = nullptr;
    }
}

CStatement::CStatement(CStatement&& other) noexcept
    : m_db(other.m_db), m_p(std::exchange(other.m_p, nullptr)), m_error(std::move(other.m_error)) {}

CStatement::~CStatement() {
    sqlite3_finalize(m_p);
}

void CStatement::Failed() {
    if (!m_error)
        m_error = SqliteError(m_db);
}

CStatement& CStatement::Bind(int i, std::string_view text) {
    if (m_p)
        sqlite3_bind_text(m_p, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    return *this;
}

CStatement& CStatement::BindView(int i, std::string_view text) {
    if (m_p)
        sqlite3_bind_text(m_p, i, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
    return *this;
}

CStatement& CStatement::Bind(int i, int64_t value) {
    if (m_p)
        sqlite3_bind_int64(m_p, i, value);
    return *this;
}

bool CStatement::Next() {
    if (!m_p || m_error)
        return false;
    const int rc = sqlite3_step(m_p);
    if (rc == SQLITE_ROW)
        return true;
    if (rc != SQLITE_DONE)
        Failed();
    return false;
}

CStatement& CStatement::BindNull(int i) {
    if (m_p)
        sqlite3_bind_null(m_p, i);
    return *this;
}

bool CStatement::Run() {
    while (Next()) {
    }
    const bool ok = !m_error && m_p;
    Reset();
    return ok;
}

void CStatement::Reset() {
    sqlite3_reset(m_p);
}

bool CStatement::IsNull(int i) const {
    return sqlite3_column_type(m_p, i) == SQLITE_NULL;
}

int64_t CStatement::Int(int i) const {
    return sqlite3_column_int64(m_p, i);
}

std::optional<std::string> CStatement::Text(int i) const {
    const auto* text = sqlite3_column_text(m_p, i);
    if (!text)
        return std::nullopt;
    return std::string(reinterpret_cast<const char*>(text),
                       static_cast<size_t>(sqlite3_column_bytes(m_p, i)));
}

// ---- CTransaction ----------------------------------------------------------------------------

CTransaction::CTransaction(const CDatabase& db, EKind kind) : m_db(db) {
    m_error = db.Exec(kind == Write ? "BEGIN IMMEDIATE" : "BEGIN");
    m_bOpen = !m_error;
}

CTransaction::~CTransaction() {
    if (m_bOpen)
        m_db.Exec("ROLLBACK");
}

CStorageError CTransaction::Commit() {
    if (!m_bOpen)
        return m_error;
    CStorageError error = m_db.Exec("COMMIT");
    if (!error)
        m_bOpen = false;
    return error;
}

// ---- CDatabase -------------------------------------------------------------------------------

CDatabase::~CDatabase() {
    Close();
}

CDatabase::CDatabase(CDatabase&& other) noexcept
    : m_db(std::exchange(other.m_db, nullptr)), m_bReadOnly(other.m_bReadOnly),
      m_nVersion(other.m_nVersion), m_busy(std::move(other.m_busy)) {}

CDatabase& CDatabase::operator=(CDatabase&& other) noexcept {
    if (this != &other) {
        Close();
        m_db = std::exchange(other.m_db, nullptr);
        m_bReadOnly = other.m_bReadOnly;
        m_nVersion = other.m_nVersion;
        m_busy = std::move(other.m_busy);
    }
    return *this;
}

void CDatabase::Close() {
    sqlite3_close_v2(m_db);
    m_db = nullptr;
}

CStorageError CDatabase::Exec(const std::string& sql) const {
    if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
        return SqliteError(m_db);
    return {};
}

CStorageError CDatabase::LastError() const {
    return SqliteError(m_db);
}

int64_t CDatabase::LastInsertId() const {
    return sqlite3_last_insert_rowid(m_db);
}

int CDatabase::UserVersion() const {
    CStatement v(m_db, "PRAGMA user_version");
    return v.Next() ? static_cast<int>(v.Int(0)) : -1;
}

// SQLite's busy handler where a stop may end the wait: another try in a moment, unless the
// caller stopped or the wait is over.
int CDatabase::WaitForLock(void* wait, int tries) {
    constexpr int kPauseMs = 10;
    const auto* w = static_cast<const SBusyWait*>(wait);
    if (w->stop->load(std::memory_order_relaxed) || tries * kPauseMs >= w->busyMs)
        return 0;
    sqlite3_sleep(kPauseMs);
    return 1;
}

CDatabase CDatabase::Connect(const std::string& uri, int flags, const COpenRules& rules,
                             CStorageError& error) {
    CDatabase db;
    if (sqlite3_open_v2(uri.c_str(), &db.m_db, flags | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        error = SqliteError(db.m_db);
        db.Close();
        return db;
    }
    sqlite3_extended_result_codes(db.m_db, 1);
    if (rules.stop) {
        db.m_busy = std::make_unique<SBusyWait>(SBusyWait{rules.stop, rules.busyMs});
        sqlite3_busy_handler(db.m_db, &WaitForLock, db.m_busy.get());
    } else {
        sqlite3_busy_timeout(db.m_db, rules.busyMs);
    }
    return db;
}

// What the file is, read without changing it. Reading the schema reads the file's header: a
// foreign or truncated file fails here at once, whatever its size.
namespace {

// The tables the first steps of a schema create ("CREATE TABLE name", any case), so an older
// file can be checked for what its own version had before anything is added to it.
std::vector<std::string> TablesMadeBy(const CSchema& schema, int steps) {
    std::vector<std::string> names;
    for (int i = 0; i < steps && i < schema.Version(); ++i) {
        std::string step(schema.steps[static_cast<size_t>(i)]);
        for (char& c : step)
            c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        const std::string_view original = schema.steps[static_cast<size_t>(i)];
        for (size_t at = step.find("CREATE TABLE "); at != std::string::npos;
             at = step.find("CREATE TABLE ", at + 1)) {
            size_t from = at + 13;
            if (step.compare(from, 14, "IF NOT EXISTS ") == 0)
                from += 14;
            size_t to = from;
            while (to < step.size() &&
                   (std::isalnum(static_cast<unsigned char>(step[to])) || step[to] == '_'))
                ++to;
            if (to > from)
                names.emplace_back(original.substr(from, to - from));
        }
    }
    return names;
}

} // namespace

CStorageError CDatabase::Check(const CSchema& schema, int& version) const {
    CStatement v(m_db, "PRAGMA user_version");
    if (!v.Next())
        return v.Error() ? v.Error() : SqliteError(m_db);
    version = static_cast<int>(v.Int(0));
    std::vector<std::string> present;
    int objects = 0;
    CStatement s(m_db, "SELECT type, name FROM sqlite_schema");
    while (s.Next()) {
        ++objects;
        if (s.Text(0) == "table")
            present.push_back(s.Text(1).value_or(std::string()));
    }
    if (s.Error())
        return s.Error();
    if (version > schema.Version())
        return RuleError(EStorageFault::Newer, "user_version " + std::to_string(version));
    if (version == 0 && objects > 0)
        return RuleError(EStorageFault::Foreign,
                         "version 0 with " + std::to_string(objects) + " schema objects");
    // Every table of the file's own version must be there, or the file is not ours.
    std::vector<std::string> expected;
    if (version == schema.Version())
        expected.assign(schema.tables.begin(), schema.tables.end());
    else if (version > 0)
        expected = TablesMadeBy(schema, version);
    for (const std::string& table : expected)
        if (std::find(present.begin(), present.end(), table) == present.end())
            return RuleError(EStorageFault::Foreign,
                             "user_version " + std::to_string(version) + " without its tables");
    return {};
}

CStorageError CDatabase::Migrate(const CSchema& schema, int version) const {
    if (version == schema.Version())
        return {};
    CTransaction tx(*this, CTransaction::Write);
    if (!tx)
        return tx.Error();
    // Another connection (two first opens at once) may have set it up meanwhile.
    if (CStorageError error = Check(schema, version))
        return error;
    for (int step = version; step < schema.Version(); ++step) {
        if (CStorageError error = Exec(std::string(schema.steps[static_cast<size_t>(step)])))
            return error;
    }
    if (CStorageError error = Exec("PRAGMA user_version=" + std::to_string(schema.Version())))
        return error;
    return tx.Commit();
}

// Switching to WAL needs the file to itself, which a second first opener may not get at once:
// it waits for the other to have done it.
CStorageError CDatabase::SetWalMode() const {
    for (int attempt = 0; attempt < 250; ++attempt) {
        if (attempt > 0) {
            if (m_busy && m_busy->stop->load())
                break;
            sqlite3_sleep(20);
        }
        CStatement st(m_db, "PRAGMA journal_mode=WAL");
        if (st.Next())
            return st.Text(0) == "wal" ? CStorageError{}
                                       : CStorageError{EStorageFault::Sqlite, SQLITE_READONLY, 0,
                                                       "WAL mode cannot be set"};
        if (!st.Error().Busy())
            return st.Error();
    }
    return SqliteError(m_db);
}

CDatabase CDatabase::Open(const std::string& path, const CSchema& schema, const COpenRules& rules,
                          CStorageError& error) {
    CDatabase db = OpenByRules(path, schema, rules, error);
    // A wait for a lock that the caller's stop ended is told as that, not as a file in use.
    if (!db && error.Busy() && rules.stop && rules.stop->load())
        error = RuleError(EStorageFault::Stopped, "stopped while waiting for another program");
    return db;
}

CDatabase CDatabase::OpenByRules(const std::string& path, const CSchema& schema,
                                 const COpenRules& rules, CStorageError& error) {
    error = {};
    struct stat st {};
    bool exists = ::lstat(path.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) {
        error = {EStorageFault::Sqlite, SQLITE_CANTOPEN, errno, std::strerror(errno)};
        return {};
    }
    if (exists && S_ISLNK(st.st_mode)) {
        if (::stat(path.c_str(), &st) != 0) {
            const int why = errno;
            char target[4096] = {};
            const ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
            error = RuleError(EStorageFault::DanglingLink, n > 0 ? target : "", why);
            return {};
        }
        if (!rules.followLinks) {
            error = RuleError(EStorageFault::NotRegular, "a symbolic link");
            return {};
        }
    }
    if (exists && !S_ISREG(st.st_mode)) {
        error = RuleError(EStorageFault::NotRegular, "not a regular file");
        return {};
    }

    const int nofollow = rules.followLinks ? 0 : SQLITE_OPEN_NOFOLLOW;
    CDatabase db =
        Connect(UriOf(path), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | nofollow, rules, error);
    if (db && sqlite3_db_readonly(db.m_db, "main") == 1) {
        error = {EStorageFault::Sqlite, SQLITE_READONLY, 0, "the file cannot be written"};
    } else if (db) {
        int version = 0;
        error = db.Check(schema, version);
        if (!error)
            error = db.Migrate(schema, version);
        if (!error)
            error = db.SetWalMode();
        if (!error) {
            db.m_nVersion = schema.Version();
            return db;
        }
    }
    if (!rules.readOnlyFallback || !exists || !error.WriteFailure())
        return {};
    db.Close();
    // A database in WAL mode needs its side files even to be read; a folder nobody may write
    // still lets it be read as a file nobody changes.
    for (const char* query : {"?mode=ro", "?mode=ro&immutable=1"}) {
        CStorageError why;
        CDatabase ro = Connect(UriOf(path) + query, SQLITE_OPEN_READONLY | nofollow, rules, why);
        int version = 0;
        if (ro && !(why = ro.Check(schema, version))) {
            const bool readable = version == schema.Version() ||
                                  (rules.oldestReadable > 0 && version >= rules.oldestReadable);
            if (readable) {
                ro.m_bReadOnly = true;
                ro.m_nVersion = version;
                error = {};
                return ro;
            }
            why = RuleError(EStorageFault::NeedsWrite, "user_version " + std::to_string(version));
        }
        if (ro && !why.WriteFailure()) {
            error = why;
            return {};
        }
    }
    return {};
}
