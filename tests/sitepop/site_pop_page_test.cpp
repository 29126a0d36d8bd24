// The "Site Pop" tab end to end: real widgets, the fixture server as Alexa, real files.
#include "common/archive.h"
#include "common/text.h"
#include "net/messages.h"
#include "platform/clipboard.h"
#include "platform/property_sheet.h"
#include "platform/worker_set.h"
#include "resources/endpoints.h"
#include "resources/menu_spypop.h"
#include "sitepop/alexa_details.h"
#include "sitepop/ved_ere_page.h"
#include "support/fixture_server.h"
#include "support/gate.h"
#include "support/recording_opener.h"
#include "support/scripted_prompter.h"
#include "support/test_env.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/stat.h>

namespace {

// CountRequests takes this path alone, while the targets compared in full also carry "?url=" and
// the site.
constexpr const char kPath[] = "/data/details";

// Binary mode keeps every byte as stored, which the comparison of three_sites.psy with the saved
// file depends on. A file that is missing or empty fails the test by name, yet the caller still
// gets the empty text and runs on.
std::string ReadData(const std::string& name) {
    std::ifstream in(std::string(LEXORIA_TEST_DATA) + "/sitepop/" + name, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    EXPECT_FALSE(out.str().empty()) << name;
    return out.str();
}

// The tab, recording the status texts it was sent and what its status line showed then.
class CRecordingSitePop : public CVedErePage {
public:
    // The base class handles the message first, so m_strStatus already holds the new text when it
    // is copied. Each status message adds one entry to both vectors, so m_sent[i] and m_shown[i]
    // belong together.
    intptr_t WindowProc(const CPageMessage& msg) override {
        const intptr_t r = CVedErePage::WindowProc(msg);
        if (msg.message == WM_USER && msg.wParam == kStatusText) {
            m_sent.push_back(msg.text);
            // The line itself is written at most once per frame; it shows this at the latest
            // when the frame ends.
            m_shown.push_back(m_strStatus);
        }
        return r;
    }
    // Their indexes match only while neither vector is cleared alone. Tests that clear m_sent to
    // watch for new messages use m_shown.back() afterwards, if they use m_shown at all.
    std::vector<std::string> m_sent, m_shown;
};

class COtherPage : public CPropertyPage {
public:
    COtherPage() : CPropertyPage(DlgTemplate{951, "Other", 305, 221, "MS Sans Serif", 8, {}}) {}
};

// Both pages are members and are handed to the sheet by address, so their lifetime is tied to this
// object.
class CSiteSheet : public CPropertySheet {
public:
    CSiteSheet() : CPropertySheet("Lexoria") {
        AddPage(&page);
        AddPage(&other);
    }
    // Members are destroyed after this body has run, so Shutdown still finds both pages alive.
    ~CSiteSheet() override { Shutdown(); }
    CRecordingSitePop page;
    COtherPage other;

protected:
    // Enter on the tab ends here and is passed on as command 1001, the id of the Go button. The
    // command is posted, so it takes effect later, from the event loop. With the other tab active
    // nothing happens.
    void OnOK() override {
        if (GetActivePage() == &page)
            page.PostCommand(1001);
    }
};

struct SitePop : ::testing::Test {
    CGate gate; // first: outlives the server's handler threads
    CTempProgramFolder folder;
    CScriptedPrompter prompter;
    CFixtureServer server;
    std::unique_ptr<CSiteSheet> sheet;
    // Points into *sheet, so it dangles after sheet.reset() until Open() sets it again.
    CRecordingSitePop* page = nullptr;

    // Can be called again in the middle of a test: the address is read anew from the file, and the
    // next lookup goes to the new port.
    void PointAt(int port) {
        folder.WriteFile("endpoints.ini",
                         "[sitepop]\nalexa = 127.0.0.1:" + std::to_string(port) + "\n");
        ReloadEndpoints();
    }
    void SetUp() override { PointAt(server.Port()); }
    // The order matters. A handler may still be blocked in gate.Wait(), and a worker waiting for
    // its reply could not be joined, so the gate opens first. The window goes next and the workers
    // last. This also runs when an ASSERT has ended the test early.
    void TearDown() override {
        gate.Open();
        sheet.reset();
        AppWorkers().StopAndJoinAll();
    }
    // The saved list is read when the page is opened, so a test seeds the file before this call.
    // Those that open a second time reset the sheet first, because make_unique would otherwise
    // build the new window while the old one still exists.
    void Open() {
        sheet = std::make_unique<CSiteSheet>();
        page = &sheet->page;
        sheet->resize(700, 560);
        sheet->show();
        ProcessEvents();
        ASSERT_TRUE(page->IsCreated());
    }
    QLineEdit* Edit() { return page->Item<QLineEdit>(1037); }
    QPushButton* Button(int id) { return page->Item<QPushButton>(id); }
    void Type(const std::string& site) { Edit()->setText(QString::fromStdString(site)); }
    // Both conditions are needed: after an abort the page is idle at once, while the worker may
    // still be waiting for its reply.
    bool WaitIdle() {
        return WaitUntil([&] { return !page->IsRunning() && AppWorkers().Running() == 0; });
    }
    // The click is handled before this returns, so the button's new text can be checked straight
    // away. During a lookup the same button aborts, so callers wait for the previous lookup to
    // end.
    void Go(const std::string& site) {
        Type(site);
        Button(1001)->click();
    }
    // Reads the list control, not the page's own rows. The column order differs from CSiteRow:
    // {"Example.com", "1234", "5678"} in the file is shown as {"1", "1234", "Example.com",
    // "5678"}, the number being made for display and not saved.
    std::vector<std::vector<std::string>> Shown() {
        std::vector<std::vector<std::string>> out;
        CStripedList* list = page->List();
        for (int i = 0; i < list->GetItemCount(); ++i)
            out.push_back({list->GetItemText(i, 0), list->GetItemText(i, 1),
                           list->GetItemText(i, 2), list->GetItemText(i, 3)});
        return out;
    }
    // What the page has written: its writer finishes first.
    std::string FileBytes() {
        page->FlushSave();
        return folder.ReadFile(kSiteListFileName);
    }
    // Has an effect on the page only at the next Open().
    void Seed(const std::vector<CSiteRow>& rows) {
        folder.WriteFile(kSiteListFileName, SiteListBytes(rows));
    }
    // Runs a command as the menu would deliver it.
    void Command(int id) {
        // Posting only queues the command; processing the events delivers it, so its effect can be
        // checked when this returns.
        page->PostCommand(id);
        ProcessEvents();
    }
    // The enabled state of every command of the "&Menu" popup.
    std::map<int, bool> MenuStates() {
        // The popup does not block the click, so OpenMenu() can hand it out on the next lines.
        Button(1018)->click();
        std::map<int, bool> states;
        QMenu* menu = page->OpenMenu();
        // ASSERT_NE cannot be used in a function that returns a value, hence the check followed by
        // an explicit return.
        EXPECT_NE(menu, nullptr);
        if (!menu)
            return states;
        // findChildren also descends into submenus. Actions whose data is 0 carry no command id
        // and are left out.
        for (QAction* a : menu->findChildren<QAction*>())
            if (a->data().toInt() != 0)
                states[a->data().toInt()] = a->isEnabled();
        menu->hide();
        ProcessEvents();
        return states;
    }
    // The point is in viewport coordinates, so mouse events that use it must be sent to the list's
    // viewport and not to the list itself.
    QPoint RowPoint(int row) {
        CStripedList* list = page->List();
        return list->visualRect(list->model()->index(row, 2)).center();
    }
};

using Table = std::vector<std::vector<std::string>>;

} // namespace

TEST_F(SitePop, TemplateControls) {
    Open();
    EXPECT_EQ(page->GetCaption(), "Site Pop");
    EXPECT_EQ(Button(1001)->text(), "&Go");
    EXPECT_EQ(Button(1023)->text(), "&Add");
    EXPECT_EQ(Button(1018)->text(), "&Menu");
    EXPECT_EQ(page->GetDlgItemText(1010), kSitePopHint);
    CStripedList* list = page->List();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetColumnCount(), 4);
    EXPECT_EQ(list->model()->headerData(2, Qt::Horizontal).toString(), "Site URL");
    EXPECT_EQ(list->GetColumnWidth(0), 60);
    // The site column takes up what the others leave: a client width of 600 gives it 410.
    EXPECT_EQ(list->GetColumnWidth(2), list->GetClientWidth() - 190);
    EXPECT_EQ(list->selectionMode(), QAbstractItemView::SingleSelection);
    // No file is written until the list changes.
    page->FlushSave();
    EXPECT_FALSE(folder.Exists(kSiteListFileName));
}

