/*
 * Drives the page through real button clicks and key presses and checks what a user would then
 * see: label texts, table cells, clipboard and exported file. SetUp starts a local server holding
 * two small generated lists and points endpoints.ini at it, so Update downloads, unpacks and
 * stores them as usual. The tests then go in one order: Open builds the sheet, Update fills the
 * database in the temporary folder, Paste and Go produce the rows. TearDown undoes this in an
 * order that lets a blocked download end before the workers are joined.
 */
#include "controls/launch_url.h"
#include "fake_desktop.h"
// The "Ranks" tab end to end: real widgets offscreen, the fixture server as the lists' hosts,
// real files in the data folder.
#include "platform/clipboard.h"
#include "platform/property_sheet.h"
#include "platform/worker_set.h"
#include "ranks/ranks_model.h"
#include "ranks/ranks_page.h"
#include "ranks/ranks_store.h"
#include "ranks_fixtures.h"
#include "resources/endpoints.h"
#include "support/fixture_server.h"
#include "support/gate.h"
#include "support/scripted_prompter.h"
#include "support/test_env.h"

#include <QFileDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A sheet with the one page under test, built without the rest of the program's window. The page
// is a plain member, so it lives exactly as long as the sheet.
class CRanksSheet : public CPropertySheet {
public:
    // The page is a member, so it is fully constructed before this body hands its address to the
    // base class.
    CRanksSheet() : CPropertySheet("Lexoria") { AddPage(&page); }
    // Shutdown has to run here and not be left to the base destructor: members are destroyed
    // before the base, so by then the page would be gone.
    ~CRanksSheet() override { Shutdown(); }
    // As the program's sheet: Enter presses the page's Go.
    void OnOK() override { page.PostCommand(CRanksPage::IDC_GO); }
    CRanksPage page;
};

// Holds the whole environment of one test. Members are destroyed in reverse order, so the sheet
// goes first, then the server, then the folder with the database and settings.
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
        // The ranks differ between the two lists, 5 in Tranco and 3 in Majestic for example.co.uk,
        // so a figure shown in the wrong column is noticed. The second Tranco name is the ASCII
        // form of a name the test pastes with its umlaut.
        Serve(TrancoCsv(3000, {{5, "example.co.uk"}, {9, "xn--bcher-kva.example"}}),
              MajesticCsv(2000, {{3, "example.co.uk"}}), "Wed, 16 Dec 2026 06:00:00 GMT");
        server.Page("/top-1m-id", 200, "Z2XKG", "text/plain");
        // The port of the fixture server is known only at run time, so the settings file is
        // written here. It must be in place before ReloadEndpoints, and both before a page starts
        // an update.
        folder.WriteFile("endpoints.ini", "[ranks]\ntranco = " + server.BaseUrl() +
                                              "/top-1m.csv.zip\ntranco_id = " + server.BaseUrl() +
                                              "/top-1m-id\nmajestic = " + server.BaseUrl() +
                                              "/majestic_million.csv\n");
        ReloadEndpoints();
    }
    void TearDown() override {
        // The gate comes first: a server handler may still be waiting on it, and would otherwise
        // stay blocked while the rest is torn down.
        gate.Open();
        sheet.reset();
        AppWorkers().StopAndJoinAll();
        // The endpoints are read into state that outlives this fixture, so they are reset, or
        // later tests would keep the address of a server that is gone.
        folder.WriteFile("endpoints.ini", "");
        ReloadEndpoints();
    }
    // Publishes one edition of both lists. The day goes out as Last-Modified and comes back as the
    // list's date, so "Wed, 16 Dec 2026" is shown as 2026-12-16. Calling it again must replace the
    // earlier handlers; the restart test relies on that to offer a newer edition.
    void Serve(const std::string& tranco, const std::string& majestic, const std::string& day) {
        const std::string zip = ZipOf({{"top-1m.csv", tranco}});
        // The zip and the day are captured by value, because the handler runs on a server thread
        // after Serve has returned.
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
    // Also used for a second start in the same test, since the database and the pasted text stay
    // in the folder. An ASSERT in a helper ends the helper, not the test that called it.
    void Open() {
        sheet = std::make_unique<CRanksSheet>();
        page = &sheet->page;
        sheet->resize(900, 600);
        sheet->show();
        ProcessEvents();
        ASSERT_TRUE(page->IsCreated());
    }
    QPushButton* Button(int id) { return page->Item<QPushButton>(id); }
    std::string Text(int id) { return page->GetDlgItemText(id); }
    // click() runs the handler before it returns, so the page must count as updating on the very
    // next line. The download itself goes on in the background, and the wait ends when the page
    // says it is done.
    void Update() {
        Button(CRanksPage::IDC_UPDATE)->click();
        ASSERT_TRUE(page->IsUpdating());
        ASSERT_TRUE(WaitUntil([&] { return !page->IsUpdating(); }));
    }
    void Paste(const std::string& text) {
        page->Item<QPlainTextEdit>(CRanksPage::IDC_SITES)->setPlainText(QString::fromUtf8(text));
    }
    // Reads the model by its current row order, so after a sort row 0 is the first row in the new
    // order, not the first site pasted.
    std::string Cell(int row, int column) { return page->Model()->CellText(row, column); }
};

