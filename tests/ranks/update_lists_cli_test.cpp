// "lexoria --update-lists": the real program, without a display, in a folder of its own.
#include "ranks/ranks_store.h"
#include "ranks_fixtures.h"
#include "support/fixture_server.h"
#include "support/gate.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>

extern char** environ;

namespace {

struct CRunResult {
    int status = -1;
    std::string out, err;
};

class UpdateListsCli : public ::testing::Test {
protected:
    void SetUp() override {
        // A copy of the program in the temporary folder: that is its program and data folder.
        m_exe = m_folder.PathOf("lexoria");
        std::filesystem::copy_file(LEXORIA_EXE, m_exe);
        const std::string zip = ZipOf({{"top-1m.csv", TrancoCsv(2500, {{4, "example.co.uk"}})}});
        m_server.On("/top-1m.csv.zip", [zip](const httplib::Request&, httplib::Response& r) {
            r.set_header("Last-Modified", "Fri, 18 Dec 2026 06:00:00 GMT");
            r.set_content(zip, "application/zip");
        });
        m_server.Page("/top-1m-id", 200, "Q7W8E", "text/plain");
        m_server.Page("/majestic_million.csv", 200, MajesticCsv(1200), "text/csv");
    }
    void PointAt(const std::string& majesticPath) {
        m_folder.WriteFile("endpoints.ini",
                           "[ranks]\ntranco = " + m_server.BaseUrl() +
                               "/top-1m.csv.zip\ntranco_id = " + m_server.BaseUrl() +
                               "/top-1m-id\nmajestic = " + m_server.BaseUrl() + majesticPath +
                               "\n");
    }
    // Started with posix_spawn, not QProcess: under ThreadSanitizer QProcess's vfork-like
    // clone leaves this thread unchecked for the rest of the run. Output goes to files, so
    // nothing here has to read pipes while the program runs.
    CRunResult Start(const std::vector<std::string>& extraEnv = {}) {
        return Finish(Spawn(extraEnv));
    }
    // The run in a shell that first runs the given command (a limit, say).
    CRunResult StartAfter(const std::string& shellCommand) {
        return Finish(
            Spawn({}, {"/bin/sh", "-c", shellCommand + "; exec \"$0\" --update-lists", m_exe}));
    }
    pid_t Spawn(const std::vector<std::string>& extraEnv, std::vector<std::string> args = {}) {
        const std::string_view replaced[] = {"DISPLAY",        "WAYLAND_DISPLAY", "QT_QPA_PLATFORM",
                                             "HOME",           "XDG_CONFIG_HOME", "XDG_DATA_HOME",
                                             "XDG_RUNTIME_DIR"};
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string_view entry = *e;
            if (std::find(std::begin(replaced), std::end(replaced),
                          entry.substr(0, entry.find('='))) == std::end(replaced))
                env.emplace_back(entry);
        }
        const std::string home = m_folder.Folder();
        env.push_back("HOME=" + home);
        env.push_back("XDG_CONFIG_HOME=" + home + "config");
        env.push_back("XDG_DATA_HOME=" + home + "data");
        env.push_back("XDG_RUNTIME_DIR=" + home);
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        if (args.empty())
            args = {m_exe, "--update-lists"};
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const std::string outPath = m_folder.PathOf("run.out"),
                          errPath = m_folder.PathOf("run.err");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        pid_t pid = -1;
        const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) {
            ADD_FAILURE() << "--update-lists did not start: " << std::strerror(rc);
            return -1;
        }
        return pid;
    }
    CRunResult Finish(pid_t pid) {
        CRunResult r;
        if (pid < 0)
            return r;
        int status = 0;
        if (!WaitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; })) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            ADD_FAILURE() << "--update-lists did not end";
            return r;
        }
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = m_folder.ReadFile("run.out");
        r.err = m_folder.ReadFile("run.err");
        return r;
    }

    CTempProgramFolder m_folder;
    // Gates outlive the server's handlers that wait at them.
    CGate m_gate, m_halfSent;
    CFixtureServer m_server;
    std::string m_exe;
};

