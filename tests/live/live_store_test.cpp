// The Live history's store: failures that read as "nothing there", and files that are not its
// own, on real SQLite files.
#include "live/live_store.h"
#include "support/sqlite_files.h"
#include "support/test_env.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <unistd.h>

namespace {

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
    RunSqlOn(path, "DROP TABLE suggestions");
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

    RunSqlOn(path, "DROP TABLE runs");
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
        {"CREATE TABLE later(x); PRAGMA user_version=99;",
         "it was made by a newer version of the program."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        CTempProgramFolder folder;
        const std::string path = folder.PathOf(kLiveDatabaseName);
        RunSqlOn(path, c.sql);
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
    RunSqlOn(target, "");
    EXPECT_FALSE(store.Open(path));
    EXPECT_NE(store.LastError().find("it is a symbolic link."), std::string::npos)
        << store.LastError();
}

} // namespace

namespace {

// A history as the first version of the program left it, made with the raw API.
constexpr char kVersion1[] =
    "CREATE TABLE runs(id INTEGER PRIMARY KEY, seed TEXT NOT NULL, seed_key TEXT NOT NULL,"
    " settings TEXT NOT NULL, started INTEGER NOT NULL, finished INTEGER,"
    " aborted INTEGER NOT NULL DEFAULT 0);"
    "CREATE INDEX runs_by_seed ON runs(seed_key, settings, id);"
    "CREATE TABLE queries(id INTEGER PRIMARY KEY, run_id INTEGER NOT NULL REFERENCES runs(id)"
    " ON DELETE CASCADE, source TEXT NOT NULL, query TEXT NOT NULL, url TEXT NOT NULL,"
    " asked INTEGER NOT NULL, status TEXT NOT NULL, from_cache INTEGER NOT NULL DEFAULT 0);"
    "CREATE INDEX queries_by_request ON queries(source, url, asked);"
    "CREATE INDEX queries_by_run ON queries(run_id);"
    "CREATE TABLE suggestions(query_id INTEGER NOT NULL REFERENCES queries(id) ON DELETE"
    " CASCADE, position INTEGER NOT NULL, keyword TEXT NOT NULL,"
    " PRIMARY KEY(query_id, position));"
    "INSERT INTO runs VALUES(1, 'seo', 'seo', 's', 100, 200, 0);"
    "INSERT INTO queries VALUES(1, 1, 'google', 'seo', 'u', 150, 'ok', 0);"
    "INSERT INTO suggestions VALUES(1, 1, 'seo tools');"
    "PRAGMA user_version=1;";

} // namespace

TEST(LiveStoreDemand, AVersion1HistoryIsMigratedWithItsRunsKept) {
    CTempProgramFolder folder;
    const std::string path = folder.PathOf(kLiveDatabaseName);
    RunSqlOn(path, kVersion1);
    CLiveStore store;
    ASSERT_TRUE(store.Open(path)) << store.LastError();
    EXPECT_EQ(store.SchemaVersion(), 2);
    const CFound<CLiveStoredRun> previous = store.PreviousRun("seo", "s", 0);
    ASSERT_TRUE(previous) << previous.Error();
    EXPECT_EQ(previous->keywords, std::vector<std::string>{"seo tools"});
    EXPECT_TRUE(store.SaveWikiTitles("en.wikipedia", {{"seo", "Search engine optimization"}}, 7));
    EXPECT_EQ(store.WikiTitle("en.wikipedia", "seo")->title, "Search engine optimization");
}

TEST(LiveStoreDemand, AFailedMigrationLeavesTheFileAtItsVersion) {
    CTempProgramFolder folder;
    const std::string path = folder.PathOf(kLiveDatabaseName);
    // A table of the next version's name already there: its step fails half-way.
    RunSqlOn(path, std::string(kVersion1) + "CREATE TABLE pageviews(x);");
    CLiveStore store;
    EXPECT_FALSE(store.Open(path));
    EXPECT_NE(store.LastError().find("cannot be used"), std::string::npos) << store.LastError();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT (SELECT user_version FROM pragma_user_version),"
                       " (SELECT count(*) FROM sqlite_schema WHERE name='wiki_titles')",
                       -1, &st, nullptr);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(st, 0), 1) << "the version stays";
    EXPECT_EQ(sqlite3_column_int(st, 1), 0) << "no step is half done";
    sqlite3_finalize(st);
    sqlite3_close(db);
}

