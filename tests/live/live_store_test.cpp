// The Live history's store: failures that read as "nothing there", and files that are not its
// own, on real SQLite files.
#include "live/live_store.h"
#include "support/test_env.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <dirent.h>
#include <unistd.h>

namespace {

void RunSql(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
    sqlite3_close(db);
}

std::vector<std::string> FolderNames(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    while (dirent* e = dir ? readdir(dir) : nullptr)
        if (e->d_name[0] != '.')
            names.emplace_back(e->d_name);
    if (dir)
        closedir(dir);
    return names;
}

// A history that cannot be read says so with SQLite's reason; it is not "no previous run" or
// "no stored answer".
TEST(LiveStoreFailures, ReadsThatFailCarryTheirCause) {
    CTempProgramFolder folder;
    const std::string path = folder.PathOf(kLiveDatabaseName);
    CLiveStore store;
    ASSERT_TRUE(store.Open(path)) << store.LastError();
    const int64_t r1 = store.BeginRun("seo", "seo", "s", 100);
    ASSERT_TRUE(store.SaveQuery(r1, "g", "seo", "u", 100, "ok", false, {"seo tools"}));
    store.FinishRun(r1, 110, false);
    std::vector<std::string> got;
    ASSERT_TRUE(store.FreshAnswer("g", "u", 0, got));
    ASSERT_TRUE(store.PreviousRun("seo", "s", 0));

    // Another program takes a table away from under the open store.
    RunSql(path, "DROP TABLE suggestions");
    const CFound<CLiveStoredRun> previous = store.PreviousRun("seo", "s", 0);
    EXPECT_FALSE(previous);
    ASSERT_TRUE(previous.Failed());
    EXPECT_NE(previous.Error().find("no such table: suggestions"), std::string::npos)
        << previous.Error();
    EXPECT_EQ(previous.Error().rfind("The Live history (" + path + ") cannot be read", 0), 0u)
        << previous.Error();
    EXPECT_FALSE(store.PreviousRun("seo", "t", 0).Failed()); // no such run: nothing there

    const CFound<std::time_t> fresh = store.FreshAnswer("g", "u", 0, got);
    EXPECT_FALSE(fresh);
    ASSERT_TRUE(fresh.Failed());
    EXPECT_NE(fresh.Error().find("no such table: suggestions"), std::string::npos) << fresh.Error();
    EXPECT_TRUE(got.empty());
    // Said once: each later request is simply asked again.
    const CFound<std::time_t> again = store.FreshAnswer("g", "u", 0, got);
    EXPECT_FALSE(again);
    EXPECT_FALSE(again.Failed());

    RunSql(path, "DROP TABLE runs");
    const CFound<CLiveStoredRun> none = store.PreviousRun("seo", "s", 0);
    EXPECT_FALSE(none);
    EXPECT_NE(none.Error().find("no such table: runs"), std::string::npos) << none.Error();
}

// Only an empty file (or none) becomes a history; another program's database, one of the right
// version without the tables, and a newer one are refused and left exactly as they were.
TEST(LiveStoreFailures, FilesThatAreNotItsOwnAreRefusedUntouched) {
    struct Case {
        const char* sql;
        const char* says;
    } cases[] = {
        {"CREATE TABLE contacts(name TEXT); INSERT INTO contacts VALUES('Ada');",
         "it is another program's database, so it is left as it is"},
        {"PRAGMA user_version=1;", "it is another program's database, so it is left as it is"},
        {"CREATE TABLE runs(x); PRAGMA user_version=1;",
         "it is another program's database, so it is left as it is"},
        {"CREATE TABLE later(x); PRAGMA user_version=2;",
         "it was made by a newer version of the program."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        CTempProgramFolder folder;
        const std::string path = folder.PathOf(kLiveDatabaseName);
        RunSql(path, c.sql);
        const std::string before = folder.ReadFile(kLiveDatabaseName);
        CLiveStore store;
        EXPECT_FALSE(store.Open(path));
        EXPECT_FALSE(store.IsOpen());
        EXPECT_NE(store.LastError().find("cannot be used: " + std::string(c.says)),
                  std::string::npos)
            << store.LastError();
        EXPECT_EQ(store.LastError().find("not an error"), std::string::npos) << store.LastError();
        EXPECT_EQ(folder.ReadFile(kLiveDatabaseName), before);
        EXPECT_EQ(FolderNames(folder.Folder()),
                  std::vector<std::string>{kLiveDatabaseName}); // no -wal, -shm or -journal
    }
    // An empty file is a new history.
    CTempProgramFolder folder;
    folder.WriteFile(kLiveDatabaseName, "");
    CLiveStore store;
    ASSERT_TRUE(store.Open(folder.PathOf(kLiveDatabaseName))) << store.LastError();
    EXPECT_EQ(store.SchemaVersion(), kLiveSchemaVersion);
}

TEST(LiveStoreFailures, LinksAreNotFollowed) {
    CTempProgramFolder folder;
    const std::string path = folder.PathOf(kLiveDatabaseName);
    const std::string target = folder.PathOf("elsewhere.sqlite");
    ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
    CLiveStore store;
    EXPECT_FALSE(store.Open(path));
    EXPECT_NE(
        store.LastError().find("it is a symbolic link to " + target + ", which does not exist"),
        std::string::npos)
        << store.LastError();
    EXPECT_FALSE(folder.Exists("elsewhere.sqlite"));
    RunSql(target, "");
    EXPECT_FALSE(store.Open(path));
    EXPECT_NE(store.LastError().find("it is a symbolic link."), std::string::npos)
        << store.LastError();
}

} // namespace
