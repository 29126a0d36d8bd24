// "lexoria --update-lists": the real program, without a display, in a folder of its own.
#include "ranks/ranks_store.h"
#include "ranks_fixtures.h"
#include "support/fixture_server.h"
#include "support/gate.h"
#include "support/program_run.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/wait.h>

namespace {

using CRunResult = CProgramRun;

class UpdateListsCli : public ::testing::Test {
protected:
    void SetUp() override {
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
    CRunResult Start(const std::vector<std::string>& extraEnv = {}) {
        return Finish(Spawn(extraEnv));
    }
    // The run in a shell that first runs the given command (a limit, say).
    CRunResult StartAfter(const std::string& shellCommand) {
        return Finish(Spawn(
            {}, {"/bin/sh", "-c", shellCommand + "; exec \"$0\" --update-lists", m_program.Exe()}));
    }
    pid_t Spawn(const std::vector<std::string>& extraEnv, std::vector<std::string> args = {}) {
        if (args.empty())
            args = {m_program.Exe(), "--update-lists"};
        return m_program.Start(args, extraEnv);
    }
    CRunResult Finish(pid_t pid) { return m_program.Finish(pid); }

    CTempProgramFolder m_folder;
    // Gates outlive the server's handlers that wait at them.
    CGate m_gate, m_halfSent;
    CFixtureServer m_server;
    // A copy of the program in the temporary folder: that is its program and data folder.
    CProgramCopy m_program{LEXORIA_EXE, m_folder.Folder()};
};

TEST_F(UpdateListsCli, UpdatesEveryListWithoutADisplay) {
    PointAt("/majestic_million.csv");
    const CRunResult r = Start();
    EXPECT_EQ(r.status, 0) << r.err;
    // Standard output holds the outcome lines and nothing else, Tranco first. Progress goes to
    // standard error, as checked next.
    EXPECT_EQ(r.out, "Tranco: 2026-12-18, 2500 rows (list Q7W8E)\n"
                     "Majestic Million: " +
                         TodayUtc() + ", 1200 rows\n");
    EXPECT_NE(r.err.find("Tranco: importing"), std::string::npos) << r.err;
    std::string error;
    // The database lies beside the copied program, which shows that the program used its own
    // folder as data folder.
    auto store = CRanksStore::Open(m_folder.PathOf("ranks.sqlite"), error);
    ASSERT_TRUE(store) << error;
    EXPECT_EQ(store->Lookup({"example.co.uk"})[0].trancoRank, 4);
}

TEST_F(UpdateListsCli, OneListFailingEndsWithStatusOne) {
    PointAt("/missing.csv");
    const CRunResult r = Start();
    // One failed list is enough for status 1, though the other list was updated and reported as
    // usual.
    EXPECT_EQ(r.status, 1) << r.err;
    // The folder is new and no Majestic list is held, so the line ends without "the list held
    // stays".
    EXPECT_EQ(r.out, "Tranco: 2026-12-18, 2500 rows (list Q7W8E)\n"
                     "Majestic Million: not updated: the server answered 404\n");
}

// The HTTP library is loaded by the first transfer; one that cannot be loaded fails each
// transfer with the loader's reason instead of ending the program.
TEST_F(UpdateListsCli, AnHttpLibraryThatCannotBeLoadedFailsEachListWithTheReason) {
    PointAt("/majestic_million.csv");
    std::filesystem::create_directory(m_folder.PathOf("badlib"));
    // The loader searches LD_LIBRARY_PATH before the system folders, so it meets this file first.
    // Its 13 bytes are less than an ELF header, hence "file too short".
    m_folder.WriteFile("badlib/libcurl.so.4", "not a library");
    ASSERT_TRUE(m_folder.Exists("badlib/libcurl.so.4"));
    const CRunResult r = Start({"LD_LIBRARY_PATH=" + m_folder.PathOf("badlib")});
    EXPECT_EQ(r.status, 1) << r.err;
    const std::string reason = "not updated: the download failed (the HTTP library could not be "
                               "loaded: " +
                               m_folder.PathOf("badlib/libcurl.so.4") + ": file too short)\n";
    // Both lists need a transfer, so both fail, each with the full reason.
    EXPECT_EQ(r.out, "Tranco: " + reason + "Majestic Million: " + reason);
}

// The zip library is loaded by the first zipped list; without it the zipped list fails with
// the loader's reason and the plain CSV list still updates.
TEST_F(UpdateListsCli, AZipLibraryThatCannotBeLoadedFailsOnlyTheZippedList) {
    PointAt("/majestic_million.csv");
    std::filesystem::create_directory(m_folder.PathOf("badlib"));
    // The same trick with the zip library, which leaves the HTTP library loadable: both downloads
    // can work and only unpacking fails.
    m_folder.WriteFile("badlib/libzip.so.4", "not a library");
    const CRunResult r = Start({"LD_LIBRARY_PATH=" + m_folder.PathOf("badlib")});
    EXPECT_EQ(r.status, 1) << r.err;
    // The Majestic line is an ordinary success, although the list before it failed and the status
    // is 1.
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
        args.insert(args.begin(), m_program.Exe());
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