TEST_F(UpdateListsCli, UpdatesEveryListWithoutADisplay) {
    PointAt("/majestic_million.csv");
    const CRunResult r = Start();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Tranco: 2026-12-18, 2500 rows (list Q7W8E)\n"
                     "Majestic Million: " +
                         TodayUtc() + ", 1200 rows\n");
    EXPECT_NE(r.err.find("Tranco: importing"), std::string::npos) << r.err;
    std::string error;
    auto store = CRanksStore::Open(m_folder.PathOf("ranks.sqlite"), error);
    ASSERT_TRUE(store) << error;
    EXPECT_EQ(store->Lookup({"example.co.uk"})[0].trancoRank, 4);
}

TEST_F(UpdateListsCli, OneListFailingEndsWithStatusOne) {
    PointAt("/missing.csv");
    const CRunResult r = Start();
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out, "Tranco: 2026-12-18, 2500 rows (list Q7W8E)\n"
                     "Majestic Million: not updated: the server answered 404\n");
}

// The HTTP library is loaded by the first transfer; one that cannot be loaded fails each
// transfer with the loader's reason instead of ending the program.
TEST_F(UpdateListsCli, AnHttpLibraryThatCannotBeLoadedFailsEachListWithTheReason) {
    PointAt("/majestic_million.csv");
    std::filesystem::create_directory(m_folder.PathOf("badlib"));
    m_folder.WriteFile("badlib/libcurl.so.4", "not a library");
    ASSERT_TRUE(m_folder.Exists("badlib/libcurl.so.4"));
    const CRunResult r = Start({"LD_LIBRARY_PATH=" + m_folder.PathOf("badlib")});
    EXPECT_EQ(r.status, 1) << r.err;
    const std::string reason = "not updated: the download failed (the HTTP library could not be "
                               "loaded: " +
                               m_folder.PathOf("badlib/libcurl.so.4") + ": file too short)\n";
    EXPECT_EQ(r.out, "Tranco: " + reason + "Majestic Million: " + reason);
}

// The zip library is loaded by the first zipped list; without it the zipped list fails with
// the loader's reason and the plain CSV list still updates.
TEST_F(UpdateListsCli, AZipLibraryThatCannotBeLoadedFailsOnlyTheZippedList) {
    PointAt("/majestic_million.csv");
    std::filesystem::create_directory(m_folder.PathOf("badlib"));
    m_folder.WriteFile("badlib/libzip.so.4", "not a library");
    const CRunResult r = Start({"LD_LIBRARY_PATH=" + m_folder.PathOf("badlib")});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out, "Tranco: not updated: the zip library could not be loaded: " +
                         m_folder.PathOf("badlib/libzip.so.4") +
                         ": file too short\nMajestic Million: " + TodayUtc() + ", 1200 rows\n");
}

TEST_F(UpdateListsCli, AnUpdateAlreadyRunningIsOneLineAndStatusOne) {
    PointAt("/majestic_million.csv");
    // Another update (a window, another run) holds the data folder.
    const int held =
        open(m_folder.PathOf("ranks-update.lock").c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
    const CRunResult r = Start();
    close(held);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out, "Lists not updated: another update of the lists is running\n");
    EXPECT_EQ(m_server.CountRequests("/top-1m.csv.zip"), 0u);
}

TEST_F(UpdateListsCli, EachListIsPrintedAsItEndsSoAStoppedRunStillSaidIt) {
    const std::string big = MajesticCsv(30000);
    m_server.On("/slow.csv", [this, big](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(big.size(), "text/csv",
                                 [this, big](size_t offset, size_t, httplib::DataSink& sink) {
                                     if (offset >= big.size() / 2) {
                                         m_halfSent.Open();
                                         m_gate.Wait();
                                         return false;
                                     }
                                     sink.write(big.data(), big.size() / 2);
                                     return true;
                                 });
    });
    PointAt("/slow.csv");
    const pid_t pid = Spawn({});
    ASSERT_GT(pid, 0);
    const std::string tranco = "Tranco: 2026-12-18, 2500 rows (list Q7W8E)\n";
    // The Tranco line is out while the Majestic download still waits.
    EXPECT_TRUE(WaitUntil([&] { return m_folder.ReadFile("run.out") == tranco; }))
        << m_folder.ReadFile("run.out");
    EXPECT_TRUE(m_halfSent.Wait());
    kill(pid, SIGTERM);
    const CRunResult r = Finish(pid);
    m_gate.Open();
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out, tranco + "Majestic Million: not updated: cancelled\n");
    EXPECT_FALSE(m_folder.Exists("ranks-majestic.csv.part"));
}

