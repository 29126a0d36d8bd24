// CLiveRun against the in-process fixture server: the services' real reply forms, pacing and
// time-outs on the run's clock, pauses, the cache, the history's record of a run, abort.
#include "live/live_run.h"
#include "live/live_store.h"
#include "live_manual_clock.h"
#include "live_test_data.h"
#include "platform/worker_set.h"
#include "support/fixture_server.h"
#include "support/gate.h"
#include "support/test_env.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <thread>

using namespace std::chrono_literals;
using Strings = std::vector<std::string>;

namespace {

// Collects what a run reports, from any thread.
struct CRecordingSink : ILiveRunSink {
    std::mutex mutex;
    std::vector<CLiveAnswer> answers;
    Strings lines;
    CLiveProgress last;
    std::vector<CLiveSourceStatus> statuses; // every report, in order
    std::atomic<int> finished{0};
    void OnAnswer(const CLiveAnswer& a) override {
        std::lock_guard lock(mutex);
        answers.push_back(a);
    }
    void OnLine(const std::string& l) override {
        std::lock_guard lock(mutex);
        lines.push_back(l);
    }
    void OnProgress(const CLiveProgress& p) override {
        std::lock_guard lock(mutex);
        last = p;
    }
    void OnSourceStatus(const CLiveSourceStatus& st) override {
        std::lock_guard lock(mutex);
        statuses.push_back(st);
    }
    void OnFinished(bool) override { ++finished; }
    // The source's line as it stands; empty when it had nothing to say.
    std::string StatusLine(size_t source) {
        std::lock_guard lock(mutex);
        for (auto it = statuses.rbegin(); it != statuses.rend(); ++it)
            if (it->source == source)
                return it->line;
        return std::string();
    }
    // The causes a source's reports gave, in order, each once.
    Strings Causes(size_t source) {
        std::lock_guard lock(mutex);
        Strings out;
        for (const CLiveSourceStatus& st : statuses)
            if (st.source == source && !st.cause.empty() && (out.empty() || out.back() != st.cause))
                out.push_back(st.cause);
        return out;
    }
    Strings Lines() {
        std::lock_guard lock(mutex);
        return lines;
    }
    size_t AnswerCount() {
        std::lock_guard lock(mutex);
        return answers.size();
    }
    bool HasLine(const std::string& text) {
        const Strings l = Lines();
        return std::find(l.begin(), l.end(), text) != l.end();
    }
};

// The runs row of a history file: finished (-1 when NULL) and aborted.
std::pair<long long, int> RunRow(const std::string& path, int64_t id) {
    sqlite3* db = nullptr;
    std::pair<long long, int> row{-2, -1};
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "SELECT finished, aborted FROM runs WHERE id=?", -1, &st, nullptr);
        sqlite3_bind_int64(st, 1, id);
        if (sqlite3_step(st) == SQLITE_ROW)
            row = {sqlite3_column_type(st, 0) == SQLITE_NULL ? -1 : sqlite3_column_int64(st, 0),
                   sqlite3_column_int(st, 1)};
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return row;
}

// Remembers the begin a run reports.
struct CBeginSink : CRecordingSink {
    std::atomic<int64_t> runId{0};
    void OnBegun(const CLiveBegun& b) override { runId = b.runId; }
};

// One path per source on the fixture server, each answering a recorded reply; every request
// is stamped with the run's clock.
struct LiveRunTest : ::testing::Test {
    CGate gate; // outlives the server's handler threads
    CFixtureServer server;
    std::shared_ptr<CLiveManualClock> clock = std::make_shared<CLiveManualClock>();
    std::mutex stampMutex;
    std::map<std::string, std::vector<CLiveClock::TimePoint>> stamps;
    CWorkerSet workers;

    void TearDown() override {
        // Handlers parked in gate.Wait() are released first, so no worker is joined while its
        // reply is still being held back.
        gate.Open();
        workers.StopAndJoinAll();
    }