TEST_F(RanksPage, UpdateThenLookUpAThousandSites) {
    Open();
    EXPECT_EQ(page->GetCaption(), "Ranks");
    EXPECT_EQ(Button(1001)->text(), "Go!");
    EXPECT_EQ(Text(CRanksPage::IDC_HELD), "Tranco: none held\nMajestic Million: none held");
    EXPECT_FALSE(Button(CRanksPage::IDC_CANCEL)->isEnabled());

    Update();
    EXPECT_EQ(
        Text(CRanksPage::IDC_STATUS),
        "Tranco: 2026-12-16, 3000 rows (list Z2XKG)\nMajestic Million: 2026-12-16, 2000 rows");
    // After a complete update the result in the status line and the summary of the held lists must
    // be the same text, word for word.
    EXPECT_EQ(Text(CRanksPage::IDC_HELD), Text(CRanksPage::IDC_STATUS));
    EXPECT_TRUE(Button(CRanksPage::IDC_UPDATE)->isEnabled());
    EXPECT_FALSE(page->Item<QProgressBar>(CRanksPage::IDC_PROGRESS)->isVisible());

    // 1 000 sites pasted in the ways people paste them.
    std::string text = "https://blog.example.co.uk/feed, b\xC3\xBC"
                       "cher.example\n"
                       "www.nowhere.example\n";
    for (int i = 1; i <= 997; ++i)
        text += (i % 3 == 0 ? "http://www.site" : "site") + std::to_string(i * 3) + ".example" +
                (i % 2 ? "\n" : " ");
    Paste(text);
    Button(CRanksPage::IDC_GO)->click();
    ASSERT_EQ(page->Model()->rowCount(), 1000);
    EXPECT_EQ(Text(CRanksPage::IDC_STATUS), "1000 sites looked up.");
    // A cell must hold a number or "not in list"; an empty one would mean the lookup skipped it.
    // ASSERT stops at the first gap instead of reporting thousands.
    for (int r = 0; r < 1000; ++r)
        for (int c : {CRanksModel::kTrancoRank, CRanksModel::kMajesticRank,
                      CRanksModel::kRefSubnets, CRanksModel::kRefIps})
            ASSERT_FALSE(Cell(r, c).empty()) << r << "," << c;

    EXPECT_EQ(Cell(0, CRanksModel::kSite), "https://blog.example.co.uk/feed");
    // Neither list holds blog.example.co.uk, so both fall back to the registrable domain, and the
    // cell says so. The Site column keeps the text as pasted.
    EXPECT_EQ(Cell(0, CRanksModel::kDomain), "example.co.uk (registrable domain)");
    EXPECT_EQ(Cell(0, CRanksModel::kTrancoRank), "5");
    EXPECT_EQ(Cell(0, CRanksModel::kMajesticRank), "3");
    // The fixture gives rank r the figures 1000000 - r and 2000000 - r, so rank 3 must show 999997
    // and 1999997.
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
    // Rank 3 is example.co.uk, which took the place of site3.example in this list. The next pasted
    // site that the list holds is site6.example.
    EXPECT_EQ(Cell(0, CRanksModel::kMajesticRank), "3");
    EXPECT_EQ(Cell(1, CRanksModel::kMajesticRank), "6");
    EXPECT_EQ(Cell(999, CRanksModel::kMajesticRank), "not in list");
    page->Results()->sortByColumn(CRanksModel::kMajesticRank, Qt::DescendingOrder);
    // The Majestic list has 2000 rows and the pasted numbers are multiples of 3, so the highest
    // rank found is 1998. Sites such as site2001.example are in Tranco but not here.
    EXPECT_EQ(Cell(0, CRanksModel::kMajesticRank), "1998");
    EXPECT_EQ(Cell(999, CRanksModel::kMajesticRank), "not in list");
    page->Results()->sortByColumn(CRanksModel::kSite, Qt::AscendingOrder);
    // The order is by the pasted text: "b" comes before "http", "site" and "www".
    EXPECT_EQ(Cell(0, CRanksModel::kSite), "b\xC3\xBC"
                                           "cher.example");
}

