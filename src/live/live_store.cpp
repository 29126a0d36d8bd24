#include "live/live_store.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace {

// Each step takes the schema from version i to i + 1: a new version is one more entry.
constexpr std::string_view kMigrations[] = {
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
    // 2: demand figures from Wikipedia.
    "CREATE TABLE wiki_titles("
    " project TEXT NOT NULL,"
    " keyword TEXT NOT NULL,"
    " title TEXT,"
    " checked INTEGER NOT NULL,"
    " PRIMARY KEY(project, keyword)) WITHOUT ROWID;"
    "CREATE TABLE pageviews("
    " project TEXT NOT NULL,"
    " title TEXT NOT NULL,"
    " month TEXT NOT NULL,"
    " views INTEGER NOT NULL,"
    " PRIMARY KEY(project, title, month)) WITHOUT ROWID;"
    "CREATE TABLE pageviews_fetched("
    " project TEXT NOT NULL,"
    " title TEXT NOT NULL,"
    " fetched INTEGER NOT NULL,"
    " PRIMARY KEY(project, title)) WITHOUT ROWID;",
};
static_assert(std::size(kMigrations) == kLiveSchemaVersion);

const CSchema& LiveSchema() {
    static const CSchema schema{
        {std::begin(kMigrations), std::end(kMigrations)},
        {"runs", "queries", "suggestions", "wiki_titles", "pageviews", "pageviews_fetched"}};
    return schema;
}

// What stands after "cannot be used: " when the file cannot be opened.
std::string OpenProblem(const CStorageError& e) {
    switch (e.fault) {
    case EStorageFault::NotRegular:
        return "it is " + e.message;
    case EStorageFault::DanglingLink:
        return "it is a symbolic link to " + e.message + ", which does not exist";
    case EStorageFault::Newer:
        return "it was made by a newer version of the program";
    case EStorageFault::Foreign:
        return "it is another program's database, so it is left as it is";
    default:
        break;
    }
    if (e.Busy())
        return "the file is locked";
    if (e.Damaged())
        return "the file is damaged or not a database";
    if ((e.code & 0xFF) == SQLITE_READONLY)
        return "it cannot be written";
    return "it cannot be opened";
}

// One run's queries with their suggestions, in the order they were asked: one statement (a
// query without any comes once, with a NULL position).
CStorageError ReadQueries(const CDatabase& db, int64_t runId,
                          std::vector<CLiveStoredQuery>& queries) {
    CStatement s =
        db.Prepare("SELECT q.id, q.source, q.query, q.status, q.from_cache, s.position, s.keyword"
                   " FROM queries q LEFT JOIN suggestions s ON s.query_id=q.id"
                   " WHERE q.run_id=? ORDER BY q.id, s.position");
    s.Bind(1, runId);
    int64_t last = 0;
    const size_t first = queries.size();
    while (s.Next()) {
        if (queries.size() == first || s.Int(0) != last) {
            last = s.Int(0);
            CLiveStoredQuery q;
            q.source = s.Text(1).value_or(std::string());
            q.query = s.Text(2).value_or(std::string());
            q.status = s.Text(3).value_or(std::string());
            q.fromCache = s.Int(4) != 0;
            queries.push_back(std::move(q));
        }
        if (std::optional<std::string> k = s.Text(6))
            queries.back().suggestions.push_back(std::move(*k));
    }
    return s.Error();
}

// The columns of a run as a list shows it, with its counts from the indexes on queries and
// suggestions; the caller adds the condition.
constexpr char kRunInfoSql[] =
    "SELECT r.id, r.seed, r.seed_key, r.settings, r.started, r.finished, r.aborted,"
    " (SELECT count(*) FROM queries q WHERE q.run_id=r.id),"
    " (SELECT count(*) FROM queries q WHERE q.run_id=r.id AND q.status='ok'),"
    " (SELECT count(DISTINCT lower(s.keyword)) FROM queries q JOIN suggestions s"
    "   ON s.query_id=q.id WHERE q.run_id=r.id)"
    " FROM runs r ";

CLiveRunInfo RunInfoOf(const CStatement& s) {
    CLiveRunInfo r;
    r.id = s.Int(0);
    r.seed = s.Text(1).value_or(std::string());
    r.seedKey = s.Text(2).value_or(std::string());
    r.settings = s.Text(3).value_or(std::string());
    r.started = static_cast<std::time_t>(s.Int(4));
    r.finished = static_cast<std::time_t>(s.Int(5)); // NULL reads as 0
    r.aborted = s.Int(6) != 0;
    r.queries = static_cast<size_t>(s.Int(7));
    r.answered = static_cast<size_t>(s.Int(8));
    r.keywords = static_cast<size_t>(s.Int(9));
    return r;
}

} // namespace