TEST_F(UpdateListsCli, AFileSizeLimitIsAFailedWriteWithItsCause) {
    m_server.Page("/big.csv", 200, MajesticCsv(8000), "text/csv");
    m_folder.WriteFile("endpoints.ini", "[ranks]\ntranco = " + m_server.BaseUrl() +
                                            "/missing.zip\ntranco_id =\nmajestic = " +
                                            m_server.BaseUrl() + "/big.csv\n");
    // 512 KB in blocks of 512 bytes: room for the database, not for the download.
    const CRunResult r = StartAfter("ulimit -f 1024");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out, "Tranco: not updated: the server answered 404\n"
                     "Majestic Million: not updated: the download could not be stored in the "
                     "data folder: File too large\n");
    EXPECT_FALSE(m_folder.Exists("ranks-majestic.csv.part"));
}

TEST_F(UpdateListsCli, EscapesFromTheServerNeverReachTheTerminal) {
    std::string evil = MajesticCsv(1000);
    for (int i = 0; i < 20; ++i)
        evil += "\x1b]0;owned\x07\x1b[2K\rMajestic Million: 2026-12-16, 1500 rows\n";
    m_server.Page("/evil.csv", 200, evil, "text/csv");
    PointAt("/evil.csv");
    const CRunResult r = Start();
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(
        r.out.find("Majestic Million: not updated: the list is damaged: 20 lines do not parse"),
        std::string::npos)
        << r.out;
    for (const std::string* text : {&r.out, &r.err})
        for (char c : *text)
            EXPECT_FALSE((static_cast<unsigned char>(c) < 0x20 && c != '\n') || c == 0x7f) << *text;
}

} // namespace

namespace {

TEST_F(UpdateListsCli, RanksLooksSitesUpAndWritesTheTabsCsv) {
    PointAt("/majestic_million.csv");
    // Without lists: status 1; without sites or with an unknown option: 2.
    const auto run = [&](std::vector<std::string> args) {
        args.insert(args.begin(), m_exe);
        return Finish(Spawn({}, args));
    };
    CRunResult none = run({"--ranks", "example.co.uk"});
    EXPECT_EQ(none.status, 1) << none.err;
    EXPECT_NE(none.err.find("no lists are held"), std::string::npos) << none.err;
    EXPECT_EQ(run({"--ranks"}).status, 2);
    EXPECT_EQ(run({"--ranks", "x.example", "--nonsense"}).status, 2);
    EXPECT_EQ(run({"--update-lists=tranco,alexa"}).status, 2);

    // Only the list named is fetched.
    const CRunResult updated = run({"--update-lists=tranco"});
    EXPECT_EQ(updated.status, 0) << updated.err;
    EXPECT_EQ(updated.out, "Tranco: 2026-12-18, 2500 rows (list Q7W8E)\n");
    EXPECT_EQ(m_server.CountRequests("/majestic_million.csv"), 0u);

    const CRunResult csv = run({"--ranks", "blog.example.co.uk", "=1+2", "--csv", "-"});
    EXPECT_EQ(csv.status, 0) << csv.err;
    EXPECT_EQ(csv.out, "Site,Domain,Tranco rank,Change,Majestic rank,Referring subnets,Referring "
                       "IPs,Common Crawl harmonic centrality,Common Crawl PageRank,Hosts,CrUX\r\n"
                       "blog.example.co.uk,example.co.uk (registrable domain),4,,,,,,,,\r\n"
                       "'=1+2,(not a host name),,,,,,,,,\r\n");
    const CRunResult file = run({"--ranks", "example.co.uk", "--csv", m_folder.PathOf("r.csv")});
    EXPECT_EQ(file.status, 0) << file.err;
    EXPECT_EQ(m_folder.ReadFile("r.csv").substr(m_folder.ReadFile("r.csv").find("\r\n") + 2),
              "example.co.uk,example.co.uk,4,,,,,,,,\r\n");
    const CRunResult table = run({"--ranks", "example.co.uk"});
    EXPECT_NE(table.out.find("\nexample.co.uk\texample.co.uk\t4\t\tno list\tno list\tno list\t"),
              std::string::npos)
        << table.out;
}

} // namespace
