#include "controls/launch_url.h"
#include "fake_desktop.h"
// The "Ranks" tab end to end: real widgets offscreen, the fixture server as the lists' hosts,
// real files in the data folder.
#include "platform/clipboard.h"
#include "platform/property_sheet.h"
#include "platform/settings_store.h"
#include "platform/worker_set.h"
#include "ranks/rank_chart_view.h"
#include "ranks/ranks_model.h"
#include "ranks/ranks_page.h"
#include "ranks/ranks_store.h"
#include "ranks_fixtures.h"
#include "resources/endpoints.h"
#include "resources/strings.h"
#include "support/fixture_server.h"
#include "support/gate.h"
#include "support/scripted_prompter.h"
#include "support/test_env.h"

#include <QAccessible>
#include <QApplication>
#include <QFileDialog>
#include <QKeySequence>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <set>

namespace {

class CRanksSheet : public CPropertySheet {
public:
    CRanksSheet() : CPropertySheet("Lexoria") {
        AddPage(&page);
        // As the program's sheet: its own two buttons, whose mnemonics the page must leave.
        AddButton("&Tray", 1);
        AddButton("&Quit", 2);
    }
    ~CRanksSheet() override { Shutdown(); }
    // As the program's sheet: Enter presses the page's Go.
    void OnOK() override { page.PostCommand(IDC_GO); }
    bool OnCommand(int id) override {
        sheetCommands.push_back(id);
        return CPropertySheet::OnCommand(id);
    }
    CRanksPage page;
    std::vector<int> sheetCommands;
};

struct RanksPage : ::testing::Test {
    CGate gate; // first: outlives the server's handler threads
    CTempProgramFolder folder;
    CScriptedPrompter prompter;
    CFixtureServer server;
    std::unique_ptr<CRanksSheet> sheet;
    // Borrowed from the sheet. It dangles after sheet.reset() until Open sets it again, so nothing
    // may go through it, or through the helpers below, in between.
    CRanksPage* page = nullptr;

