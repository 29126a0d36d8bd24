#pragma once
// The one small SQLite helper of the stores: an error value, a statement, a transaction, and
// CDatabase::Open, which applies the open rules and the schema's migrations. Plain C++, no Qt.
//
// Open rules, all looked at before anything in the file is changed:
//  - a FIFO, a folder or a device is refused without being opened (it could block); so is a
//    symbolic link to nothing (following it would make a file elsewhere);
//  - a file that is not a database or is damaged, or is locked beyond the busy wait, is refused;
//  - a higher user_version than the schema knows is refused (a newer program's file);
//  - version 0 without any schema object (no file yet, or an empty one) becomes a new database;
//  - version 0 with objects, or the schema's version without its tables, is another program's
//    database and is refused;
//  - a file that cannot be written is, when the rules allow, opened for reading only (as an
//    unchanging file when its side files cannot be made either), and nothing is migrated: an
//    older version is then read as it is only if the store says it can read that version.
// Only then are the missing migration steps applied (all in one transaction) and the file
// switched to WAL. A refused file is left byte for byte as it was, with no side file made.
//
// One CDatabase (and its statements) is used by one thread at a time.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

enum class EStorageFault {
    None,
    Sqlite,       // SQLite failed: code, message and errno say how
    NotRegular,   // a FIFO, a folder, a device (or a link, when links are not followed)
    DanglingLink, // a symbolic link to a file that does not exist
    Newer,        // a higher version than this program knows
    Foreign,      // another program's database
    NeedsWrite,   // it must be set up or migrated, and cannot be written
    Stopped,      // the caller's stop ended a wait for another connection's lock
};

// A failure as a value; each store turns it into its one line for the user.
struct CStorageError {
    EStorageFault fault = EStorageFault::None;
    int code = 0;        // SQLite's extended result code (0 when the failure is not SQLite's)
    int sysErrno = 0;    // the system's errno, where it says more
    std::string message; // SQLite's message, or what the rule found

    explicit operator bool() const { return fault != EStorageFault::None; }
    bool Busy() const;         // locked by another connection
    bool Damaged() const;      // not a database, or damaged
    bool Full() const;         // the disk is full
    bool WriteFailure() const; // read-only, no permission, cannot be opened, I/O failure
    // The message, with the system's reason where the failure was the system's.
    std::string Detail() const;
};

// A read that may find nothing: a value, nothing there, or a failure with the user's line.
template <class T> class CFound {
public:
    CFound() = default;
    CFound(T value) : m_value(std::move(value)) {}
    static CFound Failure(std::string error) {
        CFound f;
        f.m_strError = std::move(error);
        return f;
    }
    explicit operator bool() const { return m_value.has_value(); }
    bool Failed() const { return !m_strError.empty(); }
    const std::string& Error() const { return m_strError; }
    T& operator*() { return *m_value; }
    const T& operator*() const { return *m_value; }
    T* operator->() { return &*m_value; }
    const T* operator->() const { return &*m_value; }

private:
    std::optional<T> m_value;
    std::string m_strError;
};

// Rows read, and the user's line when some could not be (those are left out).
template <class T> struct CRows : std::vector<T> { std::string error; };

class CStatement {
public:
    CStatement(sqlite3* db, std::string_view sql); // Error() says why when it cannot be prepared
    ~CStatement();
    CStatement(CStatement&& other) noexcept;
    CStatement& operator=(CStatement&&) = delete;
    CStatement(const CStatement&) = delete;
    CStatement& operator=(const CStatement&) = delete;

    // Prepared, and no step has failed.
    explicit operator bool() const { return m_p && !m_error; }
    const CStorageError& Error() const { return m_error; }

    CStatement& Bind(int i, std::string_view text);     // copied
    CStatement& BindView(int i, std::string_view text); // must stay until the next Reset()
    CStatement& Bind(int i, int64_t value);
    CStatement& BindNull(int i); // values stay bound across Run(): a missing one needs this
    // True at a row; false at the end or on a failure (then Error() says why).
    bool Next();
    // Runs it to the end and resets it for new values; false with Error() on a failure.
    bool Run();
    void Reset();