// Follows one site through a first lookup, a second one in other letter case and a third for a
// different site, checking the list, the file and the request each time.
TEST_F(SitePop, GoAddsTheRowThenUpdatesItWithoutAddingAnother) {
    server.Page(kPath, 200, ReadData("details.html"));
    Open();
    Go("HTTP://Example.com");
    EXPECT_EQ(Button(1001)->text(), "Abort!");
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Button(1001)->text(), "&Go");
    // The prefix is dropped whatever its case, while the site itself keeps the capitals it was
    // typed with.
    EXPECT_EQ(Shown(), (Table{{"1", "1234", "Example.com", "5678"}}));
    EXPECT_TRUE(page->List()->IsItemSelected(0));
    EXPECT_EQ(page->GetDlgItemText(1010), kSitePopHint);
    EXPECT_EQ(FileBytes(), SiteListBytes({{"Example.com", "1234", "5678"}}));
    auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/data/details?url=Example.com");

    // Status texts reached the line with every CR LF dropped.
    ASSERT_FALSE(page->m_sent.empty());
    // Nothing has been cleared yet in this test, so the two vectors can be walked with one index.
    for (size_t i = 0; i < page->m_sent.size(); ++i) {
        std::string expected = page->m_sent[i];
        ReplaceAll(expected, "\r\n", "");
        EXPECT_EQ(page->m_shown[i], expected);
        EXPECT_EQ(page->m_shown[i].find("\r\n"), std::string::npos);
    }

    // The second reply has other figures, so an update can be told from a row left alone.
    // "example.COM" finds the row of "Example.com", whose spelling stays.
    server.Page(kPath, 200, ReadData("details_update.html"));
    Go("example.COM");
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Shown(), (Table{{"1", "987", "Example.com", "43"}}));
    EXPECT_EQ(FileBytes(), SiteListBytes({{"Example.com", "987", "43"}}));

    // "https://" is not the prefix that is dropped.
    Go("https://secure.example");
    ASSERT_TRUE(WaitIdle());
    requests = server.Requests();
    EXPECT_EQ(requests.back().target, "/data/details?url=https://secure.example");
    EXPECT_EQ(Shown().back(),
              (std::vector<std::string>{"2", "987", "https://secure.example", "43"}));
    // The new row takes the selection, and in a single-selection list the earlier row loses it.
    EXPECT_TRUE(page->List()->IsItemSelected(1));
    EXPECT_FALSE(page->List()->IsItemSelected(0));
}