    void Serve(const std::string& path, const std::string& body, const std::string& type,
               int status = 200) {
        server.On(path, [=, this](const httplib::Request&, httplib::Response& res) {
            {
                std::lock_guard lock(stampMutex);
                stamps[path].push_back(clock->SteadyNow());
            }
            res.status = status;
            res.set_content(body, type);
        });
    }
    CLiveSource Source(const std::string& name, const std::string& path,
                       ELiveReply reply = ELiveReply::OpenSearch) {
        return CLiveSource{name, name, server.BaseUrl() + path + "?q={q}&hl={lang}&gl={country}",
                           reply, false};
    }
    CLiveRunConfig Config(std::vector<CLiveSource> sources, Strings queries) {
        CLiveRunConfig c;
        c.sources = std::move(sources);
        c.queries = std::move(queries);
        c.interval = 0ms;
        c.timeout = 5000ms;
        c.userAgent = "Lexoria/1.0 (+https://www.fennimore.example/lexoria/)";
        return c;
    }
    std::shared_ptr<CLiveRun> Run(CLiveRunConfig cfg, std::shared_ptr<CRecordingSink> sink) {
        auto run = std::make_shared<CLiveRun>(std::move(cfg), sink);
        run->Start([this](std::function<void()> w, std::function<void()> s) {
            workers.Start(std::move(w), std::move(s));
        });
        return run;
    }
    static bool Finished(const std::shared_ptr<CRecordingSink>& sink) {
        return WaitUntil([&] { return sink->finished.load() > 0; });
    }
};

} // namespace

TEST_F(LiveRunTest, SixSourcesAnswerInTheirOwnFormats) {
    Serve("/google", LiveFixture("google.json"), "text/javascript; charset=UTF-8");
    Serve("/youtube", LiveFixture("youtube.json"), "text/javascript; charset=UTF-8");
    Serve("/bing", LiveFixture("bing.json"), "application/json; charset=utf-8");
    Serve("/ddg", LiveFixture("duckduckgo.json"), "application/x-suggestions+json");
    Serve("/wiki", LiveFixture("wikipedia.json"), "application/json; charset=utf-8");
    Serve("/amazon", LiveFixture("amazon.json"), "application/json;charset=UTF-8");
    auto sink = std::make_shared<CRecordingSink>();
    auto run =
        Run(Config({Source("Google", "/google"), Source("YouTube", "/youtube"),
                    Source("Bing", "/bing"), Source("DuckDuckGo", "/ddg"),
                    Source("Wikipedia", "/wiki"), Source("Amazon", "/amazon", ELiveReply::Amazon)},
                   {"seo"}),
            sink);
    ASSERT_TRUE(Finished(sink));
    // Six sources work side by side, yet the run as a whole reports its end once.
    EXPECT_EQ(sink->finished.load(), 1);
    ASSERT_EQ(sink->answers.size(), 6u);
    // Answers arrive in whatever order the sources reply, so they are keyed by a.source, the
    // position in the configured list: 0 is Google and 5 is Amazon.
    std::map<size_t, Strings> bySource;
    for (const CLiveAnswer& a : sink->answers) {
        EXPECT_EQ(a.query, "seo");
        EXPECT_FALSE(a.fromCache);
        bySource[a.source] = a.suggestions;
    }
    EXPECT_EQ(bySource[0].size(), 4u);
    // Amazon is the one source set up with its own reply form; the exact list also checks that
    // suggestions keep their order.
    EXPECT_EQ(bySource[5], (Strings{"seo book", "seo tools", "seo for dummies"}));
    EXPECT_TRUE(sink->lines.empty());
    EXPECT_EQ(sink->last.done, 6u);
    EXPECT_EQ(sink->last.planned, 6u);
    const auto req = server.Requests();
    ASSERT_EQ(req.size(), 6u);
    for (const CRecordedRequest& r : req) {
        EXPECT_EQ(r.Header("User-Agent"), "Lexoria/1.0 (+https://www.fennimore.example/lexoria/)");
        EXPECT_NE(r.target.find("q=seo&hl=en&gl=us"), std::string::npos) << r.target;
    }
}