    bool IsNull(int i) const;
    int64_t Int(int i) const;
    // A text column; nullopt when it is NULL, never read through a null pointer.
    std::optional<std::string> Text(int i) const;

private:
    void Failed();

    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_p = nullptr;
    CStorageError m_error;
};

// What a file of ours holds: steps[i] takes it from version i to version i + 1, so a new
// version is one more entry.
struct CSchema {
    std::vector<std::string_view> steps;
    std::vector<std::string_view> tables; // the tables every file of the newest version has
    int Version() const { return static_cast<int>(steps.size()); }
};

struct COpenRules {
    bool readOnlyFallback = false; // open for reading when it cannot be written
    bool followLinks = true;
    int busyMs = 2000; // how long to wait for another connection's lock
    // When set, ends every wait of the connection for a lock at once (the open fails as
    // Stopped); it must outlive the database.
    const std::atomic<bool>* stop = nullptr;
    // Read-only, a file of this version or newer is read unmigrated (0: the schema's only);
    // the store then asks Version() what it holds.
    int oldestReadable = 0;
};

class CDatabase {
public:
    CDatabase() = default;
    ~CDatabase();
    CDatabase(CDatabase&& other) noexcept;
    CDatabase& operator=(CDatabase&& other) noexcept;
    CDatabase(const CDatabase&) = delete;
    CDatabase& operator=(const CDatabase&) = delete;

    // By the rules above; an empty database with error set when the file cannot be used.
    static CDatabase Open(const std::string& path, const CSchema& schema, const COpenRules& rules,
                          CStorageError& error);

    explicit operator bool() const { return m_db != nullptr; }
    sqlite3* Handle() const { return m_db; }
    bool ReadOnly() const { return m_bReadOnly; }
    // The schema version the file holds: the schema's own unless opened read-only unmigrated.
    int Version() const { return m_nVersion; }
    void Close();

    CStatement Prepare(std::string_view sql) const { return CStatement(m_db, sql); }
    // One or more statements without results; the error is empty when they ran.
    CStorageError Exec(const std::string& sql) const;
    // The connection's latest failure.
    CStorageError LastError() const;
    int64_t LastInsertId() const;
    int UserVersion() const; // -1 when it cannot be read

private:
    // The lock wait's state, where a stop may end it (kept apart: a database moves).
    struct SBusyWait {
        const std::atomic<bool>* stop;
        int busyMs;
    };
    static int WaitForLock(void* wait, int tries);
    static CDatabase OpenByRules(const std::string& path, const CSchema& schema,
                                 const COpenRules& rules, CStorageError& error);
    static CDatabase Connect(const std::string& uri, int flags, const COpenRules& rules,
                             CStorageError& error);
    CStorageError Check(const CSchema& schema, int& version) const;
    CStorageError Migrate(const CSchema& schema, int version) const;
    CStorageError SetWalMode() const;

    sqlite3* m_db = nullptr;
    bool m_bReadOnly = false;
    int m_nVersion = 0;
    std::unique_ptr<SBusyWait> m_busy;
};

// BEGIN (a read transaction: one state of the database for every read) or BEGIN IMMEDIATE
// (a write transaction, taking the write lock at once); rolled back unless committed.
class CTransaction {
public:
    enum EKind { Read, Write };
    CTransaction(const CDatabase& db, EKind kind);
    ~CTransaction();
    CTransaction(const CTransaction&) = delete;
    CTransaction& operator=(const CTransaction&) = delete;

    explicit operator bool() const { return m_bOpen; }
    const CStorageError& Error() const { return m_error; } // why it could not begin
    CStorageError Commit(); // empty when committed; rolled back otherwise

private:
    const CDatabase& m_db;
    bool m_bOpen = false;
    CStorageError m_error;
};