TEST_F(SitePop, EnterOnTheTabPressesGo) {
    server.Page(kPath, 200, ReadData("details.html"));
    Open();
    Type("example.com");
    QTest::keyClick(Edit(), Qt::Key_Return);
    // The key leads to a posted command, so directly after it the page may still be idle because
    // nothing has started. Waiting for the row first keeps WaitIdle from returning too early. The
    // count below then shows that one key press made a single request.
    ASSERT_TRUE(WaitUntil([&] { return page->List()->GetItemCount() == 1; }));
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(server.CountRequests(kPath), 1u);
}

// Every reply in turn is measured against the same one-row list, so each step has to leave it as
// it was.
TEST_F(SitePop, SpecialRepliesAndFailures) {
    Seed({{"keep.com", "5", "6"}});
    Open();
    const Table before = {{"1", "5", "keep.com", "6"}};

    server.Page(kPath, 200, ReadData("no_rank.html"));
    Go("small.org");
    ASSERT_TRUE(WaitIdle());
    // A site without a rank is still listed, with "-" for both figures, and no message is shown.
    EXPECT_EQ(Shown().back(), (std::vector<std::string>{"2", "-", "small.org", "-"}));
    EXPECT_TRUE(prompter.m_messages.empty());
    // The row just added is the current one, so this removes small.org and restores the starting
    // list for the steps below.
    Command(ID_SITE_DELETE);
    ASSERT_EQ(Shown(), before);

    server.Page(kPath, 200, ReadData("software_error.html"));
    Go("broken.org");
    ASSERT_TRUE(WaitIdle());
    // This reply brings up a message box instead of a row.
    EXPECT_EQ(prompter.m_messages, std::vector<std::string>{kAlexaErrorText});
    EXPECT_EQ(Shown(), before);

    server.Page(kPath, 200, ReadData("unrelated.html"));
    Go("other.org");
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Shown(), before);
    // Still the one message from broken.org: an unrelated page is passed over in silence.
    EXPECT_EQ(prompter.m_messages.size(), 1u);

    // A server error page is a finished download without figures: nothing changes.
    server.Page(kPath, 404, "<html>Not here</html>");
    // The site is already listed, so figures wrongly taken from the error page would show up as a
    // change of "5" and "6".
    Go("keep.com");
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Shown(), before);

    // Nothing answers: rows unchanged, the last connection text stays, the button is back.
    PointAt(CFixtureServer::RefusedPort());
    const std::string file = FileBytes();
    // Emptied so that the check further down proves that this lookup itself sent texts.
    page->m_sent.clear();
    Go("keep.com");
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Button(1001)->text(), "&Go");
    EXPECT_EQ(Shown(), before);
    EXPECT_EQ(FileBytes(), file);
    ASSERT_FALSE(page->m_sent.empty());
    // After a successful lookup the hint comes back; after a failed connection the last status
    // text has to stay readable.
    EXPECT_EQ(page->GetDlgItemText(1010), page->m_shown.back());
    // The last line says what failed.
    EXPECT_EQ(page->GetDlgItemText(1010).rfind("Error: ", 0), 0u) << page->GetDlgItemText(1010);
    EXPECT_NE(page->GetDlgItemText(1010).find("connect"), std::string::npos);
}

TEST_F(SitePop, AbortShowsTheHintAndTheLateReplyChangesNothing) {
    // The handler runs on a server thread and holds back its reply until the gate opens, so the
    // lookup is certain to be running when Abort is pressed.
    server.On(kPath, [this](const httplib::Request&, httplib::Response& res) {
        gate.Wait();
        res.set_content(ReadData("details.html"), "text/html");
    });
    Open();
    Go("example.com");
    ASSERT_TRUE(WaitUntil([&] { return server.CountRequests(kPath) == 1; }));
    ASSERT_TRUE(page->IsRunning());
    Button(1001)->click();
    EXPECT_EQ(Button(1001)->text(), "&Go");
    EXPECT_EQ(page->GetDlgItemText(1010), kSitePopHint);
    // Cleared after the abort, so whatever is found here later can only come from the late reply.
    page->m_sent.clear();
    gate.Open();
    // The page is idle already, so the worker itself is waited for. Processing the events then
    // delivers anything it posted before it ended, and only after that do the checks mean
    // something.
    ASSERT_TRUE(WaitUntil([] { return AppWorkers().Running() == 0; }));
    ProcessEvents();
    EXPECT_TRUE(page->m_sent.empty());
    EXPECT_EQ(page->List()->GetItemCount(), 0);
    // Without the flush a save still under way could make the missing file look like a pass.
    page->FlushSave();
    EXPECT_FALSE(folder.Exists(kSiteListFileName));
    EXPECT_EQ(page->GetDlgItemText(1010), kSitePopHint);
}

