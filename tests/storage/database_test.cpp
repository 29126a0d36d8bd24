// The SQLite helper: statements, transactions, migrations and the open rules, on real files.
#include "storage/database.h"
#include "support/file_cases.h"
#include "support/sqlite_files.h"
#include "support/test_env.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <map>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Two versions: the second adds a column, so a migration has something to do.
const CSchema kSchema{{"CREATE TABLE notes(id INTEGER PRIMARY KEY, body TEXT);",
                       "ALTER TABLE notes ADD COLUMN pinned INTEGER NOT NULL DEFAULT 0;"},
                      {"notes"}};

class Storage : public ::testing::Test {
protected:
    std::string Path() const { return m_folder.PathOf("notes.sqlite"); }
    CDatabase OpenNotes(CStorageError& error, COpenRules rules = {}) {
        return CDatabase::Open(Path(), kSchema, rules, error);
    }
    CTempProgramFolder m_folder;
};

TEST_F(Storage, StatementsBindStepAndReadNullsSafely) {
    CStorageError error;
    CDatabase db = OpenNotes(error);
    ASSERT_TRUE(db) << error.message;
    CStatement bad = db.Prepare("SELECT * FROM nowhere");
    EXPECT_FALSE(bad);
    EXPECT_EQ(bad.Error().fault, EStorageFault::Sqlite);
    EXPECT_EQ(bad.Error().code, SQLITE_ERROR);
    EXPECT_EQ(bad.Error().message, "no such table: nowhere");
    EXPECT_FALSE(bad.Bind(1, "x").Next()); // binding and stepping a failed one is harmless
    EXPECT_FALSE(bad.Run());

    CStatement add = db.Prepare("INSERT INTO notes(body) VALUES(?)");
    ASSERT_TRUE(add);
    EXPECT_TRUE(add.Bind(1, "first").Run());
    EXPECT_TRUE(add.Bind(1, std::string("nul\0inside", 10)).Run()); // reset for new values
    EXPECT_FALSE(db.Exec("INSERT INTO notes(id, body) VALUES(7, NULL)"));
    EXPECT_EQ(db.LastInsertId(), 7);

    CStatement read = db.Prepare("SELECT id, body FROM notes ORDER BY id");
    std::vector<std::optional<std::string>> bodies;
    while (read.Next()) {
        bodies.push_back(read.Text(1));
        EXPECT_EQ(read.IsNull(1), !bodies.back());
    }
    EXPECT_FALSE(read.Error());
    EXPECT_EQ(bodies, (std::vector<std::optional<std::string>>{
                          "first", std::string("nul\0inside", 10), std::nullopt}));

    // A constraint broken at step time is an error with SQLite's code, not an empty result.
    CStatement dup = db.Prepare("INSERT INTO notes(id) VALUES(7)");
    EXPECT_FALSE(dup.Run());
    EXPECT_EQ(dup.Error().code, SQLITE_CONSTRAINT_PRIMARYKEY);
}

TEST_F(Storage, TransactionsRollBackUnlessCommitted) {
    CStorageError error;
    CDatabase db = OpenNotes(error);
    ASSERT_TRUE(db) << error.message;
    const auto count = [&] {
        CStatement c = db.Prepare("SELECT count(*) FROM notes");
        return c.Next() ? c.Int(0) : -1;
    };
    {
        CTransaction tx(db, CTransaction::Write);
        ASSERT_TRUE(tx);
        ASSERT_FALSE(db.Exec("INSERT INTO notes(body) VALUES('dropped')"));
    }
    EXPECT_EQ(count(), 0);
    {
        CTransaction tx(db, CTransaction::Write);
        ASSERT_FALSE(db.Exec("INSERT INTO notes(body) VALUES('kept')"));
        EXPECT_FALSE(tx.Commit());
    }
    EXPECT_EQ(count(), 1);

    // A write lock held elsewhere: the transaction does not begin, and says why.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(Path().c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_busy_timeout(db.Handle(), 0);
    CTransaction blocked(db, CTransaction::Write);
    EXPECT_FALSE(blocked);
    EXPECT_TRUE(blocked.Error().Busy()) << blocked.Error().message;
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
}