// The two bodies are not UTF-8, and the charset is named in the Content-Type header. The
// suggestions must come out as UTF-8 in both cases.
TEST_F(LiveRunTest, GoogleCharsetsAreDecoded) {
    Serve("/latin1", LiveFixture("google_latin1.json"), "text/javascript; charset=ISO-8859-1");
    Serve("/cp1251", LiveFixture("google_cp1251.json"), "text/javascript; charset=windows-1251");
    auto sink = std::make_shared<CRecordingSink>();
    Run(Config({Source("Google", "/latin1"), Source("Google RU", "/cp1251")}, {"caf\xC3\xA9"}),
        sink);
    ASSERT_TRUE(Finished(sink));
    ASSERT_EQ(sink->answers.size(), 2u);
    for (const CLiveAnswer& a : sink->answers) {
        // at() throws on an empty list, so a reply that decoded to nothing fails the test instead
        // of reading out of bounds.
        const std::string first = a.suggestions.at(0);
        EXPECT_EQ(first, a.source == 0 ? "caf\xC3\xA9 cr\xC3\xA8me"
                                       : "\xD0\xBC\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0 "
                                         "\xD1\x81\xD0\xB8\xD1\x82\xD0\xB8");
    }
    // The query went out as percent-encoded UTF-8 whatever the answer's charset.
    EXPECT_NE(server.Requests().at(0).target.find("q=caf%C3%A9"), std::string::npos);
}

// The clock moves only when both sources wait for their turn, and then only to the earliest
// turn: a request that went out early would carry the time of the one before it.
TEST_F(LiveRunTest, PacingKeepsEachSourcesRequestsApartOnTheRunsClock) {
    Serve("/a", LiveFixture("google.json"), "application/json");
    Serve("/b", LiveFixture("bing.json"), "application/json");
    auto sink = std::make_shared<CRecordingSink>();
    CLiveRunConfig cfg =
        Config({Source("A", "/a"), Source("B", "/b")}, {"seo", "seo a", "seo b", "seo c"});
    cfg.interval = 150ms;
    cfg.clock = clock;
    const CLiveClock::TimePoint start = clock->SteadyNow();
    Run(std::move(cfg), sink);
    while (sink->finished.load() == 0) {
        ASSERT_TRUE(WaitUntil([&] { return sink->finished.load() > 0 || clock->Waiting() == 2; }));
        if (sink->finished.load() == 0)
            clock->Advance(std::chrono::duration_cast<std::chrono::milliseconds>(
                clock->NextWake() - clock->SteadyNow()));
    }
    std::lock_guard lock(stampMutex);
    for (const char* path : {"/a", "/b"}) {
        const auto& t = stamps[path];
        ASSERT_EQ(t.size(), 4u) << path;
        for (size_t i = 1; i < t.size(); ++i)
            EXPECT_EQ(t[i] - t[i - 1], 150ms) << path << " request " << i;
    }
    // Sources run side by side: both asked first at the start, B never waited for A.
    EXPECT_EQ(stamps["/a"][0], start);
    EXPECT_EQ(stamps["/b"][0], start);
}