// Add enters a site with "0" for both figures and sends no request; Go is what fetches them.
TEST_F(SitePop, AddListsWithoutALookupAndOnlySelectsAKnownSite) {
    Seed({{"known.com", "12", "3"}, {"www.abc.com", "0", "0"}});
    Open();
    Type("http://ABC.com");
    Button(1023)->click();
    // A site that merely contains the typed text is a different site.
    EXPECT_EQ(Shown(), (Table{{"1", "12", "known.com", "3"},
                              {"2", "0", "www.abc.com", "0"},
                              {"3", "0", "ABC.com", "0"}}));
    EXPECT_TRUE(page->List()->IsItemSelected(2));
    // The known site is matched without regard to case, and its figures 12 and 3 are not reset to
    // 0.
    Type("KNOWN.com");
    Button(1023)->click();
    EXPECT_EQ(Shown().size(), 3u);
    EXPECT_EQ(Shown()[0], (std::vector<std::string>{"1", "12", "known.com", "3"}));
    EXPECT_TRUE(page->List()->IsItemSelected(0));
    EXPECT_FALSE(page->List()->IsItemSelected(2));
    // Nothing typed: no row, no lookup.
    Type("  ");
    Button(1023)->click();
    Button(1001)->click();
    EXPECT_FALSE(page->IsRunning());
    EXPECT_EQ(Shown().size(), 3u);
    // Counts the whole test, so it covers the three Adds as well as the Go with blanks.
    EXPECT_EQ(server.Requests().size(), 0u);
    EXPECT_EQ(FileBytes(),
              SiteListBytes(
                  {{"known.com", "12", "3"}, {"www.abc.com", "0", "0"}, {"ABC.com", "0", "0"}}));
}

TEST_F(SitePop, BlanksAroundAPastedAddressAreDroppedWithItsPrefix) {
    CRecordingOpener opener(folder);
    server.Page(kPath, 200, ReadData("details.html"));
    Seed({{"example.com", "12", "3"}});
    Open();
    Type(" http://example.com ");
    Button(1023)->click();
    EXPECT_EQ(Shown(), (Table{{"1", "12", "example.com", "3"}}));
    Go("\tHTTP://Other.org  ");
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(server.Requests().back().target, "/data/details?url=Other.org");
    EXPECT_EQ(Shown().back(), (std::vector<std::string>{"2", "1234", "Other.org", "5678"}));
    Command(ID_SITE_BROWSE);
    // Opening is not immediate, so the opener is polled. The prefix dropped for the list is put
    // back in front of the address.
    ASSERT_TRUE(WaitUntil([&] { return opener.Opened().size() == 1; }));
    EXPECT_EQ(opener.Opened()[0], "http://Other.org");
}

// The site and the downloaded page travel in one message text, divided by "!". Cut at the first
// mark, "yahoo!.com" would be listed as "yahoo"; the length sent along with the message prevents
// that.
TEST_F(SitePop, ASiteWithAnExclamationMarkKeepsItsName) {
    server.Page(kPath, 200, ReadData("details.html"));
    Open();
    Go("yahoo!.com");
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Shown(), (Table{{"1", "1234", "yahoo!.com", "5678"}}));
    // A message without the site's length is cut at its first "!".
    page->SendMessage(CPageMessage{WM_USER, kSitePopResult, 0, "a!b!" + ReadData("details.html")});
    // Everything after the first mark counts as the page, and the stray "b!" in front of it does
    // not keep the row from being added.
    EXPECT_EQ(Shown().back()[2], "a");
    page->SendMessage(CPageMessage{WM_USER, kSitePopResult, 0, "no mark"});
    // A text with no mark at all names no site and adds no row.
    EXPECT_EQ(Shown().size(), 2u);
}

TEST_F(SitePop, StatusTextsLoseEveryCrLfPair) {
    Open();
    page->SendMessage(CPageMessage{WM_USER, kStatusText, 0, "Connecting\r\n to\r\n\r\nserver\r"});
    // Nothing is put in place of a removed pair, hence "toserver"; the blank before "to" was in
    // the text itself. The lone "\r" at the end is no pair and stays.
    EXPECT_EQ(page->GetDlgItemText(1010), "Connecting toserver\r");
}

// Three stages: no rows, where all is grey; rows but no current one, where just the commands that
// need rows are enabled; and a current row, where everything is.
TEST_F(SitePop, MenuGreysByRowsAndCurrentRow) {
    Open();
    for (const auto& [id, enabled] : MenuStates())
        EXPECT_FALSE(enabled) << id;

    Seed({{"a.com", "1", "2"}, {"b.com", "3", "4"}});
    // The rows seeded above are read by a new page, so the old one has to go first.
    sheet.reset();
    Open();
    for (const auto& [id, enabled] : MenuStates()) {
        const auto& rows = SpyPopItemsNeedingRows();
        EXPECT_EQ(enabled, std::find(rows.begin(), rows.end(), id) != rows.end()) << id;
    }
    QTest::mouseClick(page->List()->viewport(), Qt::LeftButton, {}, RowPoint(1));
    ProcessEvents();
    const auto states = MenuStates();
    // The number is checked too, as the loop below would also pass on an empty map.
    EXPECT_EQ(states.size(), 10u);
    for (const auto& [id, enabled] : states)
        EXPECT_TRUE(enabled) << id;

    // A chosen item reaches the page.
    Button(1018)->click();
    QMenu* menu = page->OpenMenu();
    ASSERT_NE(menu, nullptr);
    // Triggers the action itself instead of posting its id, so the link from the menu to the page
    // is tested as well.
    for (QAction* a : menu->findChildren<QAction*>())
        if (a->data().toInt() == ID_SITE_COPY_SELECTION)
            a->trigger();
    menu->hide();
    ProcessEvents();
    EXPECT_EQ(GetClipboardText(), "URL: http://b.com, Rank: 3");
}