TEST_F(Storage, MigratesStepByStepInOneTransaction) {
    // A file of version 1 gets step 2; its rows stay; WAL mode is on.
    RunSqlOn(Path(), "CREATE TABLE notes(id INTEGER PRIMARY KEY, body TEXT);"
                     "INSERT INTO notes(body) VALUES('old');"
                     "PRAGMA user_version=1;");
    CStorageError error;
    {
        CDatabase db = OpenNotes(error);
        ASSERT_TRUE(db) << error.message;
        EXPECT_EQ(db.UserVersion(), 2);
        CStatement st = db.Prepare("SELECT body, pinned FROM notes");
        ASSERT_TRUE(st.Next());
        EXPECT_EQ(st.Text(0), "old");
        EXPECT_EQ(st.Int(1), 0);
        CStatement mode = db.Prepare("PRAGMA journal_mode");
        ASSERT_TRUE(mode.Next());
        EXPECT_EQ(mode.Text(0), "wal");
    }
    // A step that fails leaves the file at its version, the earlier steps undone too.
    ASSERT_EQ(unlink(Path().c_str()), 0);
    const CSchema broken{{"CREATE TABLE notes(id INTEGER PRIMARY KEY);", "NOT SQL AT ALL;"},
                         {"notes"}};
    EXPECT_FALSE(CDatabase::Open(Path(), broken, {}, error));
    EXPECT_EQ(error.fault, EStorageFault::Sqlite);
    EXPECT_NE(error.message.find("syntax error"), std::string::npos) << error.message;
    CDatabase again = OpenNotes(error);
    ASSERT_TRUE(again) << error.message; // still an empty version 0: a new database now
    EXPECT_EQ(again.UserVersion(), 2);
}

