// The Live session and its demand figures against the fixture server: Wikipedia's two APIs
// faked on 127.0.0.1, the run's manual clock, a real live.sqlite.
#include "live/live_csv.h"
#include "live/live_demand_fetch.h"
#include "live/live_session.h"
#include "live/live_sources.h"
#include "live_manual_clock.h"
#include "platform/worker_set.h"
#include "support/fixture_server.h"
#include "support/test_env.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>
#include <set>

using namespace std::chrono_literals;
using Strings = std::vector<std::string>;

namespace {

// Wikipedia's query API and pageviews API, as far as the demand figures use them: titles are
// normalised (first letter upper case), redirects followed, unknown ones missing; views are
// per article and month, 404 for an article without any.
struct CWikiFake {
    std::map<std::string, std::string> redirects;
    std::set<std::string> articles;
    std::map<std::string, std::map<std::string, int64_t>> views; // "Title_x" -> "YYYYMM" -> n
    std::mutex mutex;
    int tooMany = 0; // pageviews requests still to refuse with 429
    std::string retryAfter;
    std::vector<Strings> titleBatches;

    void Serve(CFixtureServer& server) {
        server.On("/w/api.php", [this](const httplib::Request& req, httplib::Response& res) {
            Strings asked;
            const std::string all = req.get_param_value("titles");
            for (size_t pos = 0; pos <= all.size();) {
                size_t bar = all.find('|', pos);
                if (bar == std::string::npos)
                    bar = all.size();
                asked.push_back(all.substr(pos, bar - pos));
                pos = bar + 1;
            }
            nlohmann::json normalized = nlohmann::json::array(),
                           redirected = nlohmann::json::array(), pages = nlohmann::json::object();
            int missing = -1;
            for (const std::string& t : asked) {
                std::string n = t;
                if (!n.empty() && n[0] >= 'a' && n[0] <= 'z')
                    n[0] = static_cast<char>(n[0] - 32);
                if (n != t)
                    normalized.push_back({{"from", t}, {"to", n}});
                if (const auto r = redirects.find(n); r != redirects.end()) {
                    redirected.push_back({{"from", n}, {"to", r->second}});
                    n = r->second;
                }
                if (articles.count(n))
                    pages[std::to_string(pages.size() + 1)] = {{"ns", 0}, {"title", n}};
                else
                    pages[std::to_string(missing--)] = {{"ns", 0}, {"title", n}, {"missing", ""}};
            }
            {
                std::lock_guard lock(mutex);
                titleBatches.push_back(asked);
            }
            nlohmann::json q = {{"pages", pages}};
            if (!normalized.empty())
                q["normalized"] = normalized;
            if (!redirected.empty())
                q["redirects"] = redirected;
            res.set_content(nlohmann::json({{"batchcomplete", ""}, {"query", q}}).dump(),
                            "application/json");
        });
        server.Fallback([this](const httplib::Request& req, httplib::Response& res) {
            const std::string from = "/all-access/user/";
            const size_t a = req.path.find(from), m = req.path.find("/monthly/");
            if (req.path.rfind("/pv/", 0) != 0 || a == std::string::npos ||
                m == std::string::npos) {
                res.status = 400;
                return;
            }
            const std::string article = req.path.substr(a + from.size(), m - a - from.size());
            {
                std::lock_guard lock(mutex);
                if (tooMany > 0) {
                    --tooMany;
                    res.status = 429;
                    res.set_header("Retry-After", retryAfter);
                    return;
                }
            }
            const auto v = views.find(article);
            if (v == views.end()) {
                res.status = 404;
                res.set_content(R"({"type":"not found"})", "application/json");
                return;
            }
            nlohmann::json items = nlohmann::json::array();
            for (const auto& [month, n] : v->second)
                items.push_back({{"project", "en.wikipedia"},
                                 {"article", article},
                                 {"granularity", "monthly"},
                                 {"timestamp", month + "0100"},
                                 {"agent", "user"},
                                 {"views", n}});
            res.set_content(nlohmann::json({{"items", items}}).dump(), "application/json");
        });
    }
};

// The manual clock's wall time (1700000000) is in November 2023: the last full months are
// 2022-11 ... 2023-10.
struct LiveDemandTest : ::testing::Test {
    CFixtureServer server;
    CWikiFake wiki;
    std::shared_ptr<CLiveManualClock> clock = std::make_shared<CLiveManualClock>();
    CTempProgramFolder folder;
    CLiveStore store;