TEST_F(SitePop, ClicksFillTheEditBoxAndDoubleClickLooksUp) {
    server.Page(kPath, 200, ReadData("details_update.html"));
    Seed({{"a.com", "1", "2"}, {"b.com", "3", "4"}});
    Open();
    QWidget* viewport = page->List()->viewport();
    QTest::mouseClick(viewport, Qt::LeftButton, {}, RowPoint(1));
    ASSERT_TRUE(WaitUntil([&] { return Edit()->text() == "b.com"; }));
    EXPECT_TRUE(page->List()->IsItemSelected(1));
    // Three pixels above the bottom edge lies below the two rows: a click on empty space clears
    // the edit box.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(5, viewport->height() - 3));
    ASSERT_TRUE(WaitUntil([&] { return Edit()->text().isEmpty(); }));

    // The edit box is empty at this point, so the site that is looked up must come from the row
    // under the mouse.
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, RowPoint(0));
    ASSERT_TRUE(WaitUntil([&] { return server.CountRequests(kPath) == 1; }));
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(server.Requests()[0].target, "/data/details?url=a.com");
    EXPECT_EQ(Shown(), (Table{{"1", "987", "a.com", "43"}, {"2", "3", "b.com", "4"}}));
}

// During a lookup a double click acts like the Abort button: it fills the edit box from the row
// but starts no lookup of its own.
TEST_F(SitePop, DoubleClickWhileALookupRunsAbortsIt) {
    server.On(kPath, [this](const httplib::Request&, httplib::Response& res) {
        gate.Wait();
        res.set_content(ReadData("details.html"), "text/html");
    });
    Seed({{"a.com", "1", "2"}});
    Open();
    Go("slow.com");
    ASSERT_TRUE(WaitUntil([&] { return server.CountRequests(kPath) == 1; }));
    QTest::mouseDClick(page->List()->viewport(), Qt::LeftButton, {}, RowPoint(0));
    ASSERT_TRUE(WaitUntil([&] { return !page->IsRunning(); }));
    EXPECT_EQ(Edit()->text(), "a.com");
    gate.Open();
    ASSERT_TRUE(WaitUntil([] { return AppWorkers().Running() == 0; }));
    ProcessEvents();
    // No row for slow.com, and the figures of the late reply have not landed on a.com either.
    EXPECT_EQ(Shown(), (Table{{"1", "1", "a.com", "2"}}));
}

TEST_F(SitePop, DeleteRenumbersAndASecondDeleteTakesTheRowThatMovedUp) {
    Seed({{"a.com", "1", "1"}, {"b.com", "2", "2"}, {"c.com", "3", "3"}});
    Open();
    page->List()->SetItemSelected(1, true);
    ProcessEvents();
    Command(ID_SITE_DELETE);
    // b.com was at index 1; c.com moves up into its place and is numbered 2 instead of 3.
    EXPECT_EQ(Shown(), (Table{{"1", "1", "a.com", "1"}, {"2", "3", "c.com", "3"}}));
    EXPECT_EQ(FileBytes(), SiteListBytes({{"a.com", "1", "1"}, {"c.com", "3", "3"}}));
    // The remembered index is still 1, which now means c.com. After this delete it lies past the
    // end of the list.
    Command(ID_SITE_DELETE);
    EXPECT_EQ(Shown(), (Table{{"1", "1", "a.com", "1"}}));
    // The remembered row is gone now: nothing more is deleted.
    Command(ID_SITE_DELETE);
    EXPECT_EQ(Shown().size(), 1u);
}

// "a.com" and "A.COM" count as one site, and a search gives the first of them. Once that is
// deleted the search has to lead to the other row at its new index 1, not to a new row.
TEST_F(SitePop, ASiteListedTwiceIsFoundAtItsNextRowAfterADelete) {
    Seed({{"a.com", "1", "1"}, {"b.com", "2", "2"}, {"A.COM", "3", "3"}});
    Open();
    page->List()->SetItemSelected(0, true);
    ProcessEvents();
    Command(ID_SITE_DELETE);
    Type("a.Com");
    Button(1023)->click();
    EXPECT_EQ(Shown(), (Table{{"1", "2", "b.com", "2"}, {"2", "3", "A.COM", "3"}}));
    EXPECT_TRUE(page->List()->IsItemSelected(1));
    page->AddOrUpdateSite("a.com", 9, 8, false);
    EXPECT_EQ(Shown()[1], (std::vector<std::string>{"2", "9", "A.COM", "8"}));
    // The count comes first in two bytes, low byte first, then each text behind its length. The
    // literals are split because a hex escape swallows every hex digit after it: "\x01" directly
    // followed by "2" would be read as one number.
    const std::string expected = std::string("\x02\x00", 2) +
                                 "\x05"
                                 "b.com\x01"
                                 "2\x01"
                                 "2" +
                                 "\x05"
                                 "A.COM\x01"
                                 "9\x01"
                                 "8";
    EXPECT_EQ(FileBytes(), expected);
    // Sorting moves the texts and the file with them; the site is found at its new place.
    Command(ID_SITE_SORT_LINKS);
    // By links the larger number comes first, 8 before 2.
    EXPECT_EQ(Shown(), (Table{{"1", "9", "A.COM", "8"}, {"2", "2", "b.com", "2"}}));
    page->AddOrUpdateSite("B.COM", 5, 4, false);
    EXPECT_EQ(Shown()[1], (std::vector<std::string>{"2", "5", "b.com", "4"}));
    EXPECT_EQ(Shown().size(), 2u);
}