TEST_F(LiveRunTest, RefusalPausesOnlyThatSourceAndShortRetryAfterIsWaitedOut) {
    Serve("/ok", LiveFixture("google.json"), "application/json");
    server.On("/429", [&](const httplib::Request&, httplib::Response& res) {
        res.status = 429;
        res.set_header("Retry-After", "3600");
        res.set_content("slow down", "text/plain");
    });
    Serve("/403", "forbidden", "text/plain", 403);
    Serve("/captcha", LiveFixture("captcha.html"), "text/html; charset=UTF-8");
    std::atomic<int> shortCalls{0};
    server.On("/short", [&](const httplib::Request&, httplib::Response& res) {
        {
            std::lock_guard lock(stampMutex);
            stamps["/short"].push_back(clock->SteadyNow());
        }
        if (++shortCalls == 1) {
            res.status = 429;
            res.set_header("Retry-After", "1");
            return;
        }
        res.set_content(LiveFixture("bing.json"), "application/json");
    });
    auto sink = std::make_shared<CRecordingSink>();
    CLiveRunConfig cfg =
        Config({Source("Google", "/429"), Source("Bing", "/403"), Source("DuckDuckGo", "/captcha"),
                Source("Wikipedia", "/ok"), Source("Amazon", "/short")},
               {"seo", "seo a", "seo b"});
    cfg.clock = clock;
    Run(std::move(cfg), sink);
    // The run's clock moves only when a source waits, and then to its turn: the one wait is
    // the second asked for.
    std::vector<std::chrono::milliseconds> waits;
    while (sink->finished.load() == 0) {
        // A waiter woken a moment ago may still be counted: only a wait ahead of the clock.
        ASSERT_TRUE(WaitUntil([&] {
            return sink->finished.load() > 0 ||
                   (clock->Waiting() > 0 && clock->NextWake() > clock->SteadyNow());
        }));
        if (sink->finished.load() > 0)
            break;
        waits.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(clock->NextWake() -
                                                                              clock->SteadyNow()));
        clock->Advance(waits.back());
    }
    EXPECT_EQ(waits, std::vector<std::chrono::milliseconds>{1000ms});
    {
        std::lock_guard lock(stampMutex);
        const auto& t = stamps["/short"];
        ASSERT_EQ(t.size(), 4u);
        EXPECT_EQ(t[1] - t[0], 1000ms); // asked again only once the second was over
    }
    EXPECT_EQ(sink->StatusLine(0),
              "Google paused: too many requests (HTTP 429); 0 answered, 1 failed");
    EXPECT_EQ(sink->StatusLine(1), "Bing paused: access refused (HTTP 403); 0 answered, 1 failed");
    EXPECT_EQ(sink->StatusLine(2), "DuckDuckGo paused: it asks for a captcha (unusual traffic); "
                                   "0 answered, 1 failed");
    EXPECT_EQ(sink->StatusLine(3), ""); // it only answered
    EXPECT_EQ(sink->Causes(4), Strings{"waits 1 s as asked (HTTP 429)"});
    EXPECT_EQ(sink->StatusLine(4),
              "Amazon: 3 answered, 0 failed; last: waits 1 s as asked (HTTP 429)");
    EXPECT_TRUE(sink->Lines().empty()); // each source's line, not a line per query
    // Paused sources asked once; the others asked every query.
    EXPECT_EQ(server.CountRequests("/429"), 1u);
    EXPECT_EQ(server.CountRequests("/403"), 1u);
    EXPECT_EQ(server.CountRequests("/captcha"), 1u);
    EXPECT_EQ(server.CountRequests("/ok"), 3u);
    EXPECT_EQ(server.CountRequests("/short"), 4u);
    EXPECT_EQ(sink->answers.size(), 6u);
    EXPECT_EQ(sink->last.done, sink->last.planned);
}

TEST_F(LiveRunTest, MalformedAndOversizedRepliesFailOnlyTheirQuery) {
    server.On("/mixed", [&](const httplib::Request& req, httplib::Response& res) {
        const std::string q = req.get_param_value("q");
        if (q == "seo")
            res.set_content(LiveFixture("malformed.json"), "application/json");
        else if (q == "seo a")
            res.set_content(std::string(600 * 1024, '['), "application/json");
        else if (q == "seo b")
            res.set_content("[\"q\",[\"bad \xFF\"]]", "application/json");
        else
            res.set_content(LiveFixture("google.json"), "application/json");
    });
    auto sink = std::make_shared<CRecordingSink>();
    Run(Config({Source("Google", "/mixed")}, {"seo", "seo a", "seo b", "seo c"}), sink);
    ASSERT_TRUE(Finished(sink));
    EXPECT_EQ(sink->Causes(0), (Strings{"\"seo\": malformed reply (not valid JSON)",
                                        "\"seo a\": the answer is larger than 512 KB",
                                        "\"seo b\": malformed reply (not valid JSON)"}));
    EXPECT_EQ(sink->StatusLine(0),
              "Google: 1 answered, 3 failed; last: \"seo b\": malformed reply (not valid JSON)");
    EXPECT_TRUE(sink->Lines().empty());
    ASSERT_EQ(sink->answers.size(), 1u);
    EXPECT_EQ(sink->answers[0].query, "seo c");
}

