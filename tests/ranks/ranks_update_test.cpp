// Update lists against the fixture server: downloads, imports, and every way a download fails.
#include "ranks/ranks_lookup.h"
#include "ranks/ranks_update.h"
#include "ranks_fixtures.h"
#include "resources/endpoints.h"
#include "support/fixture_server.h"
#include "support/gate.h"
#include "support/raw_server.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <thread>

namespace {

// Runs UpdateLists against a local server and reads the results back from ranks.sqlite. Serve sets
// the server's replies, Config points the addresses at them, Update runs one update and gathers
// its progress in m_progress, and Store opens the database left behind. Outcome 0 is Tranco and
// outcome 1 is Majestic throughout. The failure and cancel tests that check what stays held first
// run a good update, so there is an older snapshot to compare with.
constexpr const char kDay1[] = "Wed, 16 Dec 2026 06:00:00 GMT";
constexpr const char kDay2[] = "Thu, 17 Dec 2026 06:00:00 GMT";

class RanksUpdate : public ::testing::Test {
protected:
    // The two lists differ in row count and in the rank of example.co.uk (5 and 3), so a mix-up
    // between them shows in the results.
    void SetUp() override {
        Serve(TrancoCsv(2000, {{5, "example.co.uk"}}), MajesticCsv(1500, {{3, "example.co.uk"}}),
              kDay1, "Z2XKG");
    }
    // Can be called again within a test: the replies set last are the ones served, which is how a
    // test moves on to the next day's lists.
    void Serve(const std::string& tranco, const std::string& majestic, const char* date,
               const std::string& id) {
        // Built once and captured by value, because the handlers run long after the arguments of
        // this call are gone.
        const std::string zip = ZipOf({{"top-1m.csv", tranco}});
        const std::string day = date;
        m_server.On("/top-1m.csv.zip", [zip, day](const httplib::Request&, httplib::Response& r) {
            // The snapshot's date comes from this header: "Wed, 16 Dec 2026" ends up as 2026-12-16
            // in the outcome line.
            r.set_header("Last-Modified", day);
            r.set_content(zip, "application/zip");
        });
        m_server.On("/majestic_million.csv",
                    [majestic, day](const httplib::Request&, httplib::Response& r) {
                        r.set_header("Last-Modified", day);
                        r.set_content(majestic, "text/csv");
                    });
        // The line end after the id must not reach the outcome text, which is compared as "(list
        // Z2XKG)".
        m_server.Page("/top-1m-id", 200, id + "\n", "text/plain");
    }
    // Returns a fresh configuration that works as it is, so a test changes just the field it is
    // about.
    CUpdateConfig Config() const {
        CUpdateConfig c;
        c.dataFolder = m_folder.Folder();
        // Filled by position: Tranco zip, Tranco id, Majestic CSV.
        c.urls = {m_server.BaseUrl() + "/top-1m.csv.zip", m_server.BaseUrl() + "/top-1m-id",
                  m_server.BaseUrl() + "/majestic_million.csv"};
        c.timeout = std::chrono::seconds(20);
        return c;
    }
    // The stop flag stays false here, so a test that cancels has to call UpdateLists itself.
    // Progress from repeated calls piles up in m_progress.
    std::vector<CListOutcome> Update(const CUpdateConfig& c) {
        std::atomic<bool> stop{false};
        return UpdateLists(c, stop, [this](const CUpdateProgress& p) { m_progress.push_back(p); });
    }
    // ASSERT macros need a function returning void, so a failed open is recorded with EXPECT and
    // the null pointer is returned.
    std::unique_ptr<CRanksStore> Store() {
        std::string error;
        auto s = CRanksStore::Open(m_folder.PathOf("ranks.sqlite"), error);
        EXPECT_TRUE(s) << error;
        return s;
    }
    // Holds after success, failure and cancel alike: no partial download stays in the data folder.
    void ExpectNoPartFiles() {
        EXPECT_FALSE(m_folder.Exists("ranks-tranco.zip.part"));
        EXPECT_FALSE(m_folder.Exists("ranks-majestic.csv.part"));
    }