    void SetUp() override {
        Serve(TrancoCsv(3000, {{5, "example.co.uk"}, {9, "xn--bcher-kva.example"}}),
              MajesticCsv(2000, {{3, "example.co.uk"}}), "Wed, 16 Dec 2026 06:00:00 GMT");
        server.Page("/top-1m-id", 200, "Z2XKG", "text/plain");
        folder.WriteFile("endpoints.ini", "[ranks]\ntranco = " + server.BaseUrl() +
                                              "/top-1m.csv.zip\ntranco_id = " + server.BaseUrl() +
                                              "/top-1m-id\nmajestic = " + server.BaseUrl() +
                                              "/majestic_million.csv\n");
        ReloadEndpoints();
    }
    void TearDown() override {
        gate.Open();
        sheet.reset();
        AppWorkers().StopAndJoinAll();
        folder.WriteFile("endpoints.ini", "");
        ReloadEndpoints();
    }
    void Serve(const std::string& tranco, const std::string& majestic, const std::string& day) {
        const std::string zip = ZipOf({{"top-1m.csv", tranco}});
        server.On("/top-1m.csv.zip", [zip, day](const httplib::Request&, httplib::Response& r) {
            r.set_header("Last-Modified", day);
            r.set_content(zip, "application/zip");
        });
        server.On("/majestic_million.csv",
                  [majestic, day](const httplib::Request&, httplib::Response& r) {
                      r.set_header("Last-Modified", day);
                      r.set_content(majestic, "text/csv");
                  });
    }
    void Open() {
        sheet = std::make_unique<CRanksSheet>();
        page = &sheet->page;
        sheet->resize(900, 600);
        sheet->show();
        ProcessEvents();
        ASSERT_TRUE(page->IsCreated());
        // The lists held (and the saved sites' figures) are read on a worker.
        WaitForReads();
    }
    void WaitForReads() {
        ASSERT_TRUE(WaitUntil([&] { return !page->IsReading(); }));
        // The figures' arrival changed texts and sizes: let the layouts they asked for run.
        ProcessEvents();
    }
    // Go, and the figures it looks up on its worker.
    void Go() {
        Button("ranksGo")->click();
        WaitForReads();
    }
    template <class W> W* Find(const char* name) {
        W* w = page->findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QPushButton* Button(const char* name) { return Find<QPushButton>(name); }
    QPlainTextEdit* Sites() { return Find<QPlainTextEdit>("ranksSites"); }
    std::string Text(const char* name) { return Find<QLabel>(name)->text().toStdString(); }
    void Update() {
        Button("ranksUpdate")->click();
        ASSERT_TRUE(page->IsUpdating());
        ASSERT_TRUE(WaitUntil([&] { return !page->IsUpdating(); }));
        WaitForReads();
    }
    void Paste(const std::string& text) { Sites()->setPlainText(QString::fromUtf8(text)); }
    std::string Cell(int row, int column) { return page->Model()->CellText(row, column); }
    // A Majestic download that sends half of itself, opens halfSent, and waits for the gate.
    void ServeHalfOfMajestic(const std::string& body, CGate& halfSent) {
        server.On("/majestic_million.csv", [&](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(body.size(), "text/csv",
                                     [&](size_t offset, size_t, httplib::DataSink& sink) {
                                         if (offset > 0) {
                                             halfSent.Open();
                                             gate.Wait();
                                             return false;
                                         }
                                         sink.write(body.data(), body.size() / 2);
                                         return true;
                                     });
        });
    }
};

TEST_F(RanksPage, UpdateThenLookUpAThousandSites) {
    Open();
    EXPECT_EQ(page->GetCaption(), "Ranks");
    EXPECT_EQ(Button("ranksGo")->text(), "&Go!");
    EXPECT_EQ(Text("ranksHeld"), "Tranco: none held\nMajestic Million: none held\nCommon Crawl: "
                                 "none held\nCrUX: none held");
    EXPECT_FALSE(Button("ranksCancel")->isEnabled());

    Update();
    EXPECT_EQ(
        Text("ranksStatus"),
        "Tranco: 2026-12-16, 3000 rows (list Z2XKG)\nMajestic Million: 2026-12-16, 2000 rows");
    EXPECT_EQ(Text("ranksHeld"),
              Text("ranksStatus") + "\nCommon Crawl: none held\nCrUX: none held");
    EXPECT_TRUE(Button("ranksUpdate")->isEnabled());
    EXPECT_FALSE(Find<QProgressBar>("ranksProgress")->isVisible());

    // 1 000 sites pasted in the ways people paste them.
    std::string text = "https://blog.example.co.uk/feed, b\xC3\xBC"
                       "cher.example\n"
                       "www.nowhere.example\n";
    for (int i = 1; i <= 997; ++i)
        text += (i % 3 == 0 ? "http://www.site" : "site") + std::to_string(i * 3) + ".example" +
                (i % 2 ? "\n" : " ");
    Paste(text);
    Go();
    ASSERT_EQ(page->Model()->rowCount(), 1000);
    EXPECT_EQ(Text("ranksStatus"), "1000 sites looked up.");
    for (int r = 0; r < 1000; ++r)
        for (int c : {CRanksModel::kTrancoRank, CRanksModel::kMajesticRank,
                      CRanksModel::kRefSubnets, CRanksModel::kRefIps})
            ASSERT_FALSE(Cell(r, c).empty()) << r << "," << c;

    EXPECT_EQ(Cell(0, CRanksModel::kSite), "https://blog.example.co.uk/feed");
    EXPECT_EQ(Cell(0, CRanksModel::kDomain), "example.co.uk (registrable domain)");
    EXPECT_EQ(Cell(0, CRanksModel::kTrancoRank), "5");
    EXPECT_EQ(Cell(0, CRanksModel::kMajesticRank), "3");
    EXPECT_EQ(Cell(0, CRanksModel::kRefSubnets), "999997");
    EXPECT_EQ(Cell(0, CRanksModel::kRefIps), "1999997");
    EXPECT_EQ(Cell(1, CRanksModel::kDomain), "xn--bcher-kva.example");
    EXPECT_EQ(Cell(1, CRanksModel::kTrancoRank), "9");
    EXPECT_EQ(Cell(1, CRanksModel::kMajesticRank), "not in list");
    EXPECT_EQ(Cell(2, CRanksModel::kDomain), "nowhere.example");
    EXPECT_EQ(Cell(2, CRanksModel::kTrancoRank), "not in list");
    EXPECT_EQ(Cell(2, CRanksModel::kRefIps), "not in list");
    EXPECT_EQ(Cell(3, CRanksModel::kDomain), "site3.example");
    EXPECT_EQ(Cell(3, CRanksModel::kTrancoRank), "3");
    EXPECT_EQ(Cell(3, CRanksModel::kChange), ""); // one list held: no change yet

    // Sorting by rank: figures ascending, "not in list" last; then descending, still last.
    page->Results()->sortByColumn(CRanksModel::kMajesticRank, Qt::AscendingOrder);
    EXPECT_EQ(Cell(0, CRanksModel::kMajesticRank), "3");
    EXPECT_EQ(Cell(1, CRanksModel::kMajesticRank), "6");
    EXPECT_EQ(Cell(999, CRanksModel::kMajesticRank), "not in list");
    page->Results()->sortByColumn(CRanksModel::kMajesticRank, Qt::DescendingOrder);
    EXPECT_EQ(Cell(0, CRanksModel::kMajesticRank), "1998");
    EXPECT_EQ(Cell(999, CRanksModel::kMajesticRank), "not in list");
    page->Results()->sortByColumn(CRanksModel::kSite, Qt::AscendingOrder);
    EXPECT_EQ(Cell(0, CRanksModel::kSite), "b\xC3\xBC"
                                           "cher.example");
}

// The lists [Ranks] Lists names are fetched; Common Crawl's size is told and asked about once,
// and the new columns show each list's figures, or "no list" for one not held.
TEST_F(RanksPage, TheListsChosenAreFetchedAndCommonCrawlsSizeIsAskedFirst) {
    constexpr char kRelease[] = "cc-main-2026-aug-sep-oct";
    server.Page("/graphinfo.json", 200, std::string("[{\"id\":\"") + kRelease + "\"}]",
                "application/json");
    const auto serveGz = [&](const std::string& path, const std::string& gz) {
        server.On(path, [gz](const httplib::Request&, httplib::Response& r) {
            r.set_content(gz, "application/gzip");
        });
    };
    serveGz(std::string("/cc/") + kRelease + "-domain-ranks.txt.gz", Gzip(CommonCrawlRanks(1500)));
    serveGz("/current.csv.gz", Gzip(CruxCsv(1500)));
    folder.WriteFile("endpoints.ini",
                     "[ranks]\ntranco = " + server.BaseUrl() + "/top-1m.csv.zip\ntranco_id = " +
                         server.BaseUrl() + "/top-1m-id\nmajestic = " + server.BaseUrl() +
                         "/majestic_million.csv\ncommoncrawl_index = " + server.BaseUrl() +
                         "/graphinfo.json\ncommoncrawl = " + server.BaseUrl() +
                         "/cc/{id}-domain-ranks.txt.gz\ncrux = " + server.BaseUrl() +
                         "/current.csv.gz\n");
    ReloadEndpoints();
    Profile().WriteProfileString("Ranks", "Lists", "crux, tranco,commoncrawl");
    struct {
        int answer;
        const char* harmonic;
        const char* pageRank;
        const char* hosts;
    } const cases[] = {{IDYES, "6", "1495", "7"}, {IDNO, "no list", "no list", "no list"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        sheet.reset();
        for (const char* name : {"ranks.sqlite", "ranks.sqlite-wal", "ranks.sqlite-shm"})
            std::remove(folder.PathOf(name).c_str());
        prompter.m_messages.clear();
        prompter.QueueAnswer(c.answer);
        Open();
        Update();
        ASSERT_EQ(prompter.m_messages.size(), 1u);
        EXPECT_EQ(prompter.m_messages[0],
                  "The Common Crawl list is a download of 1 MB, and the database needs about "
                  "three times as much room. Download it?");
        const std::string held = Text("ranksHeld");
        EXPECT_NE(held.find("Majestic Million: none held"), std::string::npos) << held;
        EXPECT_EQ(held.find("CrUX: none held"), std::string::npos) << held;
        EXPECT_EQ(held.find("Common Crawl: none held") == std::string::npos, c.answer == IDYES)
            << held;

        Paste("site6.example\nnowhere.example\n");
        Go();
        ASSERT_EQ(page->Model()->rowCount(), 2);
        EXPECT_EQ(CRanksModel::HeaderText(CRanksModel::kHarmonicPos), "CC harmonic");
        EXPECT_EQ(CRanksModel::HeaderText(CRanksModel::kPageRankPos), "CC PageRank");
        EXPECT_EQ(CRanksModel::HeaderText(CRanksModel::kHosts), "Hosts");
        EXPECT_EQ(CRanksModel::HeaderText(CRanksModel::kCrux), "CrUX");
        EXPECT_EQ(Cell(0, CRanksModel::kTrancoRank), "6");
        EXPECT_EQ(Cell(0, CRanksModel::kMajesticRank), "no list");
        EXPECT_EQ(Cell(0, CRanksModel::kHarmonicPos), c.harmonic);
        EXPECT_EQ(Cell(0, CRanksModel::kPageRankPos), c.pageRank);
        EXPECT_EQ(Cell(0, CRanksModel::kHosts), c.hosts);
        EXPECT_EQ(Cell(0, CRanksModel::kCrux), "top 1k");
        EXPECT_EQ(Cell(1, CRanksModel::kCrux), "not in list");
        EXPECT_EQ(Cell(1, CRanksModel::kHarmonicPos),
                  c.answer == IDYES ? "not in list" : "no list");
        // The new columns sort by their figures, a site not in the list last.
        page->Results()->sortByColumn(CRanksModel::kSite, Qt::AscendingOrder);
        ASSERT_EQ(Cell(0, CRanksModel::kSite), "nowhere.example");
        page->Results()->sortByColumn(CRanksModel::kCrux, Qt::DescendingOrder);
        EXPECT_EQ(Cell(0, CRanksModel::kSite), "site6.example");
    }
    Profile().WriteProfileString("Ranks", "Lists", "");
}

// Chart shows the chosen site's rank over time, one line per list, read from the history that
// each update keeps of the tab's sites; the picture can be saved.
TEST_F(RanksPage, ChartShowsTheSelectedSitesHistory) {
    Open();
    Paste("example.co.uk\nsite10.example\n");
    Go(); // saves the sites, whose history the update keeps
    Update();
    Serve(TrancoCsv(3000, {{2, "example.co.uk"}}), MajesticCsv(2000, {{3, "example.co.uk"}}),
          "Thu, 17 Dec 2026 06:00:00 GMT");
    Update();
    ASSERT_EQ(page->Model()->rowCount(), 2);
    EXPECT_EQ(page->Chart(), nullptr);
    page->Results()->selectRow(0);
    Button("ranksChartButton")->click();
    ASSERT_TRUE(WaitUntil([&] { return page->Chart() != nullptr; }));
    const std::vector<CRankSeries>& series = page->Chart()->View()->Series();
    ASSERT_EQ(series.size(), 2u);
    EXPECT_EQ(series[0].label, "example.co.uk, Tranco");
    ASSERT_EQ(series[0].points.size(), 2u);
    EXPECT_EQ(series[0].points[0].date, "2026-12-16");
    EXPECT_EQ(series[0].points[0].rank, 5);
    EXPECT_EQ(series[0].points[1].date, "2026-12-17");
    EXPECT_EQ(series[0].points[1].rank, 2);
    EXPECT_EQ(series[1].label, "example.co.uk, Majestic Million");
    EXPECT_TRUE(page->Chart()->isVisible());

    // Nothing chosen: every site's lines.
    page->Results()->clearSelection();
    Button("ranksChartButton")->click();
    ASSERT_TRUE(WaitUntil([&] { return page->Chart()->View()->Series().size() == 4u; }));
    EXPECT_EQ(page->Chart()->View()->Series()[2].label, "site10.example, Tranco");

    const std::string svg = folder.PathOf("chart.svg");
    prompter.onModal = [&](QDialog& dlg) {
        qobject_cast<QFileDialog*>(&dlg)->selectFile(QString::fromStdString(svg));
        return int(QDialog::Accepted);
    };
    page->Chart()->findChild<QPushButton*>(QStringLiteral("ranksChartSave"))->click();
    EXPECT_NE(folder.ReadFile("chart.svg").find("<svg"), std::string::npos);
}

// Chart pressed again while the first press still waits for a locked file: the first read is
// stopped (its worker ends with the file still locked) and only the newest press is drawn.
TEST_F(RanksPage, OnlyTheNewestChartPressIsDrawn) {
    Open();
    Paste("example.co.uk\nsite10.example\n");
    Go();
    Update();
    ASSERT_EQ(page->Model()->rowCount(), 2);
    CLockedDatabase other(folder.PathOf("ranks.sqlite"));
    ASSERT_TRUE(other.Held());
    page->Results()->selectRow(0);
    Button("ranksChartButton")->click();
    page->Results()->selectRow(1);
    Button("ranksChartButton")->click();
    EXPECT_TRUE(WaitUntil([] { return AppWorkers().Running() == 1u; }))
        << "the older read still waits";
    other.Release();
    WaitForNoWorkers();
    ProcessEvents();
    ASSERT_NE(page->Chart(), nullptr);
    const std::vector<CRankSeries>& series = page->Chart()->View()->Series();
    ASSERT_FALSE(series.empty());
    for (const CRankSeries& s : series)
        EXPECT_EQ(s.label.rfind("site10.example, ", 0), 0u) << s.label;
    EXPECT_EQ(Text("ranksStatus").find("cannot be read"), std::string::npos) << Text("ranksStatus");
}

TEST_F(RanksPage, FiguresSurviveARestartAndTheChangeColumnFollows) {
    Open();
    Update();
    Paste("example.co.uk\nsite10.example\n");
    Go();
    ASSERT_EQ(page->Model()->rowCount(), 2);
    sheet.reset();

    // The next start shows the same sites with their figures, without pressing Go.
    Open();
    ASSERT_EQ(page->Model()->rowCount(), 2);
    EXPECT_EQ(Sites()->toPlainText().toStdString(), "example.co.uk\nsite10.example\n");
    EXPECT_EQ(Cell(0, CRanksModel::kTrancoRank), "5");
    EXPECT_EQ(Cell(1, CRanksModel::kTrancoRank), "10");

    // A newer list: the figures refresh after the update, with the change since the last.
    Serve(TrancoCsv(3000, {{2, "example.co.uk"}, {10, "other.example"}, {14, "site10.example"}}),
          MajesticCsv(2000), "Thu, 17 Dec 2026 06:00:00 GMT");
    server.Page("/top-1m-id", 200, "Z3ABC", "text/plain");
    Update();
    EXPECT_EQ(Cell(0, CRanksModel::kTrancoRank), "2");
    EXPECT_EQ(Cell(0, CRanksModel::kChange), "\u25B2 3");
    EXPECT_EQ(Cell(1, CRanksModel::kChange), "\u25BC 4");
    EXPECT_EQ(Cell(0, CRanksModel::kMajesticRank), "not in list");
}

TEST_F(RanksPage, CopyExportAndOpen) {
    Open();
    Update();
    Paste("example.co.uk\n=1+2\n");
    Go();
    ASSERT_EQ(page->Model()->rowCount(), 2);

    Button("ranksCopyAll")->click();
    EXPECT_EQ(GetClipboardText(),
              "Site\tDomain\tTranco rank\tChange\tMajestic rank\tReferring subnets\tReferring IPs"
              "\tCC harmonic\tCC PageRank\tHosts\tCrUX\n"
              "example.co.uk\texample.co.uk\t5\t\t3\t999997\t1999997\tno list\tno list\tno list"
              "\tno list\n"
              "=1+2\t(not a host name)\t\t\t\t\t\t\t\t\t\n");
    page->Results()->selectRow(0);
    Button("ranksCopy")->click();
    EXPECT_EQ(GetClipboardText(), "example.co.uk\texample.co.uk\t5\t\t3\t999997\t1999997\tno "
                                  "list\tno list\tno list\tno list\n");

    const std::string csvPath = folder.PathOf("out.csv");
    prompter.onModal = [&](QDialog& dlg) {
        auto* fd = qobject_cast<QFileDialog*>(&dlg);
        EXPECT_NE(fd, nullptr);
        fd->selectFile(QString::fromStdString(csvPath));
        return int(QDialog::Accepted);
    };
    Button("ranksExport")->click();
    const std::string csv = folder.ReadFile("out.csv");
    EXPECT_EQ(csv.substr(0, csv.find("\r\n")),
              "Site,Domain,Tranco rank,Change,Majestic rank,Referring subnets,Referring IPs,"
              "Common Crawl harmonic centrality,Common Crawl PageRank,Hosts,CrUX");
    EXPECT_NE(csv.find("\r\n'=1+2,(not a host name),,,,,,,,,\r\n"), std::string::npos) << csv;
    EXPECT_NE(csv.find("\r\nexample.co.uk,example.co.uk,5,,3,999997,1999997,,,,\r\n"),
              std::string::npos);

    // Nothing chosen to open: a beep, nothing launched.
    page->Results()->setCurrentIndex(page->Model()->index(1, 0));
    const int beeps = prompter.m_nBeeps;
    Button("ranksOpenSite")->click();
    EXPECT_EQ(prompter.m_nBeeps, beeps + 1);
}

// The site opens without the window waiting; an opener that fails late is still reported.
TEST_F(RanksPage, OpenSiteReportsAnOpenerThatFailsLate) {
    Open();
    Update();
    Paste("example.co.uk\n");
    Go();
    ASSERT_EQ(page->Model()->rowCount(), 1);
    page->Results()->setCurrentIndex(page->Model()->index(0, 0));
    CFakeDesktop desk;
    desk.AddGatedProgram("xdg-open", 3);
    const size_t boxes = prompter.m_messages.size();
    Button("ranksOpenSite")->click();
    ASSERT_TRUE(WaitUntil([&] { return desk.HasRun("xdg-open"); }));
    EXPECT_EQ(desk.Recorded("xdg-open"), (std::vector<std::string>{"https://example.co.uk/"}));
    ProcessEvents();
    EXPECT_EQ(prompter.m_messages.size(), boxes) << "reported before the opener answered";
    ASSERT_TRUE(desk.OpenGate("xdg-open"));
    ASSERT_TRUE(WaitUntil([&] { return prompter.m_messages.size() == boxes + 1; }));
    EXPECT_EQ(prompter.m_messages.back(), LaunchErrorText(SE_ERR_NOASSOC));
    WaitForNoWorkers();
}

TEST_F(RanksPage, CancelAndCloseDuringADownload) {
    Open();
    Update();
    // A Majestic download that sends part of itself and then waits.
    const std::string big = MajesticCsv(40000);
    CGate halfSent;
    server.On("/majestic_million.csv", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(big.size(), "text/csv",
                                 [&](size_t offset, size_t, httplib::DataSink& sink) {
                                     if (offset > 0) {
                                         halfSent.Open();
                                         gate.Wait();
                                         return false;
                                     }
                                     sink.write(big.data(), big.size() / 2);
                                     return true;
                                 });
    });
    Button("ranksUpdate")->click();
    ASSERT_TRUE(WaitUntil([&] { return halfSent.IsOpen(); }));
    // The list done is said at once; the one in hand shows its progress below it.
    ASSERT_TRUE(WaitUntil([&] {
        return Text("ranksStatus")
                   .rfind("Tranco: 2026-12-16, 3000 rows (list Z2XKG)\n"
                          "Majestic Million: ",
                          0) == 0;
    })) << Text("ranksStatus");
    auto* bar = Find<QProgressBar>("ranksProgress");
    // The size is announced: the bar shows the share, at most the half sent so far.
    ASSERT_TRUE(WaitUntil([&] { return bar->maximum() == 100; })) << Text("ranksStatus");
    EXPECT_GE(bar->value(), 0);
    EXPECT_LE(bar->value(), 50);
    EXPECT_TRUE(Button("ranksCancel")->isEnabled());
    EXPECT_TRUE(Find<QProgressBar>("ranksProgress")->isVisible());
    Button("ranksCancel")->click();
    ASSERT_TRUE(WaitUntil([&] { return !page->IsUpdating(); }));
    EXPECT_NE(
        Text("ranksStatus").find("Majestic Million: not updated: cancelled; the list held stays"),
        std::string::npos)
        << Text("ranksStatus");
    EXPECT_NE(Text("ranksHeld").find("Majestic Million: 2026-12-16, 2000 rows"), std::string::npos);

    // Closing the window in the middle of a download returns at once and leaves the lists.
    Button("ranksUpdate")->click();
    ASSERT_TRUE(WaitUntil([&] { return AppWorkers().Running() == 1; }));
    sheet.reset();
    EXPECT_EQ(AppWorkers().Running(), 0u);
    std::string error;
    auto store = CRanksStore::Open(folder.PathOf("ranks.sqlite"), error);
    ASSERT_TRUE(store) << error;
    EXPECT_EQ(store->Snapshots(EList::Majestic).size(), 1u);
    EXPECT_FALSE(folder.Exists("ranks-majestic.csv.part"));
}

// The tab with every list held and a Tranco list before, drawn offscreen.
// LEXORIA_RANKS_SCREENSHOT=<file.png> keeps the picture (docs/ranks-tab.png is made this way).
TEST_F(RanksPage, DrawsTheTabWithEveryList) {
    constexpr char kRelease[] = "cc-main-2026-aug-sep-oct";
    // Made-up sites, placed where sites of their kind stand.
    const std::vector<std::pair<int, std::string>> before = {{212, "larkspur-books.example"},
                                                             {1480, "harbourline.example"},
                                                             {2950, "tidewater-news.example"},
                                                             {640, "quillmark.example"}};
    const std::vector<std::pair<int, std::string>> now = {{187, "larkspur-books.example"},
                                                          {1522, "harbourline.example"},
                                                          {2210, "tidewater-news.example"},
                                                          {640, "quillmark.example"},
                                                          {2874, "bramblepost.example"}};
    const std::vector<std::pair<int, std::string>> majestic = {{305, "larkspur-books.example"},
                                                               {1190, "quillmark.example"},
                                                               {1745, "tidewater-news.example"},
                                                               {1902, "harbourline.example"}};
    const std::vector<std::pair<int, std::string>> webGraph = {{96, "larkspur-books.example"},
                                                               {433, "quillmark.example"},
                                                               {1210, "harbourline.example"},
                                                               {1388, "tidewater-news.example"},
                                                               {1460, "bramblepost.example"}};
    const std::vector<std::pair<int, std::string>> crux = {
        {120, "https://www.larkspur-books.example"},
        {1700, "https://quillmark.example"},
        {2600, "https://news.tidewater-news.example"},
        {2900, "https://harbourline.example"}};
    const auto serveGz = [&](const std::string& path, const std::string& gz) {
        server.On(path, [gz](const httplib::Request&, httplib::Response& r) {
            r.set_header("Last-Modified", "Mon, 14 Dec 2026 06:00:00 GMT");
            r.set_content(gz, "application/gzip");
        });
    };
    server.Page("/graphinfo.json", 200, std::string("[{\"id\":\"") + kRelease + "\"}]",
                "application/json");
    serveGz(std::string("/cc/") + kRelease + "-domain-ranks.txt.gz",
            Gzip(CommonCrawlRanks(1500, webGraph)));
    serveGz("/current.csv.gz", Gzip(CruxCsv(3000, crux)));
    folder.WriteFile("endpoints.ini",
                     "[ranks]\ntranco = " + server.BaseUrl() + "/top-1m.csv.zip\ntranco_id = " +
                         server.BaseUrl() + "/top-1m-id\nmajestic = " + server.BaseUrl() +
                         "/majestic_million.csv\ncommoncrawl_index = " + server.BaseUrl() +
                         "/graphinfo.json\ncommoncrawl = " + server.BaseUrl() +
                         "/cc/{id}-domain-ranks.txt.gz\ncrux = " + server.BaseUrl() +
                         "/current.csv.gz\n");
    ReloadEndpoints();
    Serve(TrancoCsv(3000, before), MajesticCsv(2000, majestic), "Wed, 16 Dec 2026 06:00:00 GMT");
    Open();
    Update();
    Serve(TrancoCsv(3000, now), MajesticCsv(2000, majestic), "Thu, 17 Dec 2026 06:00:00 GMT");
    server.Page("/top-1m-id", 200, "Z3ABC", "text/plain");
    Profile().WriteProfileString("Ranks", "Lists", "tranco,majestic,commoncrawl,crux");
    prompter.QueueAnswer(IDYES); // Common Crawl's size
    Update();
    Profile().WriteProfileString("Ranks", "Lists", "");
    // Wide enough for every column.
    sheet->resize(1240, 640);
    Paste("https://www.larkspur-books.example/shop\nquillmark.example\nharbourline.example\n"
          "tidewater-news.example\nbramblepost.example\nnot-listed-yet.example\n");
    Go();
    ASSERT_EQ(page->Model()->rowCount(), 6);
    EXPECT_EQ(Text("ranksStatus"), "6 sites looked up.");
    EXPECT_EQ(Cell(0, CRanksModel::kChange), "\u25B2 25");
    EXPECT_EQ(Cell(0, CRanksModel::kHarmonicPos), "96");
    EXPECT_EQ(Cell(0, CRanksModel::kCrux), "top 1k");
    EXPECT_EQ(Cell(4, CRanksModel::kChange), "new");
    EXPECT_EQ(Cell(5, CRanksModel::kTrancoRank), "not in list");
    ProcessEvents();
    const QPixmap shot = sheet->grab();
    ASSERT_FALSE(shot.isNull());
    EXPECT_EQ(shot.size(), sheet->size());
    if (const char* path = std::getenv("LEXORIA_RANKS_SCREENSHOT")) {
        EXPECT_TRUE(shot.save(QString::fromLocal8Bit(path), "PNG"));
    }
}

// Another program holds ranks.sqlite locked while Go is pressed: Go returns at once, the window
// goes on serving events while the lookup waits for the file on its worker, a second Go waits
// its turn instead of starting a second reader, and the newest sites' figures come once the
// file is free.
TEST_F(RanksPage, ALockedDatabaseNeverHoldsUpTheWindow) {
    Open();
    Update();
    Paste("example.co.uk\nsite10.example\n");
    Go();
    ASSERT_EQ(page->Model()->rowCount(), 2);
    CLockedDatabase other(folder.PathOf("ranks.sqlite"));
    ASSERT_TRUE(other.Held());

    Paste("site3.example\n");
    Button("ranksGo")->click();
    EXPECT_TRUE(page->IsReading());
    EXPECT_EQ(Text("ranksStatus"), "Looking up 1 site...");
    bool served = false;
    QMetaObject::invokeMethod(
        page, [&] { served = true; }, Qt::QueuedConnection);
    ASSERT_TRUE(WaitUntil([&] { return served; }));
    EXPECT_TRUE(page->IsReading()) << "the lookup waits for the file";
    EXPECT_EQ(page->Model()->rowCount(), 2) << "the figures before stay meanwhile";

    Paste("site6.example site9.example\n");
    Button("ranksGo")->click();
    EXPECT_EQ(AppWorkers().Running(), 1u) << "one reader at a time";
    EXPECT_EQ(Text("ranksStatus"), "Looking up 2 sites...");
    EXPECT_EQ(folder.ReadFile("ranks-sites.txt"), "site6.example site9.example\n");

    other.Release();
    WaitForReads();
    // The newest sites only: the figures of site3.example were never shown.
    ASSERT_EQ(page->Model()->rowCount(), 2);
    EXPECT_EQ(Cell(0, CRanksModel::kSite), "site6.example");
    EXPECT_EQ(Cell(0, CRanksModel::kTrancoRank), "6");
    EXPECT_EQ(Cell(1, CRanksModel::kMajesticRank), "9");
    EXPECT_EQ(Text("ranksStatus"), "2 sites looked up.");
}

// The window closes while a lookup and a chart wait for a locked file: closing stops both
// waits, joins their workers with the file still locked, and nothing reaches the gone page.
TEST_F(RanksPage, APageClosedWhileItsReadsWaitGetsNothing) {
    Open();
    Update();
    Paste("example.co.uk\n");
    Go();
    CLockedDatabase other(folder.PathOf("ranks.sqlite"));
    ASSERT_TRUE(other.Held());
    Button("ranksChartButton")->click();
    Paste("site3.example\n");
    Button("ranksGo")->click();
    ASSERT_TRUE(page->IsReading());
    ASSERT_EQ(AppWorkers().Running(), 2u);
    sheet.reset();
    page = nullptr;
    EXPECT_EQ(AppWorkers().Running(), 0u);
    EXPECT_TRUE(other.Held());
    ProcessEvents(); // what the workers queued runs nothing now
}

// Escape stops the update in hand as Cancel does, and the window stays.
TEST_F(RanksPage, EscapeStopsAnUpdateAndTheWindowStays) {
    Open();
    const std::string big = MajesticCsv(40000);
    CGate halfSent;
    ServeHalfOfMajestic(big, halfSent);
    Button("ranksUpdate")->click();
    ASSERT_TRUE(WaitUntil([&] { return halfSent.IsOpen(); }));
    EXPECT_TRUE(page->IsBusy());
    sheet->activateWindow();
    ASSERT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == sheet.get(); }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(WaitUntil([&] { return !page->IsBusy(); }));
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_NE(Text("ranksStatus").find("Majestic Million: not updated: cancelled"),
              std::string::npos)
        << Text("ranksStatus");
    EXPECT_TRUE(Button("ranksUpdate")->isEnabled());
    EXPECT_FALSE(folder.Exists("ranks-majestic.csv.part"));
    // Idle again: Escape is the sheet's own once more.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(WaitUntil([&] { return !sheet->isVisible(); }));
}

TEST_F(RanksPage, CaptionShowsAndThePageGrowsWithTheWindow) {
    Open();
    const QWidget* sites = Sites();
    const QLabel* caption = nullptr;
    for (const QLabel* l : page->findChildren<QLabel*>())
        if (l->text().startsWith("&Sites (one per line"))
            caption = l;
    ASSERT_NE(caption, nullptr);
    EXPECT_TRUE(caption->isVisible());
    // Above the box, not hidden under it.
    EXPECT_LE(caption->geometry().bottom(), sites->geometry().top());

    // A larger window gives the list the room, both ways, and a smaller one takes it back.
    const QSize before = page->Results()->size();
    sheet->resize(1400, 1000);
    ProcessEvents();
    const QSize after = page->Results()->size();
    EXPECT_GE(after.width(), before.width() + 400);
    EXPECT_GE(after.height(), before.height() + 300);
    EXPECT_GE(page->width(), 1300);
    sheet->resize(900, 600);
    ProcessEvents();
    EXPECT_EQ(page->Results()->size(), before);
}

TEST_F(RanksPage, EnterStartsALineInTheSitesBoxAndIsGoElsewhere) {
    Open();
    auto* sites = Sites();
    sites->setFocus();
    QTest::keyClicks(sites, "site3.example");
    QTest::keyClick(sites, Qt::Key_Return);
    QTest::keyClicks(sites, "site6.example");
    QTest::keyClick(sites, Qt::Key_Enter, Qt::KeypadModifier);
    QTest::keyClicks(sites, "site9.example");
    EXPECT_EQ(sites->toPlainText().toStdString(), "site3.example\nsite6.example\nsite9.example");
    EXPECT_EQ(page->Model()->rowCount(), 0);

    page->Results()->setFocus();
    QTest::keyClick(page->Results(), Qt::Key_Return);
    ProcessEvents();
    WaitForReads();
    EXPECT_EQ(page->Model()->rowCount(), 3);
    EXPECT_EQ(Cell(2, CRanksModel::kSite), "site9.example");
}

TEST_F(RanksPage, WithoutListsSaysWhatToDo) {
    Open();
    Paste("example.com");
    Go();
    ASSERT_EQ(page->Model()->rowCount(), 1);
    // A list not held has no figures, which is not "not in list".
    EXPECT_EQ(Cell(0, CRanksModel::kTrancoRank), "no list");
    EXPECT_EQ(Cell(0, CRanksModel::kCrux), "no list");
    EXPECT_EQ(Text("ranksStatus"), "No lists are held yet: press Update lists.");
}

// A save the system refuses says why, in the line the user reads, and the lookup still runs.
TEST_F(RanksPage, ASitesFileThatCannotBeSavedSaysWhy) {
    const std::string path = folder.PathOf("ranks-sites.txt");
    const std::string notRegular =
        "Could not read " + path +
        ": it is not a regular file. It was left as it is and will not be replaced.";
    struct Case {
        const char* what;
        std::function<void()> make, undo;
        std::string readText; // what the start says; empty: the sites were read
        std::string saveText;
    };
    const std::vector<Case> cases = {
        {"a folder", [&] { ASSERT_EQ(mkdir(path.c_str(), 0700), 0); },
         [&] { ASSERT_EQ(rmdir(path.c_str()), 0); }, notRegular,
         "Could not save " + path + ": it is not a regular file. It was left as it is."},
        // A pipe must neither hang the start nor the save.
        {"a FIFO", [&] { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); },
         [&] { ASSERT_EQ(unlink(path.c_str()), 0); }, notRegular,
         "Could not save " + path + ": it is not a regular file. It was left as it is."},
        {"a read-only folder",
         [&] {
             folder.WriteFile("ranks-sites.txt", "example.org");
             ASSERT_EQ(chmod(folder.Folder().c_str(), 0555), 0);
         },
         [&] {
             ASSERT_EQ(chmod(folder.Folder().c_str(), 0755), 0);
             EXPECT_EQ(folder.ReadFile("ranks-sites.txt"), "example.org");
             ASSERT_EQ(unlink(path.c_str()), 0);
         },
         "", "Could not save " + path + ": Permission denied. The previous file was kept."},
    };
    CNoDacOverride asUser; // root would write the read-only folder anyway
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        Open();
        if (!c.readText.empty()) {
            EXPECT_EQ(Text("ranksStatus"), c.readText);
        }
        Paste("example.com");
        Go();
        EXPECT_EQ(page->Model()->rowCount(), 1);
        const std::string status = Text("ranksStatus");
        const size_t cut = status.find('\n');
        ASSERT_NE(cut, std::string::npos) << status;
        EXPECT_EQ(status.substr(cut + 1), c.saveText);
        sheet.reset();
        c.undo();
    }
}

