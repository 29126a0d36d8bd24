// "lexoria --live": the real program, without a display, in a folder of its own, its services
// and Wikipedia pointed at the fixture server through endpoints.ini.
#include "live/live_store.h"
#include "support/fixture_server.h"
#include "support/gate.h"
#include "support/program_run.h"
#include "support/test_env.h"

#include <QSettings>

#include <pty.h>
#include <regex>
#include <termios.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sys/wait.h>

namespace {

using CRunResult = CProgramRun;

class LiveCli : public ::testing::Test {
protected:
    void SetUp() override {
        m_server.On("/google", [this](const httplib::Request& req, httplib::Response& res) {
            res.set_content(R"([")" + req.get_param_value("q") + R"(",)" + m_google + "]",
                            "application/json");
        });
        m_server.On("/bing", [this](const httplib::Request& req, httplib::Response& res) {
            res.status = m_bingStatus;
            res.set_content(R"([")" + req.get_param_value("q") + R"(",["seo bing"]])",
                            "application/json");
        });
        m_server.On("/w/api.php", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(R"({"query":{"normalized":[{"from":"seo tools","to":"Seo tools"}],)"
                            R"("pages":{"7":{"ns":0,"title":"Seo tools"},)"
                            R"("-1":{"ns":0,"title":"Seo bing","missing":""}}}})",
                            "application/json");
        });
        m_server.Fallback([](const httplib::Request& req, httplib::Response& res) {
            if (req.path.find("/Seo_tools/monthly/") == std::string::npos) {
                res.status = 404;
                return;
            }
            res.set_content(R"({"items":[{"timestamp":"2000010100","views":3},)"
                            R"({"timestamp":")" +
                                LastMonth() + R"(0100","views":4321}]})",
                            "application/json");
        });
        const std::string base = m_server.BaseUrl();
        m_folder.WriteFile("endpoints.ini",
                           "[live]\ngoogle = " + base + "/google?q={q}\nbing = " + base +
                               "/bing?q={q}\nwikipedia_titles = " + base +
                               "/w/api.php?titles={titles}\nwikipedia_pageviews = " + base +
                               "/pv/{project}/all-access/user/{article}/monthly/{start}/{end}\n");
        QSettings conf(QString::fromStdString(m_folder.Folder() + "config/Fennimore/lexoria.conf"),
                       QSettings::IniFormat);
        conf.setValue(QStringLiteral("Live/Interval ms"), 0);
        conf.setValue(QStringLiteral("Live/Sources"), QStringLiteral("google,bing"));
        conf.setValue(QStringLiteral("Live/Language"), QStringLiteral("en"));
        conf.setValue(QStringLiteral("Live/Country"), QStringLiteral("us"));
        conf.sync();
    }
    // The month before this one, as the pageviews API stamps it ("YYYYMM").
    static std::string LastMonth() {
        const std::time_t now = std::time(nullptr);
        std::tm tm{};
        gmtime_r(&now, &tm);
        int y = tm.tm_year + 1900, m = tm.tm_mon; // tm_mon is 0-based: m is last month
        if (m == 0) {
            m = 12;
            --y;
        }
        char buf[32];
        std::snprintf(buf, sizeof buf, "%04d%02d", y, m);
        return buf;
    }
    CRunResult Run(std::vector<std::string> args) {
        args.insert(args.begin(), {m_program.Exe(), "--live"});
        return m_program.Run(args);
    }
    // As Run, with standard error on the other end of fd (a terminal's or a pipe's) read as
    // the program writes it; standard output goes to a file.
    // during sees the program and what it wrote so far, while it runs.
    CRunResult RunWithStderr(std::vector<std::string> args, int childFd, int readFd,
                             const std::function<void(pid_t, const std::string&)>& during = {}) {
        args.insert(args.begin(), {m_program.Exe(), "--live"});
        const pid_t pid = m_program.Start(args, {}, childFd, readFd);
        close(childFd); // the read end sees the end once the program's copy closes
        CRunResult r;
        if (pid < 0) {
            close(readFd);
            return r;
        }
        fcntl(readFd, F_SETFL, fcntl(readFd, F_GETFL) | O_NONBLOCK);
        int status = 0;
        bool ended = false, drained = false;
        const bool done = WaitUntil([&] {
            char buf[4096];
            for (;;) {
                const ssize_t n = read(readFd, buf, sizeof buf);
                if (n > 0) {
                    r.err.append(buf, static_cast<size_t>(n));
                    continue;
                }
                // A terminal whose other side closed says EIO, a pipe says end of file.
                drained = n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR);
                break;
            }
            ended = ended || waitpid(pid, &status, WNOHANG) == pid;
            if (!ended && during)
                during(pid, r.err);
            return ended && drained;
        });
        close(readFd);
        if (!done) {
            if (!ended) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
            }
            ADD_FAILURE() << "--live did not end";
            return r;
        }
        r.status = CProgramCopy::ExitStatus(status);
        r.out = m_folder.ReadFile("run.out");
        return r;
    }
    // On a terminal of that many columns, as a terminal shows it (a line break there comes
    // with a carriage return, long lines wrap).
    CRunResult RunOnTerminal(std::vector<std::string> args, unsigned short columns,
                             const std::function<void(pid_t, const std::string&)>& during = {}) {
        int master = -1, slave = -1;
        winsize size{};
        size.ws_row = 24;
        size.ws_col = columns;
        if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
            ADD_FAILURE() << "no terminal: " << std::strerror(errno);
            return {};
        }
        return RunWithStderr(std::move(args), slave, master, during);
    }
    CRunResult RunOnPipe(std::vector<std::string> args) {
        int fds[2];
        if (pipe(fds) != 0) {
            ADD_FAILURE() << "no pipe: " << std::strerror(errno);
            return {};
        }
        return RunWithStderr(std::move(args), fds[1], fds[0]);
    }
    // The lines a terminal of that width shows for the bytes, without trailing blanks.
    static std::vector<std::string> Screen(const std::string& bytes, size_t columns) {
        std::vector<std::string> rows(1);
        size_t row = 0, col = 0;
        bool wrap = false; // the last column was written: the next character goes below
        for (const char c : bytes) {
            if (c == '\r') {
                col = 0;
                wrap = false;
            } else if (c == '\n') {
                if (++row == rows.size())
                    rows.emplace_back();
                wrap = false;
            } else {
                if (wrap) {
                    if (++row == rows.size())
                        rows.emplace_back();
                    col = 0;
                    wrap = false;
                }
                std::string& line = rows[row];
                if (line.size() <= col)
                    line.resize(col + 1, ' ');
                line[col] = c;
                if (++col == columns) {
                    col = columns - 1;
                    wrap = true;
                }
            }
        }
        for (std::string& line : rows)
            line.erase(line.find_last_not_of(' ') + 1);
        while (!rows.empty() && rows.back().empty())
            rows.pop_back();
        return rows;
    }
    static bool Has(const std::string& text, const std::string& part) {
        return text.find(part) != std::string::npos;
    }

    void TearDown() override { m_gate.Open(); }

    CTempProgramFolder m_folder;
    CGate m_gate; // outlives the server's handler threads
    CFixtureServer m_server;
    // A copy of the program in the temporary folder: that is its program and data folder.
    CProgramCopy m_program{LEXORIA_EXE, m_folder.Folder()};
    std::string m_google = R"(["seo tools","seo audit"])";
    int m_bingStatus = 200;
};