// The time-out is the run's clock's: the silent request ends when the clock passes it, not
// before, whatever real time goes by.
TEST_F(LiveRunTest, ASilentSourceTimesOutWhileTheOthersFinish) {
    Serve("/ok", LiveFixture("google.json"), "application/json");
    server.On("/silent", [&](const httplib::Request&, httplib::Response& res) {
        gate.Wait();
        res.set_content("[]", "application/json");
    });
    auto sink = std::make_shared<CRecordingSink>();
    CLiveRunConfig cfg =
        Config({Source("Google", "/ok"), Source("Bing", "/silent")}, {"seo", "seo a", "seo b"});
    cfg.timeout = 400ms;
    cfg.clock = clock;
    Run(std::move(cfg), sink);
    ASSERT_TRUE(WaitUntil([&] { return sink->AnswerCount() == 3 && clock->Watched() == 1; }));
    clock->Advance(399ms);
    ProcessEvents();
    EXPECT_EQ(sink->finished.load(), 0); // not yet
    EXPECT_EQ(sink->StatusLine(1), "");
    clock->Advance(1ms);
    ASSERT_TRUE(Finished(sink));
    EXPECT_EQ(sink->StatusLine(1),
              "Bing paused: timed out, no answer within 400 ms; 0 answered, 1 failed");
    EXPECT_EQ(server.CountRequests("/silent"), 1u); // the rest of its queries were dropped
    EXPECT_EQ(sink->answers.size(), 3u);
    EXPECT_EQ(sink->last.planned, 4u);
    EXPECT_EQ(sink->last.done, 4u);
}

TEST_F(LiveRunTest, BudgetCapsAndSecondLevelExpandsOnce) {
    Serve("/a", LiveFixture("google.json"), "application/json");
    auto sink = std::make_shared<CRecordingSink>();
    CLiveRunConfig cfg = Config({Source("A", "/a")}, {"seo"});
    cfg.secondLevel = true;
    cfg.budget = 4;
    auto run = Run(std::move(cfg), sink);
    ASSERT_TRUE(Finished(sink));
    // "seo" and then three of its four suggestions; the budget stops the fourth.
    EXPECT_EQ(server.CountRequests("/a"), 4u);
    Strings asked;
    for (const CLiveAnswer& a : sink->answers)
        asked.push_back(a.query);
    EXPECT_EQ(asked, (Strings{"seo", "seo tools", "seo meaning", "seo course"}));
    EXPECT_EQ(sink->last.leftOut, 1u); // "seo expert"

    CLiveRun capped(Config({Source("A", "/a"), Source("B", "/a")}, {"1", "2", "3", "4"}), sink);
    CLiveRunConfig c2 = Config({Source("A", "/a"), Source("B", "/a")}, {"1", "2", "3", "4"});
    c2.budget = 5;
    EXPECT_EQ(CLiveRun(c2, sink).Planned(), 5u);
    EXPECT_EQ(CLiveRun(c2, sink).LeftOut(), 3u);
    EXPECT_EQ(capped.Planned(), 8u);
    EXPECT_EQ(capped.LeftOut(), 0u);
}

// A service whose host is not found or that refuses the connection is asked once and then
// paused for the run; one that answers 503 is asked on, each failure counted in its line.
TEST_F(LiveRunTest, UnreachableServicesArePausedAfterOneQuery) {
    Serve("/ok", LiveFixture("google.json"), "application/json");
    Serve("/503", "down", "text/plain", 503);
    auto sink = std::make_shared<CRecordingSink>();
    CLiveSource nowhere = Source("Google", "/x");
    nowhere.urlTemplate = "http://nowhere.invalid/x?q={q}";
    CLiveSource refusing = Source("YouTube", "/x");
    refusing.urlTemplate =
        "http://127.0.0.1:" + std::to_string(CFixtureServer::RefusedPort()) + "/x?q={q}";
    Run(Config({nowhere, refusing, Source("Bing", "/503"), Source("Wikipedia", "/ok")},
               {"seo", "seo a", "seo b", "seo c"}),
        sink);
    ASSERT_TRUE(Finished(sink));
    const std::string google = sink->StatusLine(0), youtube = sink->StatusLine(1);
    EXPECT_EQ(google, "Google paused: its host cannot be found (Could not resolve host: "
                      "nowhere.invalid); 0 answered, 1 failed");
    EXPECT_EQ(youtube.rfind("YouTube paused: the connection is refused (", 0), 0u) << youtube;
    EXPECT_NE(youtube.find("); 0 answered, 1 failed"), std::string::npos) << youtube;
    EXPECT_EQ(sink->StatusLine(2), "Bing: 0 answered, 4 failed; last: \"seo c\": HTTP 503");
    EXPECT_EQ(sink->StatusLine(3), "");
    EXPECT_EQ(server.CountRequests("/503"), 4u);
    EXPECT_EQ(server.CountRequests("/ok"), 4u);
    // The paused ones' other queries are no longer planned.
    EXPECT_EQ(sink->last.planned, 10u);
    EXPECT_EQ(sink->last.done, 10u);
    EXPECT_TRUE(sink->Lines().empty());
}