TEST_F(SitePop, ClearAllAsksFirst) {
    const std::vector<CSiteRow> rows = {{"a.com", "1", "1"}, {"b.com", "2", "2"}};
    Seed(rows);
    Open();
    for (int answer : {IDNO, IDCANCEL}) {
        // The question is asked while the command runs, so its answer has to be queued beforehand.
        prompter.QueueAnswer(answer);
        Command(ID_SITE_CLEAR_ALL);
        EXPECT_EQ(Shown().size(), 2u);
        EXPECT_EQ(FileBytes(), SiteListBytes(rows));
    }
    prompter.QueueAnswer(IDYES);
    Command(ID_SITE_CLEAR_ALL);
    EXPECT_EQ(prompter.m_messages, std::vector<std::string>(3, std::string(kClearAllQuestion)));
    EXPECT_EQ(prompter.m_types.back(), unsigned(MB_YESNOCANCEL | MB_ICONQUESTION));
    EXPECT_EQ(Shown().size(), 0u);
    // An emptied list is still saved: the file stays and holds just a count of zero.
    EXPECT_EQ(FileBytes(), std::string(2, '\0'));
}

namespace {

bool Enabled(QMenu* menu, int id) {
    auto* a = menu->findChild<QAction*>(QString::number(id));
    return a && a->isEnabled();
}

} // namespace

// A right press in the list opens the page's menu at the pointer, greyed by the rows and by the
// row pressed on: a press on empty space leaves no row for the row commands.
TEST_F(SitePop, RightPressOpensTheMenuGreyedByTheRowsAndTheRowPressedOn) {
    Open();
    QWidget* vp = page->List()->viewport();
    const QPoint below(10, vp->height() - 5);
    const auto press = [&](const QPoint& at) {
        if (QMenu* open = page->OpenMenu())
            open->hide();
        ProcessEvents();
        QTest::mousePress(vp, Qt::RightButton, Qt::NoModifier, at);
        return page->OpenMenu();
    };
    QMenu* menu = press(below);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->objectName(), "SPYPOP");
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(QApplication::activePopupWidget(), menu);
    for (int id : SpyPopItemsNeedingRows())
        EXPECT_FALSE(Enabled(menu, id)) << id;
    for (int id : SpyPopItemsNeedingCurrentRow())
        EXPECT_FALSE(Enabled(menu, id)) << id;

    Seed({{"a.com", "1", "1"}, {"b.com", "2", "2"}, {"c.com", "3", "3"}});
    menu->hide();
    sheet.reset();
    Open();
    vp = page->List()->viewport();
    struct Step {
        QPoint at;
        int curItem;
        bool rowItems; // the items that need a current row are enabled
    };
    for (const Step& step :
         {Step{below, -1, false}, Step{RowPoint(1), 1, true}, Step{below, -1, false}}) {
        SCOPED_TRACE(step.curItem);
        menu = press(step.at);
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(page->List()->m_nCurItem, step.curItem);
        for (int id : SpyPopItemsNeedingRows())
            EXPECT_TRUE(Enabled(menu, id)) << id;
        for (int id : SpyPopItemsNeedingCurrentRow())
            EXPECT_EQ(Enabled(menu, id), step.rowItems) << id;
        EXPECT_EQ(page->List()->GetSelectedItems().size(), step.rowItems ? 1u : 0u);
    }
    menu->hide();
    page->List()->viewport()->grab();
    EXPECT_EQ(page->List()->m_nCurItem, -1) << "no row is drawn highlighted again";
}

TEST_F(SitePop, ACommandOfTheListsMenuReachesThePageInFrontAndTheMenuGoes) {
    Seed({{"a.com", "3", "1"}, {"b.com", "1", "2"}, {"c.com", "2", "3"}});
    Open();
    QTest::mousePress(page->List()->viewport(), Qt::RightButton, Qt::NoModifier, RowPoint(2));
    QPointer<QMenu> menu = page->OpenMenu();
    ASSERT_TRUE(menu);
    EXPECT_EQ(page->List()->GetSelectedItems(), (std::vector<int>{2}));
    EXPECT_EQ(page->List()->m_nCurItem, 2);
    for (int id : SpyPopItemsNeedingCurrentRow())
        EXPECT_TRUE(Enabled(menu, id)) << id;
    menu->findChild<QAction*>(QString::number(ID_SITE_SORT_RANK))->trigger();
    menu->hide();
    EXPECT_EQ(Shown()[0][2], "a.com") << "run once the menu has closed";
    ProcessEvents();
    EXPECT_EQ(
        Shown(),
        (Table{{"1", "1", "b.com", "2"}, {"2", "2", "c.com", "3"}, {"3", "3", "a.com", "1"}}));
    EXPECT_FALSE(menu) << "the menu is destroyed once it closes";
    EXPECT_EQ(page->OpenMenu(), nullptr);
    EXPECT_TRUE(Edit()->text().isEmpty()) << "a right press is no row click";
}