TEST_F(LiveCli, EveryQueryAnsweredWritesTheCsvAndEndsWithZero) {
    const CRunResult r = Run({"seo", "--csv", "-"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "keyword,sources,best_position,query,new,group,score,wiki_title,wiki_views,change\r\n"
              "seo tools,Google,1,seo,0,other,1,Seo tools,4321,\r\n"
              "seo audit,Google,2,seo,0,other,0.5,,,\r\n"
              "seo bing,Bing,1,seo,0,other,1,,,\r\n");
    // Where the queries go is said once, without a dialog: the services, then Wikipedia.
    EXPECT_TRUE(Has(r.err, "sent to these services: Google, Bing.")) << r.err;
    EXPECT_TRUE(Has(r.err, "Wikipedia (Wikimedia Foundation)")) << r.err;
    EXPECT_TRUE(Has(r.err, "3 keywords\n")) << r.err;
    // No terminal: no progress line rewritten in place.
    EXPECT_FALSE(Has(r.err, "\r")) << r.err;
    CLiveStore store;
    ASSERT_TRUE(store.Open(m_folder.PathOf(kLiveDatabaseName))) << store.LastError();
    const CFound<std::vector<CLiveRunInfo>> runs = store.Runs("seo");
    ASSERT_TRUE(runs);
    ASSERT_EQ(runs->size(), 1u);
    EXPECT_EQ((*runs)[0].answered, 2u);
    EXPECT_NE((*runs)[0].finished, 0);

    // The next run is compared with it; the notices are not said again.
    m_google = R"(["seo tools","seo news"])";
    const CRunResult next = Run({"seo", "--refresh"});
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_EQ(next.out, "seo tools\nseo news\nseo bing\n");
    // Without --refresh the answers of the last day are used: nothing is asked.
    m_server.ClearLog();
    EXPECT_EQ(Run({"seo"}).status, 0);
    EXPECT_EQ(m_server.CountRequests("/google"), 0u);
    EXPECT_TRUE(Has(next.err, "3 keywords, 1 new, 1 gone since ")) << next.err;
    EXPECT_FALSE(Has(next.err, "Wikimedia")) << next.err;
    EXPECT_FALSE(Has(next.err, "these services")) << next.err;
}

// On a terminal (narrower than 80 columns) the progress is one line rewritten in place, and the
// summary is the last line shown, with nothing of the progress left; on a pipe there is no
// progress.
TEST_F(LiveCli, TheProgressLineIsATerminalsAndLeavesTheSummaryLast) {
    m_google = R"(["seo tools","seo \u001b]0;owned\u0007audit","\u202eseo"])";
    const std::regex progress(R"(\d+ of \d+ (queries|Wikipedia requests))");
    const std::regex first(R"(\d+ keywords)");
    const std::regex next(R"(\d+ keywords, \d+ new, \d+ gone since \d{4}-\d\d-\d\d \d\d:\d\d)");
    // columns 0: not a terminal's bytes, shown as a file's lines.
    const auto check = [&](const CRunResult& r, const std::regex& last, size_t columns) {
        EXPECT_EQ(r.status, 0) << r.err;
        const std::vector<std::string> screen =
            columns ? Screen(r.err, columns)
                    : Screen(std::regex_replace(r.err, std::regex("\n"), "\r\n"), 1000);
        ASSERT_FALSE(screen.empty());
        EXPECT_TRUE(std::regex_match(screen.back(), last)) << r.err;
        std::vector<std::string> left;
        for (const std::string& line : screen)
            if (std::regex_search(line, progress))
                left.push_back(line);
        EXPECT_EQ(left, std::vector<std::string>{}) << "progress left on the screen";
        EXPECT_EQ(r.err.find_first_of("\x1b\x07"), std::string::npos) << r.err;
        EXPECT_FALSE(Has(r.err, "\xE2\x80\xAE")) << r.err;
    };
    const CRunResult r = RunOnTerminal({"seo", "--expansion", "az"}, 60);
    EXPECT_TRUE(Has(r.err, " of 74 queries")) << r.err; // shown as it went
    check(r, first, 60);
    const CRunResult again = RunOnTerminal({"seo", "--expansion", "az", "--refresh"}, 60);
    EXPECT_TRUE(std::regex_search(again.err, progress)) << again.err;
    check(again, next, 60);

    const CRunResult piped = RunOnPipe({"seo", "--expansion", "az", "--refresh"});
    check(piped, next, 0);
    EXPECT_FALSE(std::regex_search(piped.err, progress)) << piped.err;
    EXPECT_FALSE(Has(piped.err, "\r")) << piped.err;
}

