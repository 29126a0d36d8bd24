// Honest lists: names as typed first, lists cut short refused, "no list" apart from "not in
// list", the CSV's plain figures, the two streamed lists (Common Crawl resumed after an
// interruption, CrUX), and the history across updates.
#include "ranks/ranks_lookup.h"
#include "ranks/ranks_update.h"
#include "ranks_fixtures.h"
#include "support/fixture_server.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

namespace {

constexpr const char kDay1[] = "Wed, 16 Dec 2026 06:00:00 GMT";
constexpr const char kDay2[] = "Thu, 17 Dec 2026 06:00:00 GMT";
constexpr const char kDay3[] = "Fri, 18 Dec 2026 06:00:00 GMT";
constexpr const char kRelease[] = "cc-main-2026-aug-sep-oct";

// Near the top of both lists under their own names, beside the names a lookup that drops
// "www." would find in their place.
const std::vector<std::pair<int, std::string>> kGovNames = {
    {2, "www.gov.uk"}, {3, "gov.uk"},        {4, "www.nhs.uk"},
    {5, "www.gov.br"}, {6, "www.gov.cn"},    {7, "www.ncbi.nlm.nih.gov"},
    {8, "nih.gov"},    {9, "example.co.uk"}, {10, "www.example.org"},
};

class RanksLists : public ::testing::Test {
protected:
    void SetUp() override {
        ServeTranco(TrancoCsv(2000, kGovNames), kDay1);
        m_server.Page("/majestic_million.csv", 200, MajesticCsv(1500, kGovNames), "text/csv");
        m_server.Page("/top-1m-id", 200, "Z2XKG\n", "text/plain");
        m_server.Page("/graphinfo.json", 200,
                      std::string("[{\"id\":\"") + kRelease +
                          "\",\"crawls\":[]},{\"id\":\"cc-main-2026-may-jun-jul\"}]",
                      "application/json");
    }
    void ServeTranco(const std::string& csv, const char* date) {
        const std::string zip = ZipOf({{"top-1m.csv", csv}});
        const std::string day = date;
        m_server.On("/top-1m.csv.zip", [zip, day](const httplib::Request&, httplib::Response& r) {
            r.set_header("Last-Modified", day);
            r.set_content(zip, "application/zip");
        });
    }
    void ServeGz(const std::string& path, const std::string& gz, const char* date) {
        const std::string day = date;
        m_server.On(path, [gz, day](const httplib::Request&, httplib::Response& r) {
            r.set_header("Last-Modified", day);
            r.set_content(gz, "application/gzip");
        });
    }
    std::string CommonCrawlPath() const {
        return std::string("/cc/") + kRelease + "-domain-ranks.txt.gz";
    }
    CUpdateConfig Config(std::vector<EList> lists = {EList::Tranco, EList::Majestic}) const {
        CUpdateConfig c;
        c.dataFolder = m_folder.Folder();
        const std::string base = m_server.BaseUrl();
        c.urls = {base + "/top-1m.csv.zip",
                  base + "/top-1m-id",
                  base + "/majestic_million.csv",
                  base + "/graphinfo.json",
                  base + "/cc/{id}-domain-ranks.txt.gz",
                  base + "/current.csv.gz"};
        c.lists = std::move(lists);
        c.fullListRows = 2000;
        c.timeout = std::chrono::seconds(20);
        return c;
    }
    std::vector<CListOutcome> Update(const CUpdateConfig& c) {
        std::atomic<bool> stop{false};
        return UpdateLists(c, stop, {});
    }
    std::unique_ptr<CRanksStore> Store() {
        std::string error;
        auto s = CRanksStore::Open(m_folder.PathOf("ranks.sqlite"), error);
        EXPECT_TRUE(s) << error;
        return s;
    }