CLiveStore::~CLiveStore() {
    Close();
}

void CLiveStore::Close() {
    std::lock_guard lock(m_mutex);
    m_db.Close();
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

std::string CLiveStore::Line(const std::string& what, const CStorageError& error) const {
    std::string line = "The Live history (" + m_strPath + ") " + what;
    // Only SQLite's own words add anything: the rules' findings are in what already.
    if (error.fault == EStorageFault::Sqlite && !error.Detail().empty() &&
        what.find(error.Detail()) == std::string::npos)
        line += " (" + error.Detail() + ")";
    return line + ".";
}

bool CLiveStore::Fail(const std::string& what, const CStorageError& error) {
    m_strError = Line("cannot be used: " + what, error) + " Results are shown but not kept.";
    m_db.Close();
    m_bOpen = false;
    return false;
}

bool CLiveStore::Open(const std::string& path) {
    Close();
    std::lock_guard lock(m_mutex);
    m_strPath = path;
    m_strError.clear();
    m_bCacheBroken = false;
    CStorageError error;
    // A link is not followed: the history is a file of the data folder.
    m_db =
        CDatabase::Open(path, LiveSchema(),
                        {.readOnlyFallback = false, .followLinks = false, .busyMs = 2000}, error);
    if (error)
        return Fail(OpenProblem(error), error);
    if (CStorageError e = m_db.Exec("PRAGMA foreign_keys=ON"))
        return Fail("the file is locked or damaged", e);
    m_bOpen = true;
    return true;
}

int CLiveStore::SchemaVersion() const {
    std::lock_guard lock(m_mutex);
    return m_db ? m_db.UserVersion() : -1;
}

int64_t CLiveStore::BeginRun(const std::string& seed, const std::string& seedKey,
                             const std::string& settings, std::time_t now) {
    std::lock_guard lock(m_mutex);
    if (!m_db)
        return 0;
    CStatement s =
        m_db.Prepare("INSERT INTO runs(seed, seed_key, settings, started) VALUES(?,?,?,?)");
    if (!s.Bind(1, seed).Bind(2, seedKey).Bind(3, settings).Bind(4, int64_t{now}).Run()) {
        Fail("a run cannot be written", s.Error());
        return 0;
    }
    return m_db.LastInsertId();
}

void CLiveStore::FinishRun(int64_t runId, std::time_t now, bool aborted) {
    std::lock_guard lock(m_mutex);
    if (!m_db || runId == 0)
        return;
    CStatement s = m_db.Prepare("UPDATE runs SET finished=?, aborted=? WHERE id=?");
    if (!s.Bind(1, int64_t{now}).Bind(2, int64_t{aborted}).Bind(3, runId).Run())
        Fail("a run cannot be written", s.Error());
}

CFound<CLiveStoredRun> CLiveStore::PreviousRun(const std::string& seedKey,
                                               const std::string& settings, int64_t runId) {
    std::lock_guard lock(m_mutex);
    if (!m_db)
        return {};
    const auto failure = [&](const CStorageError& error) {
        return CFound<CLiveStoredRun>::Failure(
            Line("cannot be read: the previous run", error) +
            " New and gone keywords are not marked for this run.");
    };
    CLiveStoredRun run;
    CStatement s = m_db.Prepare("SELECT id, started FROM runs WHERE seed_key=? AND settings=? "
                                "AND id<? AND finished IS NOT NULL AND aborted=0 "
                                "ORDER BY id DESC LIMIT 1");
    if (!s.Bind(1, seedKey).Bind(2, settings).Bind(3, runId == 0 ? INT64_MAX : runId).Next())
        return s.Error() ? failure(s.Error()) : CFound<CLiveStoredRun>();
    run.id = s.Int(0);
    run.started = static_cast<std::time_t>(s.Int(1));
    if (const CStorageError e = ReadQueries(m_db, run.id, run.queries))
        return failure(e);
    for (const CLiveStoredQuery& q : run.queries)
        run.keywords.insert(run.keywords.end(), q.suggestions.begin(), q.suggestions.end());
    return run;
}

CFound<std::vector<CLiveRunInfo>> CLiveStore::Runs(const std::string& seedKey, size_t limit) {
    std::lock_guard lock(m_mutex);
    if (!m_db)
        return {};
    // One pass per run listed.
    CStatement s = m_db.Prepare(std::string(kRunInfoSql) +
                                "WHERE (?1='' OR r.seed_key=?1) ORDER BY r.id DESC LIMIT ?2");
    s.Bind(1, seedKey).Bind(2, static_cast<int64_t>(std::min<size_t>(limit, INT64_MAX)));
    std::vector<CLiveRunInfo> runs;
    while (s.Next())
        runs.push_back(RunInfoOf(s));
    if (s.Error())
        return CFound<std::vector<CLiveRunInfo>>::Failure(
            Line("cannot be read: the past runs", s.Error()));
    return runs;
}

CFound<CLiveRunInfo> CLiveStore::Run(int64_t runId) {
    std::lock_guard lock(m_mutex);
    if (!m_db)
        return {};
    CStatement s = m_db.Prepare(std::string(kRunInfoSql) + "WHERE r.id=?");
    if (!s.Bind(1, runId).Next())
        return s.Error()
                   ? CFound<CLiveRunInfo>::Failure(Line("cannot be read: a past run", s.Error()))
                   : CFound<CLiveRunInfo>();
    return RunInfoOf(s);
}

CFound<std::vector<CLiveStoredQuery>> CLiveStore::RunQueries(int64_t runId) {
    std::lock_guard lock(m_mutex);
    if (!m_db)
        return {};
    const auto failure = [&](const CStorageError& e) {
        return CFound<std::vector<CLiveStoredQuery>>::Failure(
            Line("cannot be read: a past run", e));
    };
    {
        CStatement r = m_db.Prepare("SELECT 1 FROM runs WHERE id=?");
        if (!r.Bind(1, runId).Next())
            return r.Error() ? failure(r.Error()) : CFound<std::vector<CLiveStoredQuery>>();
    }
    std::vector<CLiveStoredQuery> queries;
    if (const CStorageError e = ReadQueries(m_db, runId, queries))
        return failure(e);
    return queries;
}

CFound<std::time_t> CLiveStore::FreshAnswer(const std::string& source, const std::string& url,
                                            std::time_t notBefore,
                                            std::vector<std::string>& suggestions,
                                            std::time_t* asked) {
    std::lock_guard lock(m_mutex);
    suggestions.clear();
    if (!m_db || m_bCacheBroken)
        return {};
    const auto failure = [&](const CStorageError& error) {
        m_bCacheBroken = true;
        suggestions.clear();
        return CFound<std::time_t>::Failure(Line("cannot be read: the stored answers", error) +
                                            " Every request is sent to the services.");
    };
    CStatement s = m_db.Prepare("SELECT id, asked FROM queries WHERE source=? AND url=? AND "
                                "status='ok' AND asked>=? ORDER BY asked DESC, id DESC LIMIT 1");
    if (!s.Bind(1, source).Bind(2, url).Bind(3, int64_t{notBefore}).Next())
        return s.Error() ? failure(s.Error()) : CFound<std::time_t>();
    const int64_t id = s.Int(0);
    const auto when = static_cast<std::time_t>(s.Int(1));
    CStatement k =
        m_db.Prepare("SELECT keyword FROM suggestions WHERE query_id=? ORDER BY position");
    k.Bind(1, id);
    while (k.Next())
        suggestions.push_back(k.Text(0).value_or(std::string()));
    if (k.Error())
        return failure(k.Error());
    if (asked)
        *asked = when;
    return when;
}

bool CLiveStore::SaveQuery(int64_t runId, const std::string& source, const std::string& query,
                           const std::string& url, std::time_t asked, const std::string& status,
                           bool fromCache, const std::vector<std::string>& suggestions) {
    std::lock_guard lock(m_mutex);
    if (!m_db || runId == 0)
        return false;
    CStorageError error;
    {
        CTransaction tx(m_db, CTransaction::Write);
        if (!tx)
            return Fail("the file is locked", tx.Error());
        CStatement q = m_db.Prepare("INSERT INTO queries(run_id, source, query, url, asked, "
                                    "status, from_cache) VALUES(?,?,?,?,?,?,?)");
        q.Bind(1, runId).Bind(2, source).Bind(3, query).Bind(4, url).Bind(5, int64_t{asked});
        bool ok = q.Bind(6, status).Bind(7, int64_t{fromCache}).Run();
        const int64_t queryId = m_db.LastInsertId();
        CStatement s =
            m_db.Prepare("INSERT INTO suggestions(query_id, position, keyword) VALUES(?,?,?)");
        for (size_t i = 0; ok && i < suggestions.size(); ++i)
            ok = s.Bind(1, queryId)
                     .Bind(2, static_cast<int64_t>(i + 1))
                     .Bind(3, suggestions[i])
                     .Run();
        error = !ok ? (q.Error() ? q.Error() : s.Error()) : tx.Commit();
    }
    if (error)
        return Fail("an answer cannot be written", error);
    return true;
}

CFound<CWikiTitle> CLiveStore::WikiTitle(const std::string& project, const std::string& keyword) {
    std::lock_guard lock(m_mutex);
    if (!m_db)
        return {};
    CStatement s =
        m_db.Prepare("SELECT title, checked FROM wiki_titles WHERE project=? AND keyword=?");
    if (!s.Bind(1, project).Bind(2, keyword).Next())
        return s.Error() ? CFound<CWikiTitle>::Failure(
                               Line("cannot be read: the Wikipedia titles", s.Error()))
                         : CFound<CWikiTitle>();
    return CWikiTitle{s.Text(0), static_cast<std::time_t>(s.Int(1))};
}

bool CLiveStore::SaveWikiTitles(
    const std::string& project,
    const std::vector<std::pair<std::string, std::optional<std::string>>>& titles,
    std::time_t now) {
    std::lock_guard lock(m_mutex);
    if (!m_db)
        return false;
    CStorageError error;
    {
        CTransaction tx(m_db, CTransaction::Write);
        if (!tx)
            return Fail("the file is locked", tx.Error());
        CStatement s = m_db.Prepare("INSERT OR REPLACE INTO wiki_titles(project, keyword, title, "
                                    "checked) VALUES(?,?,?,?)");
        bool ok = true;
        for (size_t i = 0; ok && i < titles.size(); ++i) {
            s.Bind(1, project).Bind(2, titles[i].first).Bind(4, int64_t{now});
            if (titles[i].second)
                s.Bind(3, *titles[i].second);
            else
                s.BindNull(3);
            ok = s.Run();
        }
        error = ok ? tx.Commit() : s.Error();
    }
    if (error)
        return Fail("Wikipedia titles cannot be written", error);
    return true;
}

CFound<CWikiViews> CLiveStore::WikiViews(const std::string& project, const std::string& title) {
    std::lock_guard lock(m_mutex);
    if (!m_db)
        return {};
    const auto failure = [&](const CStorageError& e) {
        return CFound<CWikiViews>::Failure(Line("cannot be read: the page views", e));
    };
    CWikiViews views;
    {
        CStatement f =
            m_db.Prepare("SELECT fetched FROM pageviews_fetched WHERE project=? AND title=?");
        if (!f.Bind(1, project).Bind(2, title).Next())
            return f.Error() ? failure(f.Error()) : CFound<CWikiViews>();
        views.fetched = static_cast<std::time_t>(f.Int(0));
    }
    CStatement m = m_db.Prepare("SELECT month, views FROM pageviews WHERE project=? AND title=?");
    m.Bind(1, project).Bind(2, title);
    while (m.Next())
        views.months[m.Text(0).value_or(std::string())] = m.Int(1);
    if (m.Error())
        return failure(m.Error());
    return views;
}

bool CLiveStore::SaveWikiViews(const std::string& project, const std::string& title,
                               const std::map<std::string, int64_t>& months, std::time_t now) {
    std::lock_guard lock(m_mutex);
    if (!m_db)
        return false;
    CStorageError error;
    {
        CTransaction tx(m_db, CTransaction::Write);
        if (!tx)
            return Fail("the file is locked", tx.Error());
        CStatement clear = m_db.Prepare("DELETE FROM pageviews WHERE project=? AND title=?");
        bool ok = clear.Bind(1, project).Bind(2, title).Run();
        CStatement add =
            m_db.Prepare("INSERT INTO pageviews(project, title, month, views) VALUES(?,?,?,?)");
        for (auto it = months.begin(); ok && it != months.end(); ++it)
            ok = add.Bind(1, project).Bind(2, title).Bind(3, it->first).Bind(4, it->second).Run();
        CStatement when = m_db.Prepare("INSERT OR REPLACE INTO pageviews_fetched(project, title, "
                                       "fetched) VALUES(?,?,?)");
        ok = ok && when.Bind(1, project).Bind(2, title).Bind(3, int64_t{now}).Run();
        error = ok ? tx.Commit()
                   : (clear.Error() ? clear.Error()
                      : add.Error() ? add.Error()
                                    : when.Error());
    }
    if (error)
        return Fail("page views cannot be written", error);
    return true;
}