// Interrupted on a terminal while the progress shows: the line saying so is the last one,
// whole, with no progress after or before it.
TEST_F(LiveCli, AnInterruptedRunOnATerminalEndsWithAWholeLine) {
    m_server.On("/bing", [this](const httplib::Request&, httplib::Response& res) {
        m_gate.Wait(); // the run goes on until it is stopped
        res.set_content("[]", "application/json");
    });
    bool sent = false;
    const CRunResult r =
        RunOnTerminal({"seo", "--expansion", "az"}, 60, [&](pid_t pid, const std::string& err) {
            if (!sent && err.find(" of 74 queries") != std::string::npos)
                sent = kill(pid, SIGINT) == 0;
        });
    ASSERT_TRUE(sent) << r.err;
    EXPECT_EQ(r.status, 1) << r.err;
    const std::vector<std::string> screen = Screen(r.err, 60);
    ASSERT_FALSE(screen.empty());
    EXPECT_EQ(screen.back(), "Stopped: the run is kept as aborted.") << r.err;
    for (const std::string& line : screen)
        EXPECT_EQ(line.find(" of 74 queries"), std::string::npos) << line;
}

TEST_F(LiveCli, AFailedServiceEndsWithOneAndKeepsItsKeywordsFromLookingGone) {
    ASSERT_EQ(Run({"seo", "--sources", "google,bing"}).status, 0);
    m_bingStatus = 500;
    const CRunResult r = Run({"seo", "--refresh", "--csv", m_folder.PathOf("out.csv")});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(Has(r.err, "2 keywords, 0 new, 0 gone since ")) << r.err;
    EXPECT_TRUE(Has(r.err, "not answered in both runs")) << r.err;
    // The failed service's line, before the summary, which is the last line.
    const size_t bing = r.err.find("\nBing");
    EXPECT_NE(bing, std::string::npos) << r.err;
    EXPECT_LT(bing, r.err.find("2 keywords, 0 new")) << r.err;
    const std::string csv = m_folder.ReadFile("out.csv");
    EXPECT_TRUE(Has(csv, "seo tools,Google,1,seo,0,")) << csv;
    EXPECT_FALSE(Has(csv, "gone")) << csv;
}