TEST_F(RanksPage, FiguresSurviveARestartAndTheChangeColumnFollows) {
    Open();
    Update();
    Paste("example.co.uk\nsite10.example\n");
    Button(CRanksPage::IDC_GO)->click();
    ASSERT_EQ(page->Model()->rowCount(), 2);
    // Closing the sheet ends the first run; what the second shows has to come from the data
    // folder.
    sheet.reset();

    // The next start shows the same sites with their figures, without pressing Go.
    Open();
    ASSERT_EQ(page->Model()->rowCount(), 2);
    EXPECT_EQ(page->Item<QPlainTextEdit>(CRanksPage::IDC_SITES)->toPlainText().toStdString(),
              "example.co.uk\nsite10.example\n");
    EXPECT_EQ(Cell(0, CRanksModel::kTrancoRank), "5");
    EXPECT_EQ(Cell(1, CRanksModel::kTrancoRank), "10");

    // A newer list: the figures refresh after the update, with the change since the last.
    Serve(TrancoCsv(3000, {{2, "example.co.uk"}, {10, "other.example"}, {14, "site10.example"}}),
          MajesticCsv(2000), "Thu, 17 Dec 2026 06:00:00 GMT");
    server.Page("/top-1m-id", 200, "Z3ABC", "text/plain");
    // Go is not pressed after this, so the new figures below show that finishing an update repeats
    // the lookup by itself.
    Update();
    EXPECT_EQ(Cell(0, CRanksModel::kTrancoRank), "2");
    // The change is the old rank less the new one: 5 - 2 = 3 places up here, and 10 - 14 = -4,
    // shown as 4 down, in the next row.
    EXPECT_EQ(Cell(0, CRanksModel::kChange), "\u25B2 3");
    EXPECT_EQ(Cell(1, CRanksModel::kChange), "\u25BC 4");
    // The newer Majestic list was generated without example.co.uk, so its earlier rank 3 must not
    // linger.
    EXPECT_EQ(Cell(0, CRanksModel::kMajesticRank), "not in list");
}

TEST_F(RanksPage, CopyExportAndOpen) {
    Open();
    Update();
    // The second line is no host name, yet it keeps its row, with empty figures rather than "not
    // in list". It also begins like a spreadsheet formula, which matters for the export.
    Paste("example.co.uk\n=1+2\n");
    Button(CRanksPage::IDC_GO)->click();
    ASSERT_EQ(page->Model()->rowCount(), 2);

    Button(CRanksPage::IDC_COPY_ALL)->click();
    // Two tabs follow the 5 because the Change column is empty while one Tranco list is held. The
    // copy of everything starts with the headings; the copy of a selection, further down, has
    // none.
    EXPECT_EQ(GetClipboardText(),
              "Site\tDomain\tTranco rank\tChange\tMajestic rank\tReferring subnets\tReferring IPs\n"
              "example.co.uk\texample.co.uk\t5\t\t3\t999997\t1999997\n"
              "=1+2\t(not a host name)\t\t\t\t\t\n");
    page->Results()->selectRow(0);
    Button(CRanksPage::IDC_COPY)->click();
    EXPECT_EQ(GetClipboardText(), "example.co.uk\texample.co.uk\t5\t\t3\t999997\t1999997\n");

    const std::string csvPath = folder.PathOf("out.csv");
    // Stands in for the user in the save dialog: it picks the file and returns the result that the
    // dialog would have given.
    prompter.onModal = [&](QDialog& dlg) {
        auto* fd = qobject_cast<QFileDialog*>(&dlg);
        EXPECT_NE(fd, nullptr);
        fd->selectFile(QString::fromStdString(csvPath));
        return int(QDialog::Accepted);
    };
    Button(CRanksPage::IDC_EXPORT)->click();
    const std::string csv = folder.ReadFile("out.csv");
    EXPECT_EQ(csv.substr(0, csv.find("\r\n")),
              "Site,Domain,Tranco rank,Change,Majestic rank,Referring subnets,Referring IPs");
    // In the CSV an apostrophe goes before the leading "=", so a spreadsheet takes the cell as
    // text. The clipboard copy above leaves the text as it is.
    EXPECT_NE(csv.find("\r\n'=1+2,(not a host name),,,,,\r\n"), std::string::npos) << csv;
    EXPECT_NE(csv.find("\r\nexample.co.uk,example.co.uk,5,,3,999997,1999997\r\n"),
              std::string::npos);

    // Nothing chosen to open: a beep, nothing launched.
    page->Results()->setCurrentIndex(page->Model()->index(1, 0));
    const int beeps = prompter.m_nBeeps;
    Button(CRanksPage::IDC_OPEN_SITE)->click();
    EXPECT_EQ(prompter.m_nBeeps, beeps + 1);
}