    CTempProgramFolder m_folder;
    CFixtureServer m_server;
    std::vector<CUpdateProgress> m_progress;
};

TEST_F(RanksUpdate, DownloadsAndImportsBothLists) {
    const std::vector<CListOutcome> out = Update(Config());
    ASSERT_EQ(out.size(), 2u);
    EXPECT_TRUE(out[0].ok) << out[0].line;
    EXPECT_EQ(out[0].line, "Tranco: 2026-12-16, 2000 rows (list Z2XKG)");
    EXPECT_TRUE(out[1].ok) << out[1].line;
    EXPECT_EQ(out[1].line, "Majestic Million: 2026-12-16, 1500 rows");
    ExpectNoPartFiles();
    // Progress: bytes of a known total while downloading, then rows while importing.
    ASSERT_FALSE(m_progress.empty());
    // The total is signed and is -1 when unknown, so it is tested for being positive before the
    // cast would turn -1 into a huge number.
    const auto downloaded = std::find_if(m_progress.begin(), m_progress.end(), [](auto& p) {
        return !p.importing && p.total > 0 && p.bytes == static_cast<uint64_t>(p.total);
    });
    EXPECT_NE(downloaded, m_progress.end());
    EXPECT_TRUE(std::any_of(m_progress.begin(), m_progress.end(),
                            [](auto& p) { return p.importing && p.list == EList::Majestic; }));

    auto store = Store();
    // The lists hold example.co.uk and not the blog host, so the lookup has to fall back to the
    // registrable domain, which keeps one label before "co.uk".
    const auto r = LookupSites(*store, {"http://blog.example.co.uk/"});
    EXPECT_EQ(r[0].figures.trancoRank, 5);
    EXPECT_EQ(r[0].figures.majesticRank, 3);
    EXPECT_EQ(DomainText(r[0]), "example.co.uk (registrable domain)");
    // The text built from the stored snapshot must equal the one reported right after the import.
    EXPECT_EQ(HeldListText(EList::Tranco, store->Snapshots(EList::Tranco)), out[0].line);

    // The next day's lists: a second snapshot, and the change column between the two.
    Serve(TrancoCsv(2000, {{2, "example.co.uk"}}), MajesticCsv(1500), kDay2, "Z3ABC");
    const auto next = Update(Config());
    EXPECT_TRUE(next[0].ok && next[1].ok);
    // The first handle is still open while the second update writes. It is replaced here so that
    // the lookups use a newly opened store.
    store = Store();
    EXPECT_EQ(store->Snapshots(EList::Tranco).size(), 2u);
    const auto again = LookupSites(*store, {"example.co.uk"});
    // Rank 5 on the first day and 2 on the second: 5 - 2 = 3 places up.
    EXPECT_EQ(ChangeText(again[0].figures), "\u25B2 3");
    // The second Majestic list leaves the site out, and the rank 3 of the older snapshot is not
    // carried over.
    EXPECT_FALSE(again[0].figures.majesticRank);
}

TEST_F(RanksUpdate, ConfiguredAddressesComeFromEndpointsIni) {
    m_folder.WriteFile("endpoints.ini", "[ranks]\ntranco = " + m_server.BaseUrl() +
                                            "/top-1m.csv.zip\ntranco_id = " + m_server.BaseUrl() +
                                            "/top-1m-id\nmajestic = " + m_server.BaseUrl() +
                                            "/majestic_million.csv\n");
    // The file alone changes nothing for addresses already loaded, hence the reload after each
    // write.
    ReloadEndpoints();
    CUpdateConfig c = Config();
    c.urls = ConfiguredListUrls();
    EXPECT_EQ(c.urls.tranco, m_server.BaseUrl() + "/top-1m.csv.zip");
    const auto out = Update(c);
    EXPECT_TRUE(out[0].ok && out[1].ok);
    // The loaded addresses outlive this fixture, so they are reset before later tests in the same
    // process can pick up this server's.
    m_folder.WriteFile("endpoints.ini", "");
    ReloadEndpoints();
}

TEST_F(RanksUpdate, FailedDownloadsLeaveTheListsHeld) {
    ASSERT_TRUE(Update(Config())[0].ok);
    // Promises 100000 bytes and sends only a header row, so the transfer ends short although the
    // status is 200.
    CRawServer shortBody([](CRawConnection& c) {
        c.ReadRequest();
        c.Write("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\nGlobalRank,Domain\r\n");
    });
    std::string bomb = ZipOf({{"top-1m.csv", TrancoCsv(100)}});
    // 0x80000000 bytes are 2048 MB, twice the 1024 MB limit. The archive really holds 100 rows, so
    // the refusal must come from the size it declares.
    PatchUncompressedSize(bomb, 0x80000000u);
    m_server.Page("/bomb.zip", 200, bomb, "application/zip");
    m_server.Page("/two.zip", 200, ZipOf({{"a.csv", TrancoCsv(2000)}, {"b.csv", TrancoCsv(2000)}}),
                  "application/zip");
    // Blank lines cannot count as bad: there are 500 here, while 20 bad lines are enough to refuse
    // garbage2.csv. That leaves at most four bad lines among 2000 good rows.
    m_server.Page("/garbage.csv", 200,
                  MajesticCsv(2000) + std::string(500, '\n') + std::string(40, 'x') + "\n" +
                      "1,2,3\n4,5\n" + std::string(30, '\x01') + "\n",
                  "text/csv");
    std::string garbage = MajesticCsv(2000);
    // Each insertion adds 12 bytes and so moves the middle by 6, which puts the next one inside
    // the previous one. The result is nested fragments with 20 line ends, not 20 whole copies of
    // the text.
    for (int i = 0; i < 20; ++i)
        garbage.insert(garbage.size() / 2, "<p>oops</p>\n");
    m_server.Page("/garbage2.csv", 200, garbage, "text/csv");
    // Starts with a zip entry's signature, so a look at the first four bytes would not be enough
    // to refuse it.
    m_server.Page("/broken.zip", 200, "PK\x03\x04 this is not really a zip", "application/zip");
    m_server.Page("/few.csv", 200, MajesticCsv(999), "text/csv");

    struct Case {
        std::string tranco, majestic;
        // Fragments of the expected lines, since the reason inside "the download failed (" depends
        // on the HTTP library.
        const char* trancoSays;
        const char* majesticSays;
    };
    const std::string base = m_server.BaseUrl();
    // Each row breaks both lists at once, in different ways where possible. The last one serves
    // the Tranco zip as Majestic, where no CSV header can be found.
    const Case cases[] = {
        {base + "/missing.zip", base + "/missing.csv", "the server answered 404",
         "the server answered 404"},
        {"http://127.0.0.1:" + std::to_string(CFixtureServer::RefusedPort()) + "/x.zip",
         shortBody.BaseUrl() + "/m.csv", "the download failed (", "the download failed ("},
        {base + "/bomb.zip", base + "/garbage2.csv", "more than 1024 MB", "20 lines do not parse"},
        {base + "/two.zip", base + "/few.csv", "2 CSV files", "only 999 rows"},
        {base + "/broken.zip", base + "/top-1m.csv.zip", "not a usable zip file",
         "no Majestic Million header"},
    };
    for (const Case& c : cases) {
        // The id address stays valid, so each Tranco failure is due to the list itself.
        CUpdateConfig config = Config();
        config.urls.tranco = c.tranco;
        config.urls.majestic = c.majestic;
        const auto out = Update(config);
        ASSERT_EQ(out.size(), 2u);
        EXPECT_FALSE(out[0].ok);
        EXPECT_FALSE(out[1].ok);
        EXPECT_NE(out[0].line.find(c.trancoSays), std::string::npos) << out[0].line;
        EXPECT_NE(out[1].line.find(c.majesticSays), std::string::npos) << out[1].line;
        EXPECT_NE(out[0].line.find("; the list held stays"), std::string::npos) << out[0].line;
        EXPECT_EQ(out[0].line.find('\n'), std::string::npos);
    }
    // The Majestic garbage within tolerance is still a list.
    CUpdateConfig config = Config();
    config.urls.majestic = base + "/garbage.csv";
    EXPECT_TRUE(Update(config)[1].ok);

    ExpectNoPartFiles();
    auto store = Store();
    // The update just above fetched Tranco once more with the same date, and there is still one
    // snapshot: neither the failures nor a repeated day add another.
    EXPECT_EQ(store->Snapshots(EList::Tranco).size(), 1u);
    EXPECT_EQ(store->Lookup({"example.co.uk"})[0].trancoRank, 5);
}

TEST_F(RanksUpdate, ReadOnlyDataFolderSaysSoWithoutDownloading) {
    ASSERT_TRUE(Update(Config())[0].ok);
    // Forgets the requests of the first update, so that the empty log checked below speaks for the
    // second one alone.
    m_server.ClearLog();
    std::vector<CListOutcome> out;
    {
        // Root ignores permission bits, so the chmod below would have no effect without this.
        CNoDacOverride asUser;
        ASSERT_EQ(chmod(m_folder.Folder().c_str(), 0555), 0);
        out = Update(Config());
        // Restored inside the block, before the store is opened again and the folder is cleaned
        // up.
        chmod(m_folder.Folder().c_str(), 0755);
    }
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].line,
              "Tranco: not updated: the data folder cannot be written; the list held stays");
    EXPECT_EQ(out[1].line, "Majestic Million: not updated: the data folder cannot be written; "
                           "the list held stays");
    EXPECT_TRUE(m_server.Requests().empty());
    auto store = Store();
    EXPECT_EQ(store->Lookup({"example.co.uk"})[0].trancoRank, 5);
}