TEST_F(SitePop, WhileAnotherTabIsInFrontTheListKeepsToItself) {
    server.Page(kPath, 200, ReadData("details.html"));
    Seed({{"b.com", "1", "1"}, {"a.com", "2", "2"}, {"c.com", "3", "3"}});
    Open();
    const Table rows = Shown();
    page->List()->SetItemSelected(0, true);
    ASSERT_TRUE(sheet->SetActivePage(&sheet->other));
    QWidget* vp = page->List()->viewport();
    QTest::mousePress(vp, Qt::RightButton, Qt::NoModifier, RowPoint(2));
    QTest::mouseRelease(vp, Qt::RightButton, Qt::NoModifier, RowPoint(2));
    EXPECT_EQ(page->OpenMenu(), nullptr);
    EXPECT_EQ(page->List()->GetSelectedItems(), (std::vector<int>{0}));
    QTest::mouseClick(vp, Qt::LeftButton, Qt::NoModifier, RowPoint(1));
    QTest::mouseDClick(vp, Qt::LeftButton, Qt::NoModifier, RowPoint(1));
    QHeaderView* header = page->List()->header();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(header->sectionViewportPosition(2) + 5, header->height() / 2));
    ProcessEvents();
    EXPECT_EQ(page->List()->GetSelectedItems(), (std::vector<int>{1}))
        << "left clicks still select";
    EXPECT_TRUE(Edit()->text().isEmpty());
    EXPECT_FALSE(page->IsRunning());
    EXPECT_EQ(server.Requests().size(), 0u);
    EXPECT_EQ(Shown(), rows);
}

TEST_F(SitePop, TheListMarksTheStatusTexts) {
    Seed({{"*AVAILABLE*", "1", "2"}, {"plain.com", "3", "4"}});
    Open();
    CStripedList* list = page->List();
    const QImage img = list->viewport()->grab().toImage();
    const auto red = [&](int row, int col) {
        const QRect cell = list->visualRect(list->model()->index(row, col));
        int n = 0;
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= cell.right(); ++x) {
                const QColor c = img.pixelColor(x, y);
                n += c.red() > 200 && c.green() < 90 && c.blue() < 90;
            }
        return n;
    };
    EXPECT_GT(red(0, 2), 20);
    EXPECT_EQ(red(0, 1), 0);
    EXPECT_EQ(red(1, 2), 0);
}

TEST_F(SitePop, SortsFromTheMenuAndTheHeadings) {
    Seed({{"d.com", "15", "1"},
          {"b.com", "-", "-"},
          {"a.com", "< 100000", "30"},
          {"c.com", "0", "0"}});
    Open();
    page->List()->SetItemSelected(0, true);
    Command(ID_SITE_SORT_RANK);
    // By rank "-" comes before 0, and "< 100000" after 15.
    EXPECT_EQ(Shown(), (Table{{"1", "-", "b.com", "-"},
                              {"2", "0", "c.com", "0"},
                              {"3", "15", "d.com", "1"},
                              {"4", "< 100000", "a.com", "30"}}));
    // The selection stays on its place, as the texts move.
    EXPECT_TRUE(page->List()->IsItemSelected(0));
    EXPECT_EQ(FileBytes(), SiteListBytes({{"b.com", "-", "-"},
                                          {"c.com", "0", "0"},
                                          {"d.com", "15", "1"},
                                          {"a.com", "< 100000", "30"}}));
    Command(ID_SITE_SORT_LINKS);
    // 30 links come before 1. The order of the two rows with "0" and "-" is left open here.
    EXPECT_EQ(Shown()[0][2], "a.com");
    EXPECT_EQ(Shown()[1][2], "d.com");

    // Headings: "Site URL" sorts by site; "SlNo." reorders nothing.
    QHeaderView* header = page->List()->header();
    const auto clickHeading = [&](int section) {
        // Half a section's width from its left edge is well away from the borders, where a press
        // would start resizing the column.
        const int x = header->sectionViewportPosition(section) + header->sectionSize(section) / 2;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
        ProcessEvents();
    };
    clickHeading(2);
    EXPECT_EQ(Shown()[0][2], "a.com");
    EXPECT_EQ(Shown()[3][2], "d.com");
    EXPECT_EQ(Shown()[3][0], "4");
    clickHeading(3);
    EXPECT_EQ(Shown()[0][2], "a.com");
    EXPECT_EQ(Shown()[1][2], "d.com");
    const Table before = Shown();
    clickHeading(0);
    EXPECT_EQ(Shown(), before);
    clickHeading(1);
    EXPECT_EQ(Shown()[0][2], "b.com");

    // The file holds the new order; the numbers are rebuilt on load.
    const Table sorted = Shown();
    // Nothing is flushed here: closing the window must by itself bring the last order to disk.
    sheet.reset();
    Open();
    EXPECT_EQ(Shown(), sorted);
}