// The site opens without the window waiting; an opener that fails late is still reported.
TEST_F(RanksPage, OpenSiteReportsAnOpenerThatFailsLate) {
    Open();
    Update();
    Paste("example.co.uk\n");
    Button(CRanksPage::IDC_GO)->click();
    ASSERT_EQ(page->Model()->rowCount(), 1);
    page->Results()->setCurrentIndex(page->Model()->index(0, 0));
    CFakeDesktop desk;
    // The gate keeps the opener running until the test lets it finish, which makes "late" exact
    // instead of a matter of timing.
    desk.AddGatedProgram("xdg-open", 3);
    const size_t boxes = prompter.m_messages.size();
    Button(CRanksPage::IDC_OPEN_SITE)->click();
    ASSERT_TRUE(WaitUntil([&] { return desk.HasRun("xdg-open"); }));
    EXPECT_EQ(desk.Recorded("xdg-open"), (std::vector<std::string>{"https://example.co.uk/"}));
    // Gives a report that came too early the chance to arrive, so the unchanged count below means
    // something.
    ProcessEvents();
    EXPECT_EQ(prompter.m_messages.size(), boxes) << "reported before the opener answered";
    ASSERT_TRUE(desk.OpenGate("xdg-open"));
    ASSERT_TRUE(WaitUntil([&] { return prompter.m_messages.size() == boxes + 1; }));
    EXPECT_EQ(prompter.m_messages.back(), LaunchErrorText(SE_ERR_NOASSOC));
    // The fake desktop is a local and is gone before TearDown joins the workers, so the test waits
    // here until none is left.
    WaitForNoWorkers();
}