TEST(LiveStoreDemand, TitlesAndViewsAreKeptAndReplaced) {
    CTempProgramFolder folder;
    CLiveStore store;
    ASSERT_TRUE(store.Open(folder.PathOf(kLiveDatabaseName))) << store.LastError();
    EXPECT_FALSE(store.WikiTitle("en.wikipedia", "seo")) << "never asked";
    EXPECT_FALSE(store.WikiTitle("en.wikipedia", "seo").Failed());
    ASSERT_TRUE(store.SaveWikiTitles(
        "en.wikipedia", {{"seo", "Search engine optimization"}, {"seo tols", std::nullopt}}, 50));
    const CFound<CWikiTitle> none = store.WikiTitle("en.wikipedia", "seo tols");
    ASSERT_TRUE(none) << "asked, with no article: kept as such";
    EXPECT_EQ(none->title, std::nullopt);
    EXPECT_EQ(none->checked, 50);
    EXPECT_FALSE(store.WikiTitle("de.wikipedia", "seo")) << "per project";

    ASSERT_TRUE(store.SaveWikiViews("en.wikipedia", "SEO", {{"2026-11", 10}, {"2026-12", 20}}, 60));
    ASSERT_TRUE(store.SaveWikiViews("en.wikipedia", "SEO", {{"2026-12", 25}}, 70));
    const CFound<CWikiViews> views = store.WikiViews("en.wikipedia", "SEO");
    ASSERT_TRUE(views) << views.Error();
    EXPECT_EQ(views->months, (std::map<std::string, int64_t>{{"2026-12", 25}}));
    EXPECT_EQ(views->fetched, 70);
    ASSERT_TRUE(store.SaveWikiViews("en.wikipedia", "Empty", {}, 80));
    ASSERT_TRUE(store.WikiViews("en.wikipedia", "Empty")) << "no data is still an answer";
    EXPECT_TRUE(store.WikiViews("en.wikipedia", "Empty")->months.empty());
}

namespace {

// Past runs as the list shows them and as they are loaded again, from a real file.
TEST(LiveStorePastRuns, ListsRunsOfASeedNewestFirstWithTheirCounts) {
    CTempProgramFolder folder;
    CLiveStore store;
    ASSERT_TRUE(store.Open(folder.PathOf(kLiveDatabaseName))) << store.LastError();
    const int64_t r1 = store.BeginRun("SEO", "seo", "sources=google", 100);
    ASSERT_TRUE(store.SaveQuery(r1, "google", "seo", "u1", 100, "ok", false,
                                {"seo tools", "SEO Tools", "seo audit"}));
    ASSERT_TRUE(store.SaveQuery(r1, "bing", "seo", "u2", 101, "http 500", false, {}));
    store.FinishRun(r1, 110, false);
    const int64_t other = store.BeginRun("ads", "ads", "sources=google", 120);
    store.FinishRun(other, 121, false);
    const int64_t r2 = store.BeginRun("seo", "seo", "sources=bing", 200);
    ASSERT_TRUE(store.SaveQuery(r2, "bing", "seo", "u2", 200, "ok", true, {"seo audit"}));
    store.FinishRun(r2, 210, true);
    const int64_t r3 = store.BeginRun("seo", "seo", "sources=bing", 300); // never finished

    const CFound<std::vector<CLiveRunInfo>> runs = store.Runs("seo");
    ASSERT_TRUE(runs);
    ASSERT_EQ(runs->size(), 3u);
    EXPECT_EQ((*runs)[0].id, r3);
    EXPECT_EQ((*runs)[0].finished, 0);
    EXPECT_EQ((*runs)[1].id, r2);
    EXPECT_TRUE((*runs)[1].aborted);
    EXPECT_EQ((*runs)[1].settings, "sources=bing");
    const CLiveRunInfo& first = (*runs)[2];
    EXPECT_EQ(first.id, r1);
    EXPECT_EQ(first.seed, "SEO");
    EXPECT_EQ(first.started, 100);
    EXPECT_EQ(first.finished, 110);
    EXPECT_FALSE(first.aborted);
    EXPECT_EQ(first.queries, 2u);
    EXPECT_EQ(first.answered, 1u);
    EXPECT_EQ(first.keywords, 2u); // "seo tools" once, ignoring case
    const CFound<std::vector<CLiveRunInfo>> every = store.Runs("");
    ASSERT_TRUE(every);
    EXPECT_EQ(every->size(), 4u);
    EXPECT_EQ(store.Runs("seo", 1)->size(), 1u);
}

TEST(LiveStorePastRuns, LoadsARunsQueriesWithTheirSuggestionsInOrder) {
    CTempProgramFolder folder;
    CLiveStore store;
    ASSERT_TRUE(store.Open(folder.PathOf(kLiveDatabaseName))) << store.LastError();
    const int64_t r1 = store.BeginRun("seo", "seo", "s", 100);
    ASSERT_TRUE(store.SaveQuery(r1, "google", "seo", "u1", 100, "ok", false, {"b", "a", "c"}));
    ASSERT_TRUE(store.SaveQuery(r1, "bing", "seo", "u2", 100, "timed out", false, {}));
    ASSERT_TRUE(store.SaveQuery(r1, "google", "seo a", "u3", 90, "ok", true, {"seo a"}));
    store.FinishRun(r1, 110, false);

    const CFound<std::vector<CLiveStoredQuery>> q = store.RunQueries(r1);
    ASSERT_TRUE(q);
    ASSERT_EQ(q->size(), 3u);
    EXPECT_EQ((*q)[0].source, "google");
    EXPECT_EQ((*q)[0].suggestions, (std::vector<std::string>{"b", "a", "c"}));
    EXPECT_EQ((*q)[1].status, "timed out");
    EXPECT_TRUE((*q)[1].suggestions.empty());
    EXPECT_EQ((*q)[2].query, "seo a");
    EXPECT_TRUE((*q)[2].fromCache);
    EXPECT_FALSE((*q)[0].fromCache);
    // A run that is not there is nothing, not a failure.
    const CFound<std::vector<CLiveStoredQuery>> none = store.RunQueries(r1 + 5);
    EXPECT_FALSE(none);
    EXPECT_FALSE(none.Failed());
}

TEST(LiveStorePastRuns, ARunThatCannotBeReadSaysWhy) {
    CTempProgramFolder folder;
    const std::string path = folder.PathOf(kLiveDatabaseName);
    CLiveStore store;
    ASSERT_TRUE(store.Open(path)) << store.LastError();
    const int64_t r1 = store.BeginRun("seo", "seo", "s", 100);
    store.FinishRun(r1, 110, false);
    RunSqlOn(path, "DROP TABLE suggestions");
    const CFound<std::vector<CLiveStoredQuery>> q = store.RunQueries(r1);
    ASSERT_TRUE(q.Failed());
    EXPECT_NE(q.Error().find("no such table: suggestions"), std::string::npos) << q.Error();
    const CFound<std::vector<CLiveRunInfo>> runs = store.Runs("seo");
    ASSERT_TRUE(runs.Failed());
    EXPECT_NE(runs.Error().find("cannot be read: the past runs"), std::string::npos)
        << runs.Error();
}

} // namespace