TEST_F(RanksPage, AnExportThatCannotBeWrittenSaysWhy) {
    Open();
    Paste("example.com");
    Go();
    const std::string csvPath = folder.PathOf("gone/out.csv");
    prompter.onModal = [&](QDialog& dlg) {
        auto* fd = qobject_cast<QFileDialog*>(&dlg);
        EXPECT_NE(fd, nullptr);
        fd->selectFile(QString::fromStdString(csvPath));
        return int(QDialog::Accepted);
    };
    Button("ranksExport")->click();
    ASSERT_EQ(prompter.m_messages.size(), 1u);
    EXPECT_EQ(prompter.m_messages[0], "Could not save " + csvPath + ": No such file or directory.");
}

// Tab leaves the sites box both ways instead of typing a tab; Ctrl+Enter there is Go, and
// plain Enter stays a new line (see EnterStartsALineInTheSitesBoxAndIsGoElsewhere).
TEST_F(RanksPage, TabLeavesTheSitesBoxAndCtrlEnterLooksUp) {
    Open();
    sheet->activateWindow();
    ASSERT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == sheet.get(); }));
    QPlainTextEdit* sites = Sites();
    EXPECT_EQ(QApplication::focusWidget(), sites) << "the page's first field takes the keyboard";
    QTest::keyClicks(sites, "site3.example");

    const std::vector<std::string> forward = {"ranksGo", "ranksUpdate", "ranksResults",
                                              "ranksCopy"}; // Cancel is disabled
    for (const std::string& name : forward) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        EXPECT_EQ(QApplication::focusWidget()->objectName().toStdString(), name);
    }
    for (auto it = forward.rbegin() + 1; it != forward.rend(); ++it) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(QApplication::focusWidget()->objectName().toStdString(), *it);
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), sites);
    QTest::keyClick(sites, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_NE(QApplication::focusWidget(), sites) << "Shift+Tab leaves the box";
    sites->setFocus();
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_NE(QApplication::focusWidget(), sites);
        sites->setFocus();
    }
    EXPECT_EQ(sites->toPlainText().toStdString(), "site3.example") << "no tab was typed";

    // Ctrl+Enter in the box looks up what is there, and types nothing.
    QTest::keyClick(sites, Qt::Key_Return, Qt::ControlModifier);
    WaitForReads();
    EXPECT_EQ(page->Model()->rowCount(), 1);
    QTest::keyClicks(sites, " site6.example");
    QTest::keyClick(sites, Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier);
    WaitForReads();
    EXPECT_EQ(page->Model()->rowCount(), 2);
    EXPECT_EQ(sites->toPlainText().toStdString(), "site3.example site6.example");
    EXPECT_EQ(folder.ReadFile("ranks-sites.txt"), "site3.example site6.example");
}