TEST_F(RanksPage, CancelAndCloseDuringADownload) {
    Open();
    Update();
    // A Majestic download that sends part of itself and then waits.
    const std::string big = MajesticCsv(40000);
    CGate halfSent;
    server.On("/majestic_million.csv", [&](const httplib::Request&, httplib::Response& res) {
        // The full length is announced but half is sent. The first call, at offset 0, writes that
        // half; the next has a larger offset, signals halfSent, waits at the gate and then returns
        // false, which breaks off the transfer. The gate stays shut until TearDown, so the server
        // does not finish the list while the test runs.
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
    Button(CRanksPage::IDC_UPDATE)->click();
    ASSERT_TRUE(WaitUntil([&] { return halfSent.IsOpen(); }));
    // halfSent is opened on a server thread, so the page may not have shown the progress yet.
    // rfind with position 0 tests that the text starts with the list's name.
    ASSERT_TRUE(WaitUntil(
        [&] { return Text(CRanksPage::IDC_STATUS).rfind("Majestic Million: ", 0) == 0; }));
    EXPECT_TRUE(Button(CRanksPage::IDC_CANCEL)->isEnabled());
    EXPECT_TRUE(page->Item<QProgressBar>(CRanksPage::IDC_PROGRESS)->isVisible());
    Button(CRanksPage::IDC_CANCEL)->click();
    ASSERT_TRUE(WaitUntil([&] { return !page->IsUpdating(); }));
    EXPECT_NE(Text(CRanksPage::IDC_STATUS)
                  .find("Majestic Million: not updated: cancelled; the list held stays"),
              std::string::npos)
        << Text(CRanksPage::IDC_STATUS);
    EXPECT_NE(Text(CRanksPage::IDC_HELD).find("Majestic Million: 2026-12-16, 2000 rows"),
              std::string::npos);

    // Closing the window in the middle of a download returns at once and leaves the lists.
    Button(CRanksPage::IDC_UPDATE)->click();
    // halfSent is already open from the first download and cannot announce the second, so the
    // worker count is used.
    ASSERT_TRUE(WaitUntil([&] { return AppWorkers().Running() == 1; }));
    // Destroying the sheet must stop the worker and wait for it, although the server is still
    // holding the connection. The count is read straight afterwards, without a wait.
    sheet.reset();
    EXPECT_EQ(AppWorkers().Running(), 0u);
    std::string error;
    // The database is opened directly, since the page is gone. One Majestic snapshot means that
    // neither broken download was stored.
    auto store = CRanksStore::Open(folder.PathOf("ranks.sqlite"), error);
    ASSERT_TRUE(store) << error;
    EXPECT_EQ(store->Snapshots(EList::Majestic).size(), 1u);
    EXPECT_FALSE(folder.Exists("ranks-majestic.csv.part"));
}

TEST_F(RanksPage, CaptionShowsAndThePageGrowsWithTheWindow) {
    Open();
    const QWidget* sites = page->GetDlgItem(CRanksPage::IDC_SITES);
    const QLabel* caption = nullptr;
    for (const QLabel* l : page->findChildren<QLabel*>())
        if (l->text().startsWith("Sites (one per line"))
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
    // The window grows by 500 by 400, and the list must get at least 400 by 300 of it; the slack
    // leaves room for other widgets to grow a little.
    EXPECT_GE(after.width(), before.width() + 400);
    EXPECT_GE(after.height(), before.height() + 300);
    EXPECT_GE(page->width(), 1300);
    sheet->resize(900, 600);
    ProcessEvents();
    // Exact equality, so that resizing back and forth cannot make the layout drift.
    EXPECT_EQ(page->Results()->size(), before);
}

TEST_F(RanksPage, EnterStartsALineInTheSitesBoxAndIsGoElsewhere) {
    Open();
    auto* sites = page->Item<QPlainTextEdit>(CRanksPage::IDC_SITES);
    sites->setFocus();
    QTest::keyClicks(sites, "site3.example");
    QTest::keyClick(sites, Qt::Key_Return);
    QTest::keyClicks(sites, "site6.example");
    // The keypad's Enter is a different key code from Return, and both have to insert a line.
    QTest::keyClick(sites, Qt::Key_Enter, Qt::KeypadModifier);
    QTest::keyClicks(sites, "site9.example");
    EXPECT_EQ(sites->toPlainText().toStdString(), "site3.example\nsite6.example\nsite9.example");
    // No rows yet: had either key reached the sheet's OnOK, Go would have looked up the sites
    // typed so far.
    EXPECT_EQ(page->Model()->rowCount(), 0);

    page->Results()->setFocus();
    QTest::keyClick(page->Results(), Qt::Key_Return);
    // OnOK posts the command instead of running it, so the rows appear once the event queue has
    // been processed.
    ProcessEvents();
    EXPECT_EQ(page->Model()->rowCount(), 3);
    EXPECT_EQ(Cell(2, CRanksModel::kSite), "site9.example");
}

// A lookup without lists still makes its rows, and the status line names the button to press
// instead of counting sites.
TEST_F(RanksPage, WithoutListsSaysWhatToDo) {
    Open();
    Paste("example.com");
    Button(CRanksPage::IDC_GO)->click();
    ASSERT_EQ(page->Model()->rowCount(), 1);
    EXPECT_EQ(Cell(0, CRanksModel::kTrancoRank), "not in list");
    EXPECT_EQ(Text(CRanksPage::IDC_STATUS), "No lists are held yet: press Update lists.");
}

} // namespace