TEST_F(LiveCli, WorkbookAndMapFiles) {
    const CRunResult r = Run({"seo", "--xlsx", m_folder.PathOf("out.xlsx"), "--map",
                              m_folder.PathOf("map.svg"), "--expansion", "seed"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(m_folder.ReadFile("out.xlsx").substr(0, 2), "PK");
    const std::string svg = m_folder.ReadFile("map.svg");
    EXPECT_TRUE(Has(svg, "<svg")) << svg.substr(0, 200);
    EXPECT_TRUE(Has(svg, "seo tools")) << svg.substr(0, 200);
}

TEST_F(LiveCli, BadArgumentsEndWithTwoAndAskNothing) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{}, "--live needs at least one seed"},
        {{"seo", "--expansion", "everything"}, "--expansion is one of"},
        {{"seo", "--sources", "google,altavista"}, "no service is named altavista"},
        {{"seo", "--map", "map.jpg"}, "the map is a .svg or a .png file"},
        {{"seo", "--colour"}, "unknown option --colour"},
        {{"seo", "--csv"}, "--csv needs a value"},
    };
    for (const auto& [args, said] : cases) {
        const CRunResult r = Run(args);
        EXPECT_EQ(r.status, 2) << said << ": " << r.err;
        EXPECT_TRUE(Has(r.err, said)) << r.err;
    }
    EXPECT_EQ(m_server.Requests().size(), 0u);
}

} // namespace