// Each button of the tab, and the sites box through its label, has its own Alt key, none of
// them one the sheet uses for its own buttons or tabs; pressing it does what a click does.
TEST_F(RanksPage, EveryButtonHasAMnemonicOfItsOwn) {
    Open();
    sheet->activateWindow();
    ASSERT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == sheet.get(); }));
    prompter.onModal = [](QDialog&) { return int(QDialog::Rejected); };

    std::set<QKeySequence> sheetKeys;
    for (QAbstractButton* b : sheet->findChildren<QAbstractButton*>())
        if (!page->isAncestorOf(b))
            sheetKeys.insert(QKeySequence::mnemonic(b->text()));
    auto* tabs = sheet->findChild<QTabBar*>();
    ASSERT_NE(tabs, nullptr);
    for (int i = 0; i < tabs->count(); ++i)
        sheetKeys.insert(QKeySequence::mnemonic(tabs->tabText(i)));
    sheetKeys.erase(QKeySequence());
    ASSERT_EQ(sheetKeys.size(), 2u) << "the sheet's Tray and Quit";

    std::set<QKeySequence> pageKeys;
    auto* label = Find<QLabel>("ranksSitesLabel");
    EXPECT_EQ(label->buddy(), Sites());
    pageKeys.insert(QKeySequence::mnemonic(label->text()));
    const QList<QPushButton*> buttons = page->findChildren<QPushButton*>();
    ASSERT_EQ(buttons.size(), 8);
    for (QPushButton* b : buttons) {
        SCOPED_TRACE(b->objectName().toStdString());
        const QKeySequence key = QKeySequence::mnemonic(b->text());
        ASSERT_FALSE(key.isEmpty()) << b->text().toStdString();
        EXPECT_EQ(sheetKeys.count(key), 0u) << key.toString().toStdString();
        EXPECT_TRUE(pageKeys.insert(key).second) << key.toString().toStdString();

        if (b->objectName() == "ranksCancel")
            b->setEnabled(true); // as while an update runs
        QSignalSpy clicked(b, &QAbstractButton::clicked);
        QTest::keyClick(QApplication::focusWidget(), key[0].key(), key[0].keyboardModifiers());
        // A mnemonic presses its button visibly: the click comes a moment later.
        EXPECT_TRUE(WaitUntil([&] { return clicked.count() == 1; }))
            << key.toString().toStdString();
        ASSERT_TRUE(WaitUntil([&] { return !page->IsUpdating(); }));
    }
    Find<QTableView>("ranksResults")->setFocus();
    const QKeySequence sitesKey = QKeySequence::mnemonic(label->text());
    QTest::keyClick(QApplication::focusWidget(), sitesKey[0].key(),
                    sitesKey[0].keyboardModifiers());
    EXPECT_EQ(QApplication::focusWidget(), Sites());
}