    void SetUp() override {
        wiki.redirects = {{"Seo", "Search engine optimization"}};
        wiki.articles = {"Search engine optimization", "Keyword research", "Empty page"};
        wiki.views = {{"Search_engine_optimization", {{"202309", 900}, {"202310", 1200}}},
                      {"Keyword_research", {{"202301", 5}, {"202309", 70}}}};
        wiki.Serve(server);
        ASSERT_TRUE(store.Open(folder.PathOf(kLiveDatabaseName))) << store.LastError();
    }
    CLiveDemandConfig Config() {
        CLiveDemandConfig c;
        c.titlesUrl = server.BaseUrl() + "/w/api.php?action=query&format=json&titles={titles}";
        c.pageviewsUrl =
            server.BaseUrl() + "/pv/{project}/all-access/user/{article}/monthly/{start}/{end}";
        c.interval = 0ms;
        c.userAgent = "Lexoria/1.0 (+https://www.fennimore.example/lexoria/)";
        return c;
    }
    size_t Requests() {
        size_t n = 0;
        for (const CRecordedRequest& r : server.Requests())
            n += r.path == "/w/api.php" || r.path.rfind("/pv/", 0) == 0;
        return n;
    }
};

TEST_F(LiveDemandTest, TitlesInOneBatchRedirectsFollowedMissingOnesWithoutAFigure) {
    CLiveDemandFetch fetch(Config(), &store, *clock);
    const Strings keywords = {"seo", "search  engine optimization", "no such thing",
                              "keyword research"};
    const CLiveDemand d = fetch.Fetch(keywords);
    ASSERT_EQ(wiki.titleBatches.size(), 1u);
    EXPECT_EQ(wiki.titleBatches[0],
              (Strings{"seo", "search engine optimization", "no such thing", "keyword research"}));
    // Two keywords lead to one article: its views are asked once.
    EXPECT_EQ(d.requests, 3u);
    EXPECT_EQ(Requests(), 3u);
    ASSERT_EQ(d.months.size(), 12u);
    EXPECT_EQ(d.months.front(), "2022-11");
    EXPECT_EQ(d.months.back(), "2023-10");
    ASSERT_EQ(d.figures.size(), 4u);
    EXPECT_EQ(d.figures[0].title, "Search engine optimization");
    EXPECT_EQ(d.figures[0].Last(), 1200);
    EXPECT_EQ(d.figures[0].months[10], 900);
    EXPECT_EQ(d.figures[1].title, "Search engine optimization");
    EXPECT_EQ(d.figures[2].title, "");
    EXPECT_FALSE(d.figures[2].Last());
    EXPECT_EQ(d.figures[3].title, "Keyword research");
    EXPECT_TRUE(d.problem.empty()) << d.problem;
    // Every request says who asks.
    for (const CRecordedRequest& r : server.Requests())
        EXPECT_EQ(r.Header("User-Agent"), "Lexoria/1.0 (+https://www.fennimore.example/lexoria/)");
}

TEST_F(LiveDemandTest, MonthsWithoutDataHaveNoFigure) {
    CLiveDemandFetch fetch(Config(), &store, *clock);
    const CLiveDemand d = fetch.Fetch({"keyword research", "empty page"});
    EXPECT_TRUE(d.problem.empty()) << d.problem;
    const CLiveDemandFigure& kr = d.figures[0];
    EXPECT_EQ(kr.months[2], 5);   // 2023-01
    EXPECT_EQ(kr.months[10], 70); // 2023-09
    EXPECT_FALSE(kr.months[11]);  // October has no data: no "Wiki views", not 0
    EXPECT_FALSE(kr.Last());
    EXPECT_FALSE(kr.months[0]);
    // An article the API has nothing for (404) is an article without figures, not a failure.
    EXPECT_EQ(d.figures[1].title, "Empty page");
    for (const auto& m : d.figures[1].months)
        EXPECT_FALSE(m);
}

TEST_F(LiveDemandTest, KeptFiguresAreUsedForSevenDaysThenAskedAgain) {
    const CLiveDemand first = CLiveDemandFetch(Config(), &store, *clock).Fetch({"seo"});
    EXPECT_EQ(first.requests, 2u);
    clock->Advance(std::chrono::hours(24 * 6));
    const CLiveDemand again = CLiveDemandFetch(Config(), &store, *clock).Fetch({"seo"});
    EXPECT_EQ(again.requests, 0u);
    EXPECT_EQ(Requests(), 2u);
    EXPECT_EQ(again.figures[0].title, "Search engine optimization");
    EXPECT_EQ(again.figures[0].Last(), 1200);
    // Missing titles are kept too: no request for them within the week.
    EXPECT_EQ(CLiveDemandFetch(Config(), &store, *clock).Fetch({"no such thing"}).requests, 1u);
    EXPECT_EQ(CLiveDemandFetch(Config(), &store, *clock).Fetch({"no such thing"}).requests, 0u);
    clock->Advance(std::chrono::hours(24 * 2));
    const CLiveDemand later = CLiveDemandFetch(Config(), &store, *clock).Fetch({"seo"});
    EXPECT_EQ(later.requests, 2u);
}

TEST_F(LiveDemandTest, ALongRetryAfterOnThePageviewsApiLeavesTheFiguresEmptyAndSaysSoOnce) {
    wiki.tooMany = 100;
    wiki.retryAfter = "3600";
    const CLiveDemand d =
        CLiveDemandFetch(Config(), &store, *clock).Fetch({"seo", "keyword research"});
    // Asked no more after the refusal: one titles batch, one pageviews request.
    EXPECT_EQ(d.requests, 2u);
    EXPECT_EQ(d.figures[0].title, "");
    EXPECT_FALSE(d.figures[0].Last());
    EXPECT_FALSE(d.figures[1].Last());
    EXPECT_EQ(d.problem, "Wikipedia views are missing for some keywords: Wikipedia asked to wait "
                         "(too many requests, HTTP 429).");
    // Nothing wrong was kept: the next fetch asks the views again.
    wiki.tooMany = 0;
    EXPECT_EQ(CLiveDemandFetch(Config(), &store, *clock).Fetch({"seo"}).requests, 1u);
}

TEST_F(LiveDemandTest, AShortRetryAfterIsWaitedOutOnTheRunsClock) {
    wiki.tooMany = 1;
    wiki.retryAfter = "5";
    CLiveDemandFetch fetch(Config(), &store, *clock);
    CLiveDemand d;
    std::thread t([&] { d = fetch.Fetch({"seo"}); });
    ASSERT_TRUE(WaitUntil([&] { return clock->Waiting() == 1; }));
    EXPECT_EQ(clock->NextWake() - clock->SteadyNow(), 5s);
    clock->Advance(5s);
    t.join();
    EXPECT_EQ(d.requests, 3u);
    EXPECT_EQ(d.figures[0].Last(), 1200);
    EXPECT_TRUE(d.problem.empty()) << d.problem;
}

TEST_F(LiveDemandTest, RequestsArePacedByTheInterval) {
    CLiveDemandConfig c = Config();
    c.interval = 750ms;
    CLiveDemandFetch fetch(c, &store, *clock);
    CLiveDemand d;
    std::thread t([&] { d = fetch.Fetch({"seo"}); });
    // The views request waits the interval after the titles request.
    ASSERT_TRUE(WaitUntil([&] { return clock->Waiting() == 1; }));
    EXPECT_EQ(Requests(), 1u);
    EXPECT_EQ(clock->NextWake() - clock->SteadyNow(), 750ms);
    clock->Advance(750ms);
    t.join();
    EXPECT_EQ(Requests(), 2u);
}

TEST_F(LiveDemandTest, StopEndsAWaitingFetchAtOnce) {
    CLiveDemandConfig c = Config();
    c.interval = 60000ms;
    CLiveDemandFetch fetch(c, &store, *clock);
    CLiveDemand d;
    std::thread t([&] { d = fetch.Fetch({"seo"}); });
    ASSERT_TRUE(WaitUntil([&] { return clock->Waiting() == 1; }));
    fetch.Stop();
    t.join();
    EXPECT_TRUE(d.stopped);
    EXPECT_EQ(Requests(), 1u);
}

TEST_F(LiveDemandTest, TheBudgetCapsTheRequestsAndIsSaid) {
    CLiveDemandConfig c = Config();
    c.budget = 2;
    const CLiveDemand d =
        CLiveDemandFetch(c, &store, *clock).Fetch({"seo", "keyword research", "empty page"});
    EXPECT_EQ(d.requests, 2u);
    EXPECT_EQ(Requests(), 2u);
    EXPECT_EQ(d.problem,
              "Wikipedia views are missing for some keywords: the budget of 2 requests is spent.");
}

// A 300-keyword run: one titles request per 50 keywords and one views request per article.
TEST_F(LiveDemandTest, ThreeHundredKeywordsCostOneRequestPerFiftyPlusOnePerArticle) {
    Strings keywords;
    for (int i = 0; i < 300; ++i) {
        keywords.push_back("keyword " + std::to_string(i));
        if (i % 3 == 0)
            wiki.articles.insert("Keyword " + std::to_string(i));
    }
    CLiveDemandConfig c = Config();
    c.budget = 1000;
    const CLiveDemand d = CLiveDemandFetch(c, &store, *clock).Fetch(keywords);
    EXPECT_EQ(wiki.titleBatches.size(), 6u);
    EXPECT_EQ(Requests(), 6u + 100u);
    EXPECT_EQ(d.requests, Requests());
}

TEST(LiveDemandSources, TheDemandKeysAreNoServices) {
    const std::vector<std::pair<std::string, std::string>> section = {
        {"wikipedia_titles", "http://127.0.0.1:9/t?x={titles}"},
        {"Wikipedia_Pageviews", "http://127.0.0.1:9/p/{article}"},
        {"mine", "http://127.0.0.1:9/s?q={searchTerms}"}};
    const std::vector<CLiveSource> s = LiveSources(section);
    ASSERT_EQ(s.size(), BuiltInLiveSources().size() + 1);
    EXPECT_EQ(s.back().key, "mine");
    EXPECT_EQ(LiveDemandTemplate(section, kLiveWikiTitlesKey, "d"),
              "http://127.0.0.1:9/t?x={titles}");
    EXPECT_EQ(LiveDemandTemplate(section, kLiveWikiPageviewsKey, "d"),
              "http://127.0.0.1:9/p/{article}");
    EXPECT_EQ(
        LiveDemandTemplate({{"wikipedia_titles", "ftp://x/{titles}"}}, kLiveWikiTitlesKey, "d"),
        "d");
}

// ---- the session ----------------------------------------------------------------------------

struct CResultSink : ILiveSessionSink {
    std::mutex mutex;
    Strings lines;
    std::optional<CLiveResult> result;
    std::atomic<int> begun{0};
    void OnBegun(const CLiveBegun&) override { ++begun; }
    void OnLine(const std::string& l) override {
        std::lock_guard lock(mutex);
        lines.push_back(l);
    }
    void OnResult(const CLiveResult& r) override {
        std::lock_guard lock(mutex);
        result = r;
    }
    bool Done() {
        std::lock_guard lock(mutex);
        return result.has_value();
    }
};

struct LiveSessionTest : LiveDemandTest {
    CWorkerSet workers;
    std::shared_ptr<CLiveHistory> history =
        std::make_shared<CLiveHistory>(folder.PathOf(kLiveDatabaseName));
    std::string googleBody, bingBody;
    int bingStatus = 200;