TEST_F(SitePop, CopyAndOpen) {
    CRecordingOpener opener(folder);
    Seed({{"a.com", "1", "7"}, {"b.com", "< 100000", "8"}, {"c.com", "-", "-"}});
    Open();
    // A marker text shows that copying with no current row leaves the clipboard alone, not
    // emptied.
    SetClipboardText("untouched");
    Command(ID_SITE_COPY_SELECTION);
    EXPECT_EQ(GetClipboardText(), "untouched");
    Command(ID_SITE_COPY_ALL);
    EXPECT_EQ(GetClipboardText(), "URL, Rank\r\nhttp://a.com, 1\r\nhttp://b.com, < 100000\r\n"
                                  "http://c.com, -\r\n");
    page->List()->SetItemSelected(1, true);
    Command(ID_SITE_COPY_SELECTION);
    // A single row has its own form, with labels and no line end.
    EXPECT_EQ(GetClipboardText(), "URL: http://b.com, Rank: < 100000");

    Command(ID_SITE_BROWSE);
    // The typed text goes into the Alexa address unchanged.
    Type("http://typed.org");
    Command(ID_SITE_ALEXA_DATA);
    ASSERT_TRUE(WaitUntil([&] { return opener.Opened().size() == 2; }));
    EXPECT_EQ(opener.Opened(),
              (std::vector<std::string>{"http://b.com",
                                        "http://127.0.0.1:" + std::to_string(server.Port()) +
                                            "/data/details?url=http://typed.org"}));
}

TEST_F(SitePop, LoadsTheSavedListAndRecoversFromDamage) {
    folder.WriteFile(kSiteListFileName, ReadData("three_sites.psy"));
    Open();
    EXPECT_EQ(Shown(), (Table{{"1", "1234", "example.com", "5678"},
                              {"2", "< 100000", "beta.org", "0"},
                              {"3", "-", "gamma.net", "-"}}));
    EXPECT_TRUE(prompter.m_messages.empty());
    EXPECT_EQ(FileBytes(), ReadData("three_sites.psy"));
    sheet.reset();

    // The count announces one row more than the file holds.
    std::string damaged = ReadData("three_sites.psy");
    // The low byte of the count: it says four rows while three follow.
    damaged[0] = 4;
    folder.WriteFile(kSiteListFileName, damaged);
    Open();
    EXPECT_EQ(
        prompter.m_messages,
        std::vector<std::string>{"An attempt was made to access an unnamed file past its end."});
    EXPECT_EQ(Shown().size(), 3u);
    // The rows that could be read are written back whole.
    EXPECT_EQ(FileBytes(), ReadData("three_sites.psy"));
    sheet.reset();

    // Even a single byte is too short for the two-byte count. With no row recovered, the file is
    // gone afterwards instead of being written anew.
    for (const std::string& bytes : {std::string(), std::string(1, '\x01')}) {
        prompter.m_messages.clear();
        folder.WriteFile(kSiteListFileName, bytes);
        Open();
        EXPECT_EQ(prompter.m_messages.size(), 1u);
        EXPECT_EQ(Shown().size(), 0u);
        page->FlushSave();
        EXPECT_FALSE(folder.Exists(kSiteListFileName));
        sheet.reset();
    }
}

TEST_F(SitePop, AFullListTakesNoNewSiteSoTheFileNeverLosesRows) {
    // Only the last row has a name of its own, so finding it shows that the search reaches the
    // very end of a full list.
    std::vector<CSiteRow> rows(kMaxSiteRows, CSiteRow{"s.com", "1", "2"});
    rows.back().site = "last.com";
    Seed(rows);
    Open();
    ASSERT_EQ(page->List()->GetItemCount(), static_cast<int>(kMaxSiteRows));
    Type("new.com");
    Button(1023)->click();
    EXPECT_EQ(page->List()->GetItemCount(), static_cast<int>(kMaxSiteRows));
    // The count in the file has two bytes: row number 65536 would turn it into 0, and the next
    // load would find no rows.
    EXPECT_EQ(FileBytes(), SiteListBytes(rows));
    // A listed site is still found and selected.
    Type("LAST.com");
    Button(1023)->click();
    EXPECT_TRUE(page->List()->IsItemSelected(static_cast<int>(kMaxSiteRows) - 1));
}

// The list is saved on the page's writer thread: a failed save is told from the event loop,
// once for the file however many saves fail, and the last change is on disk when the window
// goes without anyone waiting for it.
TEST_F(SitePop, ASaveMadeAwayFromTheWindowIsStillReportedAndTheLastOneKept) {
    Open();
    // Something that is no file stands where the list goes: every save of it fails.
    ASSERT_TRUE(std::filesystem::create_directory(folder.PathOf(kSiteListFileName)));
    Type("a.com");
    Button(1023)->click();
    Type("b.com");
    Button(1023)->click();
    // Failed saves do not touch the list: both sites stay in it.
    EXPECT_EQ(Shown().size(), 2u);
    ASSERT_TRUE(WaitUntil([&] { return !prompter.m_messages.empty(); }));
    // Gives a second message the chance to appear before they are counted.
    ProcessEvents();
    ASSERT_EQ(prompter.m_messages.size(), 1u);
    EXPECT_NE(prompter.m_messages[0].find(kSiteListFileName), std::string::npos)
        << prompter.m_messages[0];
    page->FlushSave();
    EXPECT_EQ(prompter.m_messages.size(), 1u);

    // With the directory out of the way the next save can succeed.
    std::filesystem::remove(folder.PathOf(kSiteListFileName));
    Type("c.com");
    Button(1023)->click();
    sheet.reset();
    // Read directly, since the page that FileBytes would flush no longer exists. Each save writes
    // the whole list, so a.com and b.com are there although their own saves failed.
    EXPECT_EQ(folder.ReadFile(kSiteListFileName),
              SiteListBytes({{"a.com", "0", "0"}, {"b.com", "0", "0"}, {"c.com", "0", "0"}}));
}