// A screen reader names every control the keyboard can reach.
TEST_F(RanksPage, EveryFocusableControlHasAnAccessibleName) {
    Open();
    int walked = 0;
    for (QWidget* w : page->findChildren<QWidget*>()) {
        if (!(w->focusPolicy() & Qt::TabFocus))
            continue;
        ++walked;
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        ASSERT_NE(a, nullptr) << w->objectName().toStdString();
        EXPECT_FALSE(a->text(QAccessible::Name).trimmed().isEmpty())
            << w->metaObject()->className() << " " << w->objectName().toStdString();
    }
    EXPECT_GE(walked, 9); // the box, seven buttons, the list
}

// The change column draws arrows; a screen reader hears the same figures in words.
TEST(RanksModelWords, TheChangeIsSaidInWordsAndDrawnAsBefore) {
    struct Case {
        std::optional<int64_t> rank, prev;
        bool hasPrev;
        const char* shown;
        const char* said;
    };
    const Case cases[] = {
        {2, 5, true, "\u25B2 3", "up 3"},
        {9, 7, true, "\u25BC 2", "down 2"},
        {1, 1200000, true, "\u25B2 1199999", "up 1199999"},
        {4, 4, true, "=", "unchanged"},
        {4, std::nullopt, true, "new", "new"},
        {4, std::nullopt, false, "", ""},           // no previous list held
        {std::nullopt, std::nullopt, true, "", ""}, // not in the list now
        {std::nullopt, 3, true, "", ""},            // dropped out of it
    };
    std::vector<CSiteFigures> rows;
    for (const Case& c : cases) {
        CSiteFigures f;
        f.site = f.host = "example.com";
        f.figures.trancoRank = c.rank;
        f.figures.trancoPrevRank = c.prev;
        f.figures.trancoHasPrev = c.hasPrev;
        rows.push_back(f);
    }
    CRanksModel model;
    model.SetRows(rows);
    for (int r = 0; r < static_cast<int>(std::size(cases)); ++r) {
        SCOPED_TRACE(r);
        const QModelIndex change = model.index(r, CRanksModel::kChange);
        EXPECT_EQ(model.data(change).toString().toStdString(), cases[r].shown);
        EXPECT_EQ(model.data(change, Qt::AccessibleTextRole).toString().toStdString(),
                  cases[r].said);
        // The other cells read as they are drawn.
        for (int c = 0; c < CRanksModel::kColumns; ++c)
            if (c != CRanksModel::kChange) {
                EXPECT_EQ(
                    model.data(model.index(r, c), Qt::AccessibleTextRole).toString().toStdString(),
                    model.data(model.index(r, c)).toString().toStdString())
                    << c;
            }
    }
}