namespace {

// One run read by its id, as the list shows it; the previous run comes with its queries, the
// failed ones too, which a later run is compared on.
TEST(LiveStorePastRuns, OneRunIsReadByItsIdAndThePreviousWithItsQueries) {
    CTempProgramFolder folder;
    CLiveStore store;
    ASSERT_TRUE(store.Open(folder.PathOf(kLiveDatabaseName))) << store.LastError();
    const int64_t r1 = store.BeginRun("SEO", "seo", "sources=google", 100);
    ASSERT_TRUE(store.SaveQuery(r1, "google", "seo", "u1", 100, "ok", false,
                                {"seo tools", "SEO Tools", "seo audit"}));
    ASSERT_TRUE(store.SaveQuery(r1, "bing", "seo", "u2", 101, "http 500", false, {}));
    store.FinishRun(r1, 110, false);
    const int64_t r2 = store.BeginRun("seo", "seo", "sources=google", 200);
    ASSERT_TRUE(store.SaveQuery(r2, "google", "seo", "u1", 200, "ok", true, {"seo news"}));
    store.FinishRun(r2, 210, true);

    const CFound<CLiveRunInfo> first = store.Run(r1);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->id, r1);
    EXPECT_EQ(first->seed, "SEO");
    EXPECT_EQ(first->seedKey, "seo");
    EXPECT_EQ(first->settings, "sources=google");
    EXPECT_EQ(first->started, 100);
    EXPECT_EQ(first->finished, 110);
    EXPECT_FALSE(first->aborted);
    EXPECT_EQ(first->queries, 2u);
    EXPECT_EQ(first->answered, 1u);
    EXPECT_EQ(first->keywords, 2u);
    const CFound<CLiveRunInfo> stopped = store.Run(r2);
    ASSERT_TRUE(stopped);
    EXPECT_TRUE(stopped->aborted);
    EXPECT_EQ(stopped->keywords, 1u);
    const CFound<CLiveRunInfo> none = store.Run(r2 + 1);
    EXPECT_FALSE(none);
    EXPECT_FALSE(none.Failed());

    // The stopped run is never the one compared with.
    const CFound<CLiveStoredRun> previous = store.PreviousRun("seo", "sources=google", 0);
    ASSERT_TRUE(previous);
    EXPECT_EQ(previous->id, r1);
    EXPECT_EQ(previous->keywords,
              (std::vector<std::string>{"seo tools", "SEO Tools", "seo audit"}));
    ASSERT_EQ(previous->queries.size(), 2u);
    EXPECT_EQ(previous->queries[0].status, "ok");
    EXPECT_EQ(previous->queries[0].suggestions, previous->keywords);
    EXPECT_EQ(previous->queries[1].source, "bing");
    EXPECT_EQ(previous->queries[1].status, "http 500");
    EXPECT_TRUE(previous->queries[1].suggestions.empty());
}

} // namespace