TEST_F(RanksUpdate, DownloadLimitIsItsOwn) {
    CUpdateConfig config = Config();
    config.maxTrancoBytes = 1024; // far below the fixture's zip
    const auto out = Update(config);
    EXPECT_FALSE(out[0].ok);
    // The limit is shown in whole megabytes: 1024 / 1048576 gives 0.
    EXPECT_NE(out[0].line.find("larger than 0 MB"), std::string::npos) << out[0].line;
    EXPECT_TRUE(out[1].ok);
}

TEST_F(RanksUpdate, CancelInTheMiddleLeavesTheOldSnapshot) {
    ASSERT_TRUE(Update(Config())[0].ok);
    // A Majestic download that sends half its bytes and then waits; the user's Cancel comes
    // while it waits.
    const std::string big = MajesticCsv(30000);
    // halfSent tells the cancelling thread that the download is under way; gate keeps the server
    // waiting until the update has returned.
    CGate gate, halfSent;
    m_server.On("/slow.csv", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(big.size(), "text/csv",
                                 [&](size_t offset, size_t, httplib::DataSink& sink) {
                                     // The first call has offset 0 and sends half. The second
                                     // starts at exactly big.size() / 2 and waits here, so the
                                     // client never gets the rest.
                                     if (offset >= big.size() / 2) {
                                         halfSent.Open();
                                         gate.Wait();
                                         return false;
                                     }
                                     sink.write(big.data() + offset, big.size() / 2);
                                     return true;
                                 });
    });
    CUpdateConfig config = Config();
    config.urls.majestic = m_server.BaseUrl() + "/slow.csv";
    std::atomic<bool> stop{false};
    std::thread user([&] {
        // Cancels only if the gate really opened, not when the wait gave up.
        if (halfSent.Wait())
            stop = true;
    });
    const auto out = UpdateLists(config, stop, {});
    // If the download never got as far as the wait, this lets the thread finish instead of holding
    // up the join.
    halfSent.Open();
    user.join();
    // Opened only now: the update had to end through the stop flag, not through the server giving
    // up.
    gate.Open();
    ASSERT_EQ(out.size(), 2u);
    // Tranco comes first and was finished before the flag was set, so it counts as updated.
    EXPECT_TRUE(out[0].ok);
    EXPECT_TRUE(out[1].stopped);
    EXPECT_EQ(out[1].line, "Majestic Million: not updated: cancelled; the list held stays");
    ExpectNoPartFiles();
    auto store = Store();
    ASSERT_EQ(store->Snapshots(EList::Majestic).size(), 1u);
    EXPECT_EQ(store->Snapshots(EList::Majestic)[0].rows, 1500);
}

TEST(RanksTexts, ProgressAndHeldLists) {
    CUpdateProgress p;
    // 12 MB and 300 KB are 12.29 MB. The remaining 67.71 MB at 2 MB/s take 33.9 seconds, shown as
    // 0:34.
    p.bytes = 12 * 1024 * 1024 + 300 * 1024;
    p.total = 80 * 1024 * 1024;
    p.rate = 2 * 1024 * 1024;
    EXPECT_EQ(ProgressText(p), "Tranco: 12.3 of 80.0 MB, 2.0 MB/s, 0:34 left");
    // Without a total, both the "of" part and the time left disappear.
    p.total = -1;
    EXPECT_EQ(ProgressText(p), "Tranco: 12.3 MB, 2.0 MB/s");
    // While importing, the byte figures still set above are ignored and the rows are shown.
    p.importing = true;
    p.rows = 523000;
    p.list = EList::Majestic;
    EXPECT_EQ(ProgressText(p), "Majestic Million: importing, 523000 rows");
    EXPECT_EQ(HeldListText(EList::Majestic, {}), "Majestic Million: none held");
}

} // namespace