TEST(LiveRunTexts, LinesOfSourcesProgressAndPlan) {
    CLiveSourceStatus st;
    st.answers = 12;
    EXPECT_EQ(LiveStatusLine("Bing", st), "Bing: 12 answered, 0 failed");
    st.failures = 2;
    st.cause = "\"seo a\": HTTP 503";
    EXPECT_EQ(LiveStatusLine("Bing", st), "Bing: 12 answered, 2 failed; last: \"seo a\": HTTP 503");
    st.paused = true;
    st.cause = LivePauseCause(429, false);
    EXPECT_EQ(LiveStatusLine("Bing", st),
              "Bing paused: too many requests (HTTP 429); 12 answered, 2 failed");
    const struct {
        const char* error;
        const char* cause;
    } errors[] = {
        {"Could not resolve host: nowhere.invalid", "its host cannot be found"},
        {"Could not resolve proxy: proxy.invalid", "its host cannot be found"},
        {"Failed to connect to 127.0.0.1 port 1 after 0 ms: Couldn't connect to server",
         "the connection is refused"},
        {"SSL certificate problem: self-signed certificate", ""},
        {"Recv failure: Connection reset by peer", ""},
    };
    for (const auto& e : errors)
        EXPECT_EQ(LiveUnreachableCause(e.error), e.cause) << e.error;

    EXPECT_EQ(LiveProgressText({65, 259, 21000ms, 0}), "65 of 259 queries, about 21 s left");
    EXPECT_EQ(LiveEndText(65, 259, true), "Stopped after 65 of 259 queries.");
    EXPECT_EQ(LiveEndText(259, 259, false), "Done: 259 queries.");
    EXPECT_EQ(LiveEndText(1, 1, false), "Done: 1 query.");
    EXPECT_EQ(LivePlannedText(259, 0, 300), "259 queries planned");
    EXPECT_EQ(LivePlannedText(300, 740, 300), "300 of 1040 planned within the budget of 300.");
}

TEST_F(LiveRunTest, StoredAnswersServeWithoutARequestUnlessRefreshed) {
    Serve("/a", LiveFixture("google.json"), "application/json");
    CTempProgramFolder folder;
    auto history = std::make_shared<CLiveHistory>(folder.PathOf(kLiveDatabaseName));
    auto runOnce = [&](bool refresh, std::time_t now) {
        auto sink = std::make_shared<CRecordingSink>();
        CLiveRunConfig cfg = Config({Source("A", "/a")}, {"seo"});
        cfg.history = history;
        cfg.seed = cfg.seedKey = "seo";
        cfg.settings = "k";
        cfg.refresh = refresh;
        cfg.clock = std::make_shared<CLiveManualClock>(CLiveClock::TimePoint(1h), now);
        Run(std::move(cfg), sink);
        EXPECT_TRUE(Finished(sink));
        EXPECT_EQ(sink->answers.size(), 1u);
        return sink->answers.empty() ? false : sink->answers[0].fromCache;
    };
    EXPECT_FALSE(runOnce(false, 100000));
    EXPECT_EQ(server.CountRequests("/a"), 1u);
    EXPECT_TRUE(runOnce(false, 100000 + 3600)); // an hour later: from the store
    EXPECT_EQ(server.CountRequests("/a"), 1u);
    EXPECT_FALSE(runOnce(true, 100000 + 3600)); // Refresh asks again
    EXPECT_EQ(server.CountRequests("/a"), 2u);
    EXPECT_FALSE(runOnce(false, 100000 + 3600 + 25 * 3600)); // older than a day
    EXPECT_EQ(server.CountRequests("/a"), 3u);
}