// Files that are not ours, or that cannot be read, are refused without a byte or a side file
// changing.
TEST_F(Storage, RefusedFilesAreLeftExactlyAsTheyWere) {
    struct Case {
        const char* name;
        std::function<void(const std::string& path)> make;
        EStorageFault fault;
        bool damaged;
    };
    const Case cases[] = {
        {"not a database",
         [this](const std::string&) {
             m_folder.WriteFile("notes.sqlite", "my shopping list\n" + std::string(5000, 'x'));
         },
         EStorageFault::Sqlite, true},
        {"a truncated database",
         [this](const std::string& path) {
             RunSqlOn(path, "CREATE TABLE notes(id INTEGER PRIMARY KEY, body TEXT);"
                            "PRAGMA user_version=2;");
             m_folder.WriteFile("notes.sqlite", m_folder.ReadFile("notes.sqlite").substr(0, 50));
         },
         EStorageFault::Sqlite, true},
        {"a newer version",
         [](const std::string& path) {
             RunSqlOn(path, "CREATE TABLE later(x); PRAGMA user_version=3;");
         },
         EStorageFault::Newer, false},
        {"another program's database",
         [](const std::string& path) {
             RunSqlOn(path, "CREATE TABLE contacts(name TEXT); INSERT INTO contacts "
                            "VALUES('Ada');");
         },
         EStorageFault::Foreign, false},
        {"our version without our tables",
         [](const std::string& path) {
             RunSqlOn(path, "CREATE TABLE other(x); PRAGMA user_version=2;");
         },
         EStorageFault::Foreign, false},
        // An older version is checked for the tables its own steps made before it is
        // migrated: a migration would write into another program's file.
        {"an older version without its tables",
         [](const std::string& path) {
             RunSqlOn(path, "CREATE TABLE other(x); PRAGMA user_version=1;");
         },
         EStorageFault::Foreign, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::unlink(Path().c_str());
        c.make(Path());
        const auto before = FolderBytes(m_folder.Folder());
        CStorageError error;
        EXPECT_FALSE(OpenNotes(error));
        EXPECT_EQ(error.fault, c.fault) << error.message;
        EXPECT_EQ(error.Damaged(), c.damaged) << error.message;
        EXPECT_EQ(FolderBytes(m_folder.Folder()), before); // no -wal, -shm or -journal either
        // Reading only changes nothing either.
        EXPECT_FALSE(OpenNotes(error, {.readOnlyFallback = true}));
        EXPECT_EQ(FolderBytes(m_folder.Folder()), before);
    }
}

TEST_F(Storage, SpecialFilesAndLinks) {
    CStorageError error;
    // A FIFO is never opened: opening it would wait for a writer.
    {
        CFifoGuard fifo(Path());
        EXPECT_FALSE(OpenNotes(error));
        EXPECT_EQ(error.fault, EStorageFault::NotRegular);
        EXPECT_FALSE(fifo.Fired());
        EXPECT_TRUE(fifo.StillAFifo());
    }
    ::unlink(Path().c_str());
    ASSERT_EQ(mkdir(Path().c_str(), 0755), 0);
    EXPECT_FALSE(OpenNotes(error));
    EXPECT_EQ(error.fault, EStorageFault::NotRegular);
    ASSERT_EQ(rmdir(Path().c_str()), 0);

    // A link to nothing is said as such, and nothing is made where it points.
    const std::string target = m_folder.PathOf("elsewhere/notes.sqlite");
    ASSERT_EQ(mkdir(m_folder.PathOf("elsewhere").c_str(), 0755), 0);
    ASSERT_EQ(symlink(target.c_str(), Path().c_str()), 0);
    EXPECT_FALSE(OpenNotes(error));
    EXPECT_EQ(error.fault, EStorageFault::DanglingLink);
    EXPECT_EQ(error.message, target);
    EXPECT_EQ(error.sysErrno, ENOENT);
    EXPECT_FALSE(m_folder.Exists("elsewhere/notes.sqlite"));

    // A link to a database is followed, unless the rules say not to.
    RunSqlOn(target, "");
    EXPECT_FALSE(OpenNotes(error, {.followLinks = false}));
    EXPECT_EQ(error.fault, EStorageFault::NotRegular);
    EXPECT_TRUE(OpenNotes(error)) << error.message;
    EXPECT_EQ(FolderBytes(m_folder.Folder()).count("notes.sqlite-wal"), 0u); // closed cleanly
}

TEST_F(Storage, EmptyFileBecomesANewDatabase) {
    m_folder.WriteFile("notes.sqlite", "");
    CStorageError error;
    CDatabase db = OpenNotes(error);
    ASSERT_TRUE(db) << error.message;
    EXPECT_EQ(db.UserVersion(), 2);
    EXPECT_FALSE(db.ReadOnly());
}

TEST_F(Storage, LockedFileIsReportedAsBusy) {
    RunSqlOn(Path(), "CREATE TABLE t(x)"); // a rollback-journal file, as others keep them
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(Path().c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    CStorageError error;
    EXPECT_FALSE(OpenNotes(error, {.busyMs = 0}));
    EXPECT_TRUE(error.Busy()) << error.code << " " << error.message;
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
}

// A caller's stop ends the wait for another connection's lock, however long the wait allowed:
// the open fails as stopped (not as a file in use) and the file is left as it was.
TEST_F(Storage, AStopEndsTheWaitForALock) {
    RunSqlOn(Path(), "CREATE TABLE notes(id INTEGER PRIMARY KEY, body TEXT, pinned INTEGER NOT "
                     "NULL DEFAULT 0); PRAGMA user_version=2;");
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(Path().c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    const std::map<std::string, std::string> before = FolderBytes(m_folder.Folder());
    std::atomic<bool> stop{true};
    CStorageError error;
    // Set before: no wait at all.
    EXPECT_FALSE(OpenNotes(error, {.busyMs = 600000, .stop = &stop}));
    EXPECT_EQ(error.fault, EStorageFault::Stopped) << error.code << " " << error.message;
    // Set while it waits.
    stop = false;
    std::thread stopper([&] { stop = true; });
    EXPECT_FALSE(OpenNotes(error, {.busyMs = 600000, .stop = &stop}));
    stopper.join();
    EXPECT_EQ(error.fault, EStorageFault::Stopped) << error.code << " " << error.message;
    EXPECT_EQ(FolderBytes(m_folder.Folder()), before);
    // Never stopped, the wait ends at its limit as a file in use.
    stop = false;
    EXPECT_FALSE(OpenNotes(error, {.busyMs = 30, .stop = &stop}));
    EXPECT_TRUE(error.Busy()) << error.code << " " << error.message;
    // Free again, the same rules open it.
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_TRUE(OpenNotes(error, {.busyMs = 600000, .stop = &stop})) << error.message;
}

// Permissions only hold for another user than root: each case runs in a child as one.
TEST_F(Storage, ReadOnlyFilesAndFoldersAreReadWhenAllowed) {
    {
        CStorageError error;
        CDatabase db = OpenNotes(error);
        ASSERT_TRUE(db) << error.message;
        ASSERT_FALSE(db.Exec("INSERT INTO notes(body) VALUES('held')"));
    }
    OpenFolderToOthers(m_folder.Folder());
    enum { kReadOnly = 1, kRefused = 2, kOther = 3 };
    const auto openAsOther = [&](bool fallback, EStorageFault* fault = nullptr) {
        return RunInChild(
            [&] {
                CStorageError error;
                CDatabase db = OpenNotes(error, {.readOnlyFallback = fallback});
                if (db && db.ReadOnly()) {
                    CStatement st = db.Prepare("SELECT body FROM notes");
                    return st.Next() && st.Text(0) == "held" ? int(kReadOnly) : int(kOther);
                }
                if (!db && fault && error.fault == *fault)
                    return int(kRefused);
                return !db && !fault && error.WriteFailure() ? int(kRefused) : int(kOther);
            },
            {.bAsOtherUser = true});
    };
    // A file in a folder nobody may write: no side file can be made, none is left.
    ASSERT_EQ(chmod(m_folder.Folder().c_str(), 0555), 0);
    EXPECT_EQ(openAsOther(true), kReadOnly);
    EXPECT_EQ(openAsOther(false), kRefused);
    EXPECT_EQ(FolderBytes(m_folder.Folder()).size(), 1u);
    // An empty file there cannot be set up, and holds nothing to read.
    ASSERT_EQ(chmod(m_folder.Folder().c_str(), 0777), 0);
    m_folder.WriteFile("notes.sqlite", "");
    ASSERT_EQ(chmod(Path().c_str(), 0666), 0);
    ASSERT_EQ(chmod(m_folder.Folder().c_str(), 0555), 0);
    EStorageFault needsWrite = EStorageFault::NeedsWrite;
    EXPECT_EQ(openAsOther(true, &needsWrite), kRefused);
    EXPECT_EQ(m_folder.ReadFile("notes.sqlite"), "");
    ASSERT_EQ(chmod(m_folder.Folder().c_str(), 0777), 0);
    // A file nobody may write, in a folder that may be written.
    {
        CStorageError error;
        ASSERT_TRUE(OpenNotes(error)) << error.message;
        ASSERT_FALSE(OpenNotes(error).Exec("INSERT INTO notes(body) VALUES('held')"));
    }
    ASSERT_EQ(chmod(Path().c_str(), 0444), 0);
    EXPECT_EQ(openAsOther(true), kReadOnly);
    EXPECT_EQ(openAsOther(false), kRefused);
}

// An older file that cannot be written cannot be migrated: it is read as it is only by a store
// that says it can read that version, and then says which version it holds.
TEST_F(Storage, OlderFilesThatCannotBeWrittenAreReadOnlyWhereTheStoreCan) {
    RunSqlOn(Path(), "CREATE TABLE notes(id INTEGER PRIMARY KEY, body TEXT);"
                     "INSERT INTO notes(body) VALUES('held');"
                     "PRAGMA journal_mode=WAL; PRAGMA user_version=1;");
    OpenFolderToOthers(m_folder.Folder());
    ASSERT_EQ(chmod(m_folder.Folder().c_str(), 0555), 0);
    const std::map<std::string, std::string> before = FolderBytes(m_folder.Folder());
    enum { kReadAsVersion1 = 1, kNeedsWrite = 2, kOther = 3 };
    const auto openAsOther = [&](int oldestReadable) {
        return RunInChild(
            [&] {
                CStorageError error;
                CDatabase db =
                    OpenNotes(error, {.readOnlyFallback = true, .oldestReadable = oldestReadable});
                if (!db)
                    return error.fault == EStorageFault::NeedsWrite ? int(kNeedsWrite)
                                                                    : int(kOther);
                CStatement st = db.Prepare("SELECT body FROM notes");
                return db.ReadOnly() && db.Version() == 1 && st.Next() && st.Text(0) == "held"
                           ? int(kReadAsVersion1)
                           : int(kOther);
            },
            {.bAsOtherUser = true});
    };
    EXPECT_EQ(openAsOther(0), kNeedsWrite);
    EXPECT_EQ(openAsOther(1), kReadAsVersion1);
    EXPECT_EQ(openAsOther(2), kNeedsWrite);
    EXPECT_EQ(FolderBytes(m_folder.Folder()), before);
    ASSERT_EQ(chmod(m_folder.Folder().c_str(), 0777), 0);
    // Writable again, it is migrated as usual.
    CStorageError error;
    CDatabase db = OpenNotes(error, {.readOnlyFallback = true, .oldestReadable = 1});
    ASSERT_TRUE(db) << error.message;
    EXPECT_FALSE(db.ReadOnly());
    EXPECT_EQ(db.Version(), 2);
    EXPECT_EQ(db.UserVersion(), 2);
}

} // namespace