    CTempProgramFolder m_folder;
    CFixtureServer m_server;
};

TEST_F(RanksLists, NamesAreLookedUpAsTypedThenWithoutWwwThenByRegistrableDomain) {
    ASSERT_TRUE(Update(Config())[0].ok);
    auto store = Store();
    const auto r = LookupSites(*store, {"www.gov.uk", "www.nhs.uk", "https://www.gov.br/",
                                        "www.gov.cn", "www.ncbi.nlm.nih.gov", "gov.uk",
                                        "www.example.co.uk", "example.org", "blog.nih.gov"});
    ASSERT_EQ(r.size(), 9u);
    struct {
        int64_t rank;
        const char* domain;
    } const expected[] = {
        {2, "www.gov.uk"},
        {4, "www.nhs.uk"},
        {5, "www.gov.br"},
        {6, "www.gov.cn"},
        {7, "www.ncbi.nlm.nih.gov"},
        {3, "gov.uk"},
        {9, "example.co.uk"}, // "www." dropped
        {0, ""},              // a domain list is not asked for "www." added
        {8, "nih.gov (registrable domain)"},
    };
    for (size_t i = 0; i < r.size(); ++i) {
        SCOPED_TRACE(r[i].site);
        if (expected[i].rank) {
            EXPECT_EQ(r[i].figures.trancoRank, expected[i].rank);
            EXPECT_EQ(r[i].figures.majesticRank, expected[i].rank);
            EXPECT_EQ(DomainText(r[i]), expected[i].domain);
        } else {
            EXPECT_FALSE(r[i].figures.trancoRank);
            EXPECT_EQ(FigureText(r[i], ERanksColumn::TrancoRank), kNotInList);
        }
    }
}

TEST_F(RanksLists, AListFarShorterThanTheOneHeldIsNotUsed) {
    ServeTranco(TrancoCsv(4000, kGovNames), kDay1);
    CUpdateConfig config = Config({EList::Tranco});
    config.fullListRows = 4000;
    ASSERT_TRUE(Update(config)[0].ok);
    struct {
        int rows;
        int64_t full; // a whole list's length
        bool taken;
    } const cases[] = {
        {3500, 4000, false}, // under nine tenths of a whole list
        {3700, 4000, true},
        {1800, 1000000, false}, // under half of the list held (3700), whatever a whole one is
        {1900, 1000000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rows);
        ServeTranco(TrancoCsv(c.rows, kGovNames), kDay2);
        config.fullListRows = c.full;
        const auto out = Update(config);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].ok, c.taken) << out[0].line;
        auto store = Store();
        const auto held = store->Snapshots(EList::Tranco);
        ASSERT_FALSE(held.empty());
        if (!c.taken) {
            EXPECT_NE(out[0].line.find("Tranco: not updated: the new list has only " +
                                       std::to_string(c.rows) + " rows, far fewer than the "),
                      std::string::npos)
                << out[0].line;
            EXPECT_NE(out[0].line.find("; the list held stays"), std::string::npos);
            EXPECT_EQ(out[0].line.find('\n'), std::string::npos);
            EXPECT_NE(held.front().rows, c.rows);
        } else {
            EXPECT_EQ(held.front().rows, c.rows);
        }
    }
}

TEST_F(RanksLists, WithoutAListTheFiguresSayNoListAndTheCsvIsPlain) {
    {
        auto store = Store();
        const auto none = LookupSites(*store, {"example.co.uk"});
        EXPECT_FALSE(store->HoldsAny());
        for (ERanksColumn c : {ERanksColumn::TrancoRank, ERanksColumn::MajesticRank,
                               ERanksColumn::HarmonicPos, ERanksColumn::Crux})
            EXPECT_EQ(FigureText(none[0], c), kNoList);
        EXPECT_EQ(RanksCsv(none).substr(RanksCsv(none).find("\r\n") + 2),
                  "example.co.uk,example.co.uk,,,,,,,,,\r\n");
    }
    // Two Tranco lists: rose, fell, unchanged and new; Majestic alone held beside it.
    ServeTranco(TrancoCsv(2000, {{10, "up.example"}, {20, "down.example"}, {30, "same.example"}}),
                kDay1);
    ASSERT_TRUE(Update(Config())[0].ok);
    ServeTranco(
        TrancoCsv(
            2000,
            {{7, "up.example"}, {22, "down.example"}, {30, "same.example"}, {40, "fresh.example"}}),
        kDay2);
    ASSERT_TRUE(Update(Config({EList::Tranco}))[0].ok);
    auto store = Store();
    const auto r = LookupSites(*store, {"up.example", "down.example", "same.example",
                                        "fresh.example", "nowhere.example", "=1+2"});
    EXPECT_EQ(FigureText(r[4], ERanksColumn::TrancoRank), kNotInList);
    EXPECT_EQ(FigureText(r[4], ERanksColumn::HarmonicPos), kNoList);
    const std::string csv = RanksCsv(r);
    EXPECT_EQ(csv.substr(0, csv.find("\r\n")),
              "Site,Domain,Tranco rank,Change,Majestic rank,Referring subnets,Referring IPs,"
              "Common Crawl harmonic centrality,Common Crawl PageRank,Hosts,CrUX");
    for (const char* line : {"\r\nup.example,up.example,7,+3,,,,,,,\r\n",
                             "\r\ndown.example,down.example,22,-2,,,,,,,\r\n",
                             "\r\nsame.example,same.example,30,0,,,,,,,\r\n",
                             "\r\nfresh.example,fresh.example,40,new,,,,,,,\r\n",
                             "\r\nnowhere.example,nowhere.example,,,,,,,,,\r\n",
                             "\r\n'=1+2,(not a host name),,,,,,,,,\r\n"})
        EXPECT_NE(csv.find(line), std::string::npos) << line << "\n" << csv;
}