// A run is recorded by its workers: begun before the first request, finished at the end, and
// an aborted one finished at the time of the abort with aborted set.
TEST_F(LiveRunTest, TheHistoryRecordsTheEndOfAFinishedAndOfAnAbortedRun) {
    Serve("/a", LiveFixture("google.json"), "application/json");
    server.On("/slow", [&](const httplib::Request&, httplib::Response& res) {
        gate.Wait();
        res.set_content(LiveFixture("google.json"), "application/json");
    });
    CTempProgramFolder folder;
    const std::string path = folder.PathOf(kLiveDatabaseName);
    auto history = std::make_shared<CLiveHistory>(path);
    auto config = [&](const char* route) {
        CLiveRunConfig cfg = Config({Source("A", route)}, {"seo", "seo a"});
        cfg.history = history;
        cfg.seed = cfg.seedKey = "seo";
        cfg.settings = "k";
        cfg.refresh = true;
        cfg.timeout = 60000ms;
        cfg.clock = clock;
        return cfg;
    };
    const std::time_t t0 = clock->WallNow();
    auto done = std::make_shared<CBeginSink>();
    Run(config("/a"), done);
    ASSERT_TRUE(Finished(done));
    ASSERT_NE(done->runId.load(), 0);
    EXPECT_EQ(RunRow(path, done->runId), (std::pair<long long, int>{t0, 0}));

    auto stopped = std::make_shared<CBeginSink>();
    auto run = Run(config("/slow"), stopped);
    ASSERT_TRUE(WaitUntil([&] { return server.CountRequests("/slow") == 1; }));
    ASSERT_NE(stopped->runId.load(), 0);
    EXPECT_EQ(RunRow(path, stopped->runId), (std::pair<long long, int>{-1, 0})); // going
    clock->Advance(7000ms);
    run->Abort();
    clock->Advance(5000ms); // the workers end later; the stop time is the abort's
    gate.Open();
    ASSERT_TRUE(WaitUntil([&] { return workers.Running() == 0; }));
    EXPECT_EQ(RunRow(path, stopped->runId), (std::pair<long long, int>{t0 + 7, 1}));
    EXPECT_EQ(stopped->finished.load(), 0);
}

TEST_F(LiveRunTest, AbortStopsTransfersAndReportsNothingMore) {
    server.On("/slow", [&](const httplib::Request&, httplib::Response& res) {
        gate.Wait();
        res.set_content(LiveFixture("google.json"), "application/json");
    });
    auto sink = std::make_shared<CRecordingSink>();
    CLiveRunConfig cfg = Config({Source("A", "/slow"), Source("B", "/slow")}, {"seo", "seo a"});
    // Far longer than the five-second wait below, so workers that end in time did so because of
    // the abort and not a time-out.
    cfg.timeout = 60000ms;
    auto run = Run(std::move(cfg), sink);
    // Both sources must have a request held in the handler before the abort, so that it meets
    // transfers in progress and not an idle run.
    ASSERT_TRUE(WaitUntil([&] { return server.CountRequests("/slow") == 2; }));
    run->Abort();
    // Opened only after Abort(), since a reply let through earlier could be reported as a normal
    // answer.
    gate.Open();
    // Once no worker is running nothing can reach the sink any more, so the zero counts below are
    // final.
    ASSERT_TRUE(WaitUntil([&] { return workers.Running() == 0; }, 5000ms));
    EXPECT_EQ(sink->AnswerCount(), 0u);
    EXPECT_EQ(sink->finished.load(), 0);
    // One request for each source: the second query, seo a, was never sent.
    EXPECT_EQ(server.CountRequests("/slow"), 2u);
}