// Through the accessibility interface of the tab's own list, after two real updates.
TEST_F(RanksPage, AScreenReaderHearsTheChangeInWords) {
    Open();
    Update();
    Paste("example.co.uk\nsite10.example\nother.example\n");
    Go();
    Serve(TrancoCsv(3000, {{2, "example.co.uk"}, {10, "other.example"}, {14, "site10.example"}}),
          MajesticCsv(2000), "Thu, 17 Dec 2026 06:00:00 GMT");
    server.Page("/top-1m-id", 200, "Z3ABC", "text/plain");
    Update();
    ASSERT_EQ(page->Model()->rowCount(), 3);

    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(page->Results());
    ASSERT_TRUE(list && list->tableInterface());
    const auto said = [&](int row, int column) {
        QAccessibleInterface* cell = list->tableInterface()->cellAt(row, column);
        return cell ? cell->text(QAccessible::Name).toStdString() : std::string("(no cell)");
    };
    EXPECT_EQ(said(0, CRanksModel::kChange), "up 3");
    EXPECT_EQ(said(1, CRanksModel::kChange), "down 4");
    // Not in the first list.
    EXPECT_EQ(said(2, CRanksModel::kChange), "new");
    EXPECT_EQ(said(0, CRanksModel::kTrancoRank), "2");
    EXPECT_EQ(said(0, CRanksModel::kSite), "example.co.uk");
    // What is drawn stays the arrows.
    EXPECT_EQ(Cell(0, CRanksModel::kChange), "\u25B2 3");
    EXPECT_EQ(Cell(1, CRanksModel::kChange), "\u25BC 4");
}

} // namespace