TEST_F(RanksLists, RowsThatAreNoHostNamesAreSkippedAndCounted) {
    ServeTranco(TrancoCsv(2000, {{11, ".com"}, {12, "a..b"}, {13, "ok.example"}}), kDay1);
    const auto out = Update(Config({EList::Tranco}));
    ASSERT_TRUE(out[0].ok) << out[0].line;
    EXPECT_EQ(out[0].snapshot.rows, 1998);
    EXPECT_EQ(out[0].snapshot.skipped, 2);
    EXPECT_EQ(out[0].line,
              "Tranco: 2026-12-16, 1998 rows (list Z2XKG), 2 rows skipped (not host names)");
    auto store = Store();
    EXPECT_FALSE(store->Lookup({"com"})[0].trancoRank);
    EXPECT_EQ(store->Lookup({"ok.example"})[0].trancoRank, 13);
}

TEST_F(RanksLists, CommonCrawlIsStreamedAndAnInterruptedDownloadContinues) {
    const std::string gz = Gzip(CommonCrawlRanks(3000, {{4, "example.co.uk"}, {9, ".bad"}}));
    std::atomic<int> fullGets{0};
    const std::string day = kDay1;
    m_server.On(
        CommonCrawlPath(), [&, gz, day](const httplib::Request& req, httplib::Response& res) {
            res.set_header("Last-Modified", day);
            if (req.has_header("Range")) {
                res.set_content(gz, "application/gzip"); // the server answers the range
                return;
            }
            // The first whole download breaks off half way.
            if (fullGets++ == 0) {
                res.set_content_provider(gz.size(), "application/gzip",
                                         [gz](size_t offset, size_t, httplib::DataSink& sink) {
                                             if (offset > 0)
                                                 return false;
                                             sink.write(gz.data(), gz.size() / 2);
                                             return true;
                                         });
                return;
            }
            res.set_content(gz, "application/gzip");
        });
    const CDownloadSize size =
        ListDownloadSize(Config().urls, EList::CommonCrawl, std::atomic<bool>{false});
    EXPECT_EQ(size.bytes, static_cast<int64_t>(gz.size())) << size.error;
    EXPECT_EQ(size.url, m_server.BaseUrl() + CommonCrawlPath());

    // Too little room: said before anything is fetched.
    CUpdateConfig tight = Config({EList::CommonCrawl});
    tight.freeSpace = [](const std::string&) { return int64_t(1000); };
    const auto refused = Update(tight);
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_NE(refused[0].line.find("Common Crawl: not updated: it needs "), std::string::npos)
        << refused[0].line;
    EXPECT_NE(refused[0].line.find("and 1 MB are free"), std::string::npos) << refused[0].line;
    EXPECT_EQ(fullGets.load(), 0);

    const auto first = Update(Config({EList::CommonCrawl}));
    ASSERT_EQ(first.size(), 1u);
    EXPECT_FALSE(first[0].ok);
    EXPECT_NE(first[0].line.find("the next update continues where it stopped"), std::string::npos)
        << first[0].line;
    EXPECT_TRUE(Store()->Snapshots(EList::CommonCrawl).empty());

    m_server.ClearLog();
    const auto second = Update(Config({EList::CommonCrawl}));
    ASSERT_TRUE(second[0].ok) << second[0].line;
    EXPECT_EQ(second[0].snapshot.rows, 2999);
    EXPECT_EQ(second[0].snapshot.skipped, 1);
    EXPECT_EQ(second[0].snapshot.sourceBytes, static_cast<int64_t>(gz.size()));
    // The rest only, from where the first stopped.
    bool continued = false;
    for (const CRecordedRequest& r : m_server.Requests())
        continued =
            continued || r.Header("Range") == "bytes=" + std::to_string(gz.size() / 2) + "-";
    EXPECT_TRUE(continued);
    EXPECT_EQ(fullGets.load(), 1);

    auto store = Store();
    const auto f = LookupSites(*store, {"blog.example.co.uk", "site10.example"});
    EXPECT_EQ(f[0].figures.harmonicPos, 4);
    EXPECT_EQ(f[0].figures.pageRankPos, 2997);
    EXPECT_EQ(f[0].figures.hosts, 5);
    EXPECT_EQ(FigureText(f[0], ERanksColumn::Domain), "example.co.uk (registrable domain)");
    EXPECT_EQ(FigureText(f[1], ERanksColumn::Hosts), "4");
    EXPECT_EQ(FigureText(f[1], ERanksColumn::TrancoRank), kNoList);
    // No part file is left once the list is in.
    int parts = 0;
    for (const auto& e : std::filesystem::directory_iterator(m_folder.Folder()))
        parts += e.path().filename().string().find(".part") != std::string::npos ? 1 : 0;
    EXPECT_EQ(parts, 0);
}