    void SetUp() override {
        LiveDemandTest::SetUp();
        server.On("/google", [this](const httplib::Request& req, httplib::Response& res) {
            res.set_content(R"([")" + req.get_param_value("q") + R"(",)" + googleBody + "]",
                            "application/json");
        });
        server.On("/bing", [this](const httplib::Request& req, httplib::Response& res) {
            res.status = bingStatus;
            res.set_content(R"([")" + req.get_param_value("q") + R"(",)" + bingBody + "]",
                            "application/json");
        });
    }
    void TearDown() override { workers.StopAndJoinAll(); }
    std::vector<CLiveSource> Sources() {
        return {
            {"Google", "google", server.BaseUrl() + "/google?q={q}", ELiveReply::OpenSearch, false},
            {"Bing", "bing", server.BaseUrl() + "/bing?q={q}", ELiveReply::OpenSearch, false}};
    }
    CLiveResult Run(const Strings& seeds, bool demand = true) {
        CLiveSessionSetup setup;
        setup.sources = Sources();
        setup.settings.sources = {"google", "bing"};
        setup.settings.interval = 0ms;
        setup.settings.timeout = 5000ms;
        setup.settings.refresh = true;
        setup.settings.demand = demand;
        setup.seeds = seeds;
        setup.titlesUrl = Config().titlesUrl;
        setup.pageviewsUrl = Config().pageviewsUrl;
        setup.userAgent = "Lexoria/1.0";
        setup.history = history;
        setup.clock = clock;
        auto sink = std::make_shared<CResultSink>();
        auto session = std::make_shared<CLiveSession>(setup, sink);
        session->Start([this](std::function<void()> w, std::function<void()> s) {
            workers.Start(std::move(w), std::move(s));
        });
        EXPECT_TRUE(WaitUntil([&] { return sink->Done(); }));
        workers.StopAndJoinAll();
        lines = sink->lines;
        return sink->result.value_or(CLiveResult());
    }
    const CLiveInsight* Of(const CLiveResult& r, const std::string& keyword) {
        for (size_t i = 0; i < r.rows.size(); ++i)
            if (r.rows[i].keyword == keyword)
                return &r.insight[i];
        return nullptr;
    }
    Strings lines;
};

TEST_F(LiveSessionTest, ScoresGroupsAndDemandOfEveryKeyword) {
    googleBody = R"(["seo tools","keyword research","seo tools free"])";
    bingBody = R"(["keyword research","seo audit","seo tools"])";
    const CLiveResult r = Run({"seo"});
    ASSERT_EQ(r.rows.size(), 4u);
    EXPECT_TRUE(r.allAnswered);
    EXPECT_FALSE(r.hasPrevious);
    EXPECT_EQ(r.Summary(), "4 keywords");
    // 1/1 + 1/3, and 1/2 + 1/1: agreement and a high place both count.
    EXPECT_NEAR(Of(r, "seo tools")->score, 1.0 + 1.0 / 3, 1e-9);
    EXPECT_NEAR(Of(r, "keyword research")->score, 1.5, 1e-9);
    EXPECT_NEAR(Of(r, "seo audit")->score, 0.5, 1e-9);
    EXPECT_EQ(Of(r, "seo tools")->group, "tools");
    EXPECT_EQ(Of(r, "seo tools free")->group, "tools");
    EXPECT_EQ(Of(r, "seo audit")->group, "other");
    EXPECT_EQ(Of(r, "keyword research")->wikiTitle, "Keyword research");
    EXPECT_FALSE(Of(r, "keyword research")->wikiViews); // October has no data
    EXPECT_EQ(Of(r, "seo tools")->wikiTitle, "");
    EXPECT_TRUE(r.demandAsked);
    EXPECT_EQ(r.demandRequests, 2u);
    ASSERT_EQ(r.groups.size(), 2u);
    EXPECT_EQ(r.groups[0], (std::pair<std::string, size_t>{"tools", 2}));
}

TEST_F(LiveSessionTest, DemandOffAsksNothingOfWikipedia) {
    googleBody = R"(["keyword research"])";
    bingBody = "[]";
    const CLiveResult r = Run({"seo"}, false);
    EXPECT_FALSE(r.demandAsked);
    EXPECT_EQ(Requests(), 0u);
    EXPECT_EQ(r.insight[0].wikiTitle, "");
}

TEST_F(LiveSessionTest, SeveralSeedsAreOneRunWithinTheBudget) {
    EXPECT_EQ(LiveSeedsOfText("seo\n\n  seo  tools \r\nSEO\nads"),
              (Strings{"seo", "seo tools", "ads"}));
    EXPECT_EQ(LivePlanQueries({"seo", "ads"}, ELiveExpansion::Seed), (Strings{"seo", "ads"}));
    EXPECT_EQ(LivePlanQueries({"a", "A"}, ELiveExpansion::Seed), (Strings{"a"}));
    googleBody = R"(["x"])";
    bingBody = R"(["y"])";
    const CLiveResult r = Run({"seo", "ads"}, false);
    EXPECT_EQ(server.CountRequests("/google"), 2u);
    EXPECT_EQ(server.CountRequests("/bing"), 2u);
    const CFound<std::vector<CLiveRunInfo>> runs = store.Runs(LiveSeedKey({"seo", "ads"}));
    ASSERT_TRUE(runs);
    ASSERT_EQ(runs->size(), 1u);
    EXPECT_EQ((*runs)[0].seed, "seo\nads");
    EXPECT_EQ((*runs)[0].queries, 4u);
}

// A source that fails in the second run takes none of its keywords away: they are not gone,
// and the summary says the comparison is partial.
TEST_F(LiveSessionTest, ASourceFailingInTheNextRunMakesNoneOfItsKeywordsGone) {
    googleBody = R"(["seo tools","seo audit"])";
    bingBody = R"(["bing only"])";
    const CLiveResult first = Run({"seo"}, false);
    ASSERT_EQ(first.rows.size(), 3u);
    clock->Advance(std::chrono::hours(1));
    googleBody = R"(["seo tools","seo news"])";
    bingStatus = 500;
    const CLiveResult second = Run({"seo"}, false);
    EXPECT_FALSE(second.allAnswered);
    ASSERT_TRUE(second.hasPrevious);
    EXPECT_EQ(second.gone, (Strings{"seo audit"}));
    EXPECT_EQ(second.newCount, 1u);
    EXPECT_EQ(Of(second, "seo news")->change, "new");
    EXPECT_EQ(Of(second, "seo tools")->change, "");
    EXPECT_TRUE(second.change.partial);
    const std::string summary = second.Summary();
    EXPECT_EQ(summary.rfind("2 keywords, 1 new, 1 gone since ", 0), 0u) << summary;
    EXPECT_NE(summary.find("(compared on 1 queries; 1 query was not answered in both runs)"),
              std::string::npos)
        << summary;

    // The same run read back from the file, without the network, is the same list.
    server.ClearLog();
    const CFound<CLiveResult> loaded = LoadLiveRun(store, second.runId, Sources());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(server.Requests().size(), 0u);
    ASSERT_EQ(loaded->rows.size(), 2u);
    EXPECT_EQ(loaded->rows[1].keyword, "seo news");
    EXPECT_EQ(loaded->gone, second.gone);
    EXPECT_EQ(loaded->newCount, 1u);
    EXPECT_FALSE(loaded->allAnswered);
    EXPECT_EQ(loaded->insight[0].score, 1.0);
    // Any two runs compared, in either order.
    const CFound<CLiveChange> ch = CompareStoredRuns(store, second.runId, first.runId);
    ASSERT_TRUE(ch);
    EXPECT_EQ(ch->gone, (Strings{"seo audit"}));
    EXPECT_EQ(ch->added, (Strings{"seo news"}));
    EXPECT_FALSE(LoadLiveRun(store, second.runId + 10, Sources()));
}

TEST_F(LiveSessionTest, DemandFiguresOfAPastRunComeFromTheFile) {
    googleBody = R"(["seo"])";
    bingBody = "[]";
    const CLiveResult r = Run({"seo"});
    ASSERT_EQ(r.rows.size(), 1u);
    EXPECT_EQ(r.insight[0].wikiViews, 1200);
    server.ClearLog();
    clock->Advance(std::chrono::hours(24 * 30)); // old figures are still what the run had
    const CFound<CLiveResult> loaded = LoadLiveRun(store, r.runId, Sources());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(server.Requests().size(), 0u);
    EXPECT_EQ(loaded->insight[0].wikiTitle, "Search engine optimization");
}

// ---- past and stopped runs without the network -----------------------------------------------

// The runs row holding mark is damaged: the overflow page of its long seed where mark stands
// is made to point past the end of the file, so that row cannot be read and the others can.
// The file must be closed (its log written back).
void DamageRowHolding(const std::string& path, const std::string& mark) {
    FILE* f = std::fopen(path.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    std::string bytes;
    char buf[65536];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
        bytes.append(buf, n);
    ASSERT_GT(bytes.size(), 100u);
    size_t pageSize =
        (static_cast<unsigned char>(bytes[16]) << 8) | static_cast<unsigned char>(bytes[17]);
    if (pageSize == 1)
        pageSize = 65536;
    const size_t at = bytes.find(mark);
    ASSERT_NE(at, std::string::npos);
    ASSERT_EQ(bytes.find(mark, at + 1), std::string::npos);
    ASSERT_GE(at, pageSize);
    const char next[4] = {0x7f, 0x7f, 0x7f, 0x7f};
    ASSERT_EQ(std::fseek(f, static_cast<long>(at / pageSize * pageSize), SEEK_SET), 0);
    ASSERT_EQ(std::fwrite(next, 1, 4, f), 4u);
    std::fclose(f);
}

// A past run is read alone: a damaged row of another run does not keep it from opening; the
// damaged run's failure carries its line, and a run not there is nothing.
TEST(LiveLoadRun, ReadsThatRunAloneAndTellsWhyItCannot) {
    CTempProgramFolder folder;
    const std::string path = folder.PathOf(kLiveDatabaseName);
    const std::vector<CLiveSource> sources = {
        {"Google", "google", "http://127.0.0.1:9/g?q={q}", ELiveReply::OpenSearch, false}};
    // Long enough to need overflow pages after the one the mark is on.
    const std::string mark = "damaged-row-mark";
    const std::string longSeed = std::string(5000, 'a') + mark + std::string(12000, 'b');
    int64_t damaged = 0, good = 0;
    {
        CLiveStore store;
        ASSERT_TRUE(store.Open(path)) << store.LastError();
        damaged = store.BeginRun(longSeed, "long", "sources=google;expansion=seed", 100);
        store.FinishRun(damaged, 110, false);
        good = store.BeginRun("seo", "seo", "sources=google;expansion=seed", 200);
        ASSERT_TRUE(store.SaveQuery(good, "google", "seo", "u", 200, "ok", false, {"seo tools"}));
        store.FinishRun(good, 210, false);
        ASSERT_TRUE(LoadLiveRun(store, damaged, sources));
    }
    DamageRowHolding(path, mark);

    CLiveStore store;
    ASSERT_TRUE(store.Open(path)) << store.LastError();
    const CFound<CLiveResult> loaded = LoadLiveRun(store, good, sources);
    ASSERT_TRUE(loaded) << loaded.Error();
    ASSERT_EQ(loaded->rows.size(), 1u);
    EXPECT_EQ(loaded->rows[0].keyword, "seo tools");
    EXPECT_EQ(loaded->seed, "seo");
    EXPECT_TRUE(loaded->allAnswered);

    const CFound<CLiveResult> broken = LoadLiveRun(store, damaged, sources);
    EXPECT_FALSE(broken);
    ASSERT_TRUE(broken.Failed());
    EXPECT_EQ(broken.Error().rfind("The Live history (" + path + ") cannot be read: a past run", 0),
              0u)
        << broken.Error();
    EXPECT_NE(broken.Error().find("malformed"), std::string::npos) << broken.Error();
    // The list of every run meets the damaged row too.
    EXPECT_TRUE(store.Runs(std::string()).Failed());

    const CFound<CLiveResult> none = LoadLiveRun(store, good + 1, sources);
    EXPECT_FALSE(none);
    EXPECT_FALSE(none.Failed());
}

// A run stopped before its end is compared on the queries both runs answered: the previous
// run's keywords of the queries it never asked are not gone, and the summary says the
// comparison is partial.
TEST(LiveStoppedRun, OnlyTheQueriesBothAnsweredAreCompared) {
    CLiveStoredRun previous;
    previous.id = 1;
    previous.started = 1700000000;
    previous.queries = {{"google", "seo", "ok", false, {"seo tools", "seo audit"}},
                        {"bing", "seo", "http 500", false, {}},
                        {"google", "seo a", "ok", false, {"seo agency", "seo tools"}},
                        {"google", "seo b", "ok", false, {"seo book"}}};
    // Stopped after two answers (bing's "seo" was answered this time, but not before).
    const std::vector<CLiveStoredQuery> answered = {
        {"google", "SEO", "ok", false, {"seo tools", "seo news"}},
        {"bing", "seo", "ok", false, {"seo bing"}}};
    const std::vector<CLiveRow> rows = {CLiveRow{"seo tools", 1, 1, "SEO", false},
                                        CLiveRow{"seo news", 1, 2, "SEO", true},
                                        CLiveRow{"seo bing", 2, 1, "seo", true}};
    const CLiveResult r = LiveStoppedResult(rows, answered, previous);
    ASSERT_EQ(r.rows.size(), 3u);
    EXPECT_EQ(r.rows[0].keyword, "seo tools");
    EXPECT_FALSE(r.rows[0].isNew);
    EXPECT_TRUE(r.rows[1].isNew);
    EXPECT_FALSE(r.rows[2].isNew); // its query was not answered before: not new
    EXPECT_EQ(r.insight[1].change, "new");
    EXPECT_EQ(r.insight[2].change, "");
    EXPECT_EQ(r.gone, (Strings{"seo audit"})); // not "seo agency" nor "seo book"
    EXPECT_EQ(r.newCount, 1u);
    EXPECT_TRUE(r.hasPrevious);
    EXPECT_FALSE(r.allAnswered);
    EXPECT_TRUE(r.groups.empty());
    EXPECT_EQ(r.insight[0].group, "");
    EXPECT_EQ(r.change.compared, 1u);
    EXPECT_EQ(r.change.leftOut, 3u);
    const std::string summary = r.Summary();
    EXPECT_EQ(summary.rfind("3 keywords, 1 new, 1 gone since ", 0), 0u) << summary;
    EXPECT_NE(summary.find("(compared on 1 queries; 3 queries were not answered in both runs)"),
              std::string::npos)
        << summary;
}

// ---- exports --------------------------------------------------------------------------------

TEST(LiveInsightCsv, GroupScoreDemandAndChangeArePlainCells) {
    CLiveResult r;
    r.sourceNames = {"Google", "Bing"};
    r.rows = {CLiveRow{"seo tools", 3, 1, "seo", true}, CLiveRow{"=cmd", 1, 2, "seo", false}};
    r.insight.resize(2);
    r.insight[0] = {"tools", 1.75, "Seo tools", 48210, "new"};
    r.insight[1] = {"other", 1.0 / 3, "", std::nullopt, ""};
    r.gone = {"seo audit"};
    const CLiveExport e = LiveExportOf(r, true);
    EXPECT_EQ(LiveCsv(e.Pointers(), e.insight, r.sourceNames),
              "keyword,sources,best_position,query,new,group,score,wiki_title,wiki_views,change\r\n"
              "seo tools,Google; Bing,1,seo,1,tools,1.75,Seo tools,48210,new\r\n"
              "'=cmd,Google,2,seo,0,other,0.3333,,,\r\n"
              "seo audit,,,,0,,,,,gone\r\n");
    EXPECT_EQ(LiveScoreText(2.0), "2");
    EXPECT_EQ(LiveScoreText(0.0), "0");
    EXPECT_EQ(LiveScoreText(1.0 + 1.0 / 3), "1.3333");
}

} // namespace