TEST_F(RanksLists, CruxOriginsAnswerForTheirHostsWithOrWithoutWww) {
    ServeGz("/current.csv.gz",
            Gzip(CruxCsv(3000, {{1, "https://www.google.com"},
                                {2, "http://www.google.com"},
                                {1500, "https://example.org"},
                                {7, "https://www.gov.uk"}})),
            kDay1);
    const auto out = Update(Config({EList::Crux}));
    ASSERT_TRUE(out[0].ok) << out[0].line;
    EXPECT_EQ(out[0].snapshot.rows, 3000);
    auto store = Store();
    const auto f = LookupSites(*store, {"google.com", "www.example.org", "www.gov.uk",
                                        "site2500.example", "nowhere.example"});
    EXPECT_EQ(f[0].figures.cruxBucket, 1000);
    EXPECT_EQ(f[0].cruxDomain, "www.google.com");
    EXPECT_EQ(FigureText(f[0], ERanksColumn::Crux), "top 1k");
    EXPECT_EQ(f[1].figures.cruxBucket, 5000);
    EXPECT_EQ(f[2].cruxDomain, "www.gov.uk");
    EXPECT_EQ(FigureText(f[3], ERanksColumn::Crux), "top 5k");
    EXPECT_EQ(FigureText(f[4], ERanksColumn::Crux), kNotInList);
    EXPECT_NE(RanksCsv(f).find("\r\ngoogle.com,www.google.com,,,,,,,,,1000\r\n"), std::string::npos)
        << RanksCsv(f);
}

TEST_F(RanksLists, HistoryKeepsEveryUpdatesFiguresOfTheTabsSites) {
    m_folder.WriteFile("ranks-sites.txt", "www.gov.uk\nexample.co.uk\nnot a site\n");
    const char* days[] = {kDay1, kDay2, kDay3};
    const int ranks[] = {9, 12, 5};
    for (int i = 0; i < 3; ++i) {
        ServeTranco(TrancoCsv(2000, {{2, "www.gov.uk"}, {ranks[i], "example.co.uk"}}), days[i]);
        const auto out = Update(Config({EList::Tranco}));
        ASSERT_TRUE(out.size() == 1 && out[0].ok) << out.back().line;
    }
    auto store = Store();
    // The big lists keep only their KeepSnapshots; the history keeps all three.
    EXPECT_EQ(store->Snapshots(EList::Tranco).size(), 2u);
    const CRows<CHistorySeries> h = SiteHistory(*store, "https://example.co.uk/");
    ASSERT_TRUE(h.error.empty()) << h.error;
    ASSERT_EQ(h.size(), 1u);
    EXPECT_EQ(h[0].label, "example.co.uk, Tranco");
    ASSERT_EQ(h[0].points.size(), 3u);
    const char* dates[] = {"2026-12-16", "2026-12-17", "2026-12-18"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(h[0].points[i].date, dates[i]);
        EXPECT_EQ(h[0].points[i].rank, ranks[i]);
    }
    const auto gov = SiteHistory(*store, "www.gov.uk");
    ASSERT_EQ(gov.size(), 1u);
    EXPECT_EQ(gov[0].points.back().domain, "www.gov.uk");
    EXPECT_EQ(gov[0].points.back().rank, 2);
    // A site not in the list is kept as such.
    m_folder.WriteFile("ranks-sites.txt", "nowhere.example\n");
    ServeTranco(TrancoCsv(2000), kDay1);
    ASSERT_TRUE(Update(Config({EList::Tranco}))[0].ok);
    const auto none = SiteHistory(*Store(), "nowhere.example");
    ASSERT_EQ(none.size(), 1u);
    EXPECT_FALSE(none[0].points[0].rank);
    EXPECT_EQ(HistoryCsv({{"nowhere.example", none}}),
              "Site,List,List date,Domain,Rank,Second figure,Third figure\r\n"
              "nowhere.example,Tranco,2026-12-16,,,,\r\n");
}

TEST(RanksListNames, CommaListsWrittenByHandOrByTheProgram) {
    struct {
        const char* text;
        bool ok;
        std::vector<EList> lists;
    } const cases[] = {
        {"tranco,majestic", true, {EList::Tranco, EList::Majestic}},
        {" CrUX , tranco,,commoncrawl ", true, {EList::Tranco, EList::CommonCrawl, EList::Crux}},
        {"majestic,majestic", true, {EList::Majestic}},
        {"", true, {}},
        {"tranco,alexa", false, {}},
    };
    for (const auto& c : cases) {
        std::vector<EList> lists;
        std::string bad;
        EXPECT_EQ(ParseListNames(c.text, lists, bad), c.ok) << c.text;
        if (c.ok)
            EXPECT_EQ(lists, c.lists) << c.text;
        else
            EXPECT_EQ(bad, "alexa");
    }
}

} // namespace
