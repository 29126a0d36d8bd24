// The main window with its real pages: the relays, Enter on a lookup tab, and closing the
// window while lookups run.
#include "app/sheet.h"
#include "keywords/big_list.h"
#include "net/messages.h"
#include "platform/settings_store.h"
#include "platform/worker_set.h"
#include "resources/endpoints.h"
#include "resources/menu_options.h"
#include "resources/strings.h"
#include "support/fixture_server.h"
#include "support/gate.h"
#include "support/scripted_prompter.h"
#include "support/test_env.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace {

struct SheetPagesTest : ::testing::Test {
    CGate gate; // outlives the server's handler threads
    CTempProgramFolder folder;
    CScriptedPrompter prompter;
    CFixtureServer server;

    void SetUp() override {
        Profile().WriteProfileInt("Settings", "First Time", 0);
        const std::string host = "127.0.0.1:" + std::to_string(server.Port());
        folder.WriteFile("endpoints.ini", "[keywords]\nlycos = " + host +
                                              "\noverture_inventory = " + host +
                                              "\n[recognize]\nlycos = " + host + "\n");
        ReloadEndpoints();
        // Every query waits at the gate, so a lookup stays running until the test opens it.
        server.Fallback([this](const httplib::Request&, httplib::Response& res) {
            gate.Wait();
            res.set_content("<html><body>nothing</body></html>", "text/html");
        });
    }
    void TearDown() override {
        gate.Open();
        folder.WriteFile("endpoints.ini", "");
        ReloadEndpoints();
    }

    std::unique_ptr<CSheet> Start() {
        auto sheet = std::make_unique<CSheet>();
        sheet->show();
        ProcessEvents();
        return sheet;
    }
};

std::string GoText(CKeywordPage& page) {
    return page.GoButton()->text().toStdString();
}

} // namespace

TEST_F(SheetPagesTest, WordsReachANeverOpenedPadWithoutChangingTheTabInFront) {
    auto sheet = Start();
    ASSERT_EQ(sheet->GetActivePage(), &sheet->m_overture);
    ASSERT_FALSE(sheet->m_kpad.IsCreated());
    for (const char* word : {"seo tools", "web design", "SEO TOOLS", "meta"})
        sheet->SendMessage(CPageMessage{WM_SHEET_ADD_TO_KPAD, 0, 0, word});
    EXPECT_TRUE(sheet->m_kpad.IsCreated());
    EXPECT_EQ(sheet->GetActivePage(), &sheet->m_overture);
    EXPECT_EQ(sheet->GetTabControl()->currentIndex(), 0);
    EXPECT_EQ(sheet->m_kpad.m_words, (std::vector<std::string>{"seo tools", "web design", "meta"}));
}

TEST_F(SheetPagesTest, QuittingWithThePadInFrontKeepsItsWords) {
    {
        auto sheet = Start();
        ASSERT_TRUE(sheet->SetActivePage(&sheet->m_kpad));
        sheet->m_kpad.AddWord("seo");
        sheet->m_kpad.AddWord("web design");
        sheet->OnCommand(ID_EXIT);
        ASSERT_TRUE(WaitUntil([&] { return !sheet->isVisible(); }));
    }
    EXPECT_EQ(folder.ReadFile("mywords.txt"), "seo\r\nweb design\r\n");
}

TEST_F(SheetPagesTest, EnterOnALookupTabPressesGoAndAgainAborts) {
    auto sheet = Start();
    ASSERT_TRUE(sheet->SetActivePage(&sheet->m_lycos));
    CKeywordPage& page = sheet->m_lycos;
    page.SeedBox()->setEditText("seo");
    QTest::keyClick(page.SeedBox(), Qt::Key_Return);
    ASSERT_TRUE(WaitUntil([&] { return GoText(page) == "Abort!"; }));
    ASSERT_TRUE(WaitUntil([&] { return server.Requests().size() == 1; }));
    QTest::keyClick(page.SeedBox(), Qt::Key_Return);
    ASSERT_TRUE(WaitUntil([&] { return GoText(page) == "Go!"; }));
    EXPECT_TRUE(sheet->isVisible());
}

TEST_F(SheetPagesTest, ClosingTheWindowDuringLookupsReturnsPromptly) {
    auto sheet = Start();
    for (CKeywordPage* page : {&sheet->m_overture, &sheet->m_lycos}) {
        ASSERT_TRUE(sheet->SetActivePage(page));
        page->SeedBox()->setEditText("seo");
        page->OnCommand(IDC_GO);
    }
    ASSERT_TRUE(WaitUntil([&] { return server.Requests().size() == 2; }));
    ASSERT_EQ(AppWorkers().Running(), 2u);
    // The replies never come while the window closes: closing stops the transfers and
    // joins both workers instead of waiting for the server.
    sheet->OnCommand(IDCANCEL);
    EXPECT_EQ(AppWorkers().Running(), 0u);
    EXPECT_FALSE(gate.IsOpen());
    EXPECT_FALSE(sheet->isVisible());
}

TEST_F(SheetPagesTest, QuittingWithTheOptionsInFrontKeepsThem) {
    {
        auto sheet = Start();
        ASSERT_TRUE(sheet->SetActivePage(&sheet->m_options));
        auto* shared = sheet->m_options.Item<QAbstractButton>(1035);
        ASSERT_NE(shared, nullptr);
        shared->setChecked(true);
        sheet->m_options.SetDlgItemText(1012, "35");
        sheet->OnCommand(ID_EXIT);
        ASSERT_TRUE(WaitUntil([&] { return !sheet->isVisible(); }));
    }
    EXPECT_EQ(Profile().GetProfileInt("Settings", "Shared DDL", 0), 1);
    EXPECT_EQ(Profile().GetProfileInt("Settings", "History Size", 0), 35);
}

// "&Quit", the tray's "&Exit" and a TERM signal (ID_EXIT), Escape and the close box (IDCANCEL)
// end the program even with a number field that holds text: no box waits for an answer, the
// field keeps its stored value and the values after it are still kept.
TEST_F(SheetPagesTest, QuittingWithTextInTheHistorySizeEndsAndKeepsTheOtherOptions) {
    for (const int command : {static_cast<int>(ID_EXIT), static_cast<int>(IDCANCEL)}) {
        SCOPED_TRACE(command);
        Profile().WriteProfileInt("Settings", "History Size", 42);
        Profile().WriteProfileInt("Settings", "Shared DDL", 0);
        Profile().WriteProfileInt("Settings", "Clear Link Pop DDL", 1);
        prompter.m_messages.clear();
        {
            auto sheet = Start();
            ASSERT_TRUE(sheet->SetActivePage(&sheet->m_options));
            sheet->m_options.Item<QAbstractButton>(1035)->setChecked(true);
            sheet->m_options.Item<QAbstractButton>(1046)->setChecked(false);
            sheet->m_options.SetDlgItemText(1012, "abc");
            sheet->OnCommand(command);
            ASSERT_TRUE(WaitUntil([&] { return !sheet->isVisible(); }));
        }
        EXPECT_TRUE(prompter.m_messages.empty());
        EXPECT_EQ(Profile().GetProfileInt("Settings", "History Size", 0), 42);
        EXPECT_EQ(Profile().GetProfileInt("Settings", "Shared DDL", 0), 1);
        EXPECT_EQ(Profile().GetProfileInt("Settings", "Clear Link Pop DDL", 1), 0);
    }
}

// The real window's relays: a double-click in a keyword tab's list is posted to the main
// window, which has the tab in front look the row up; "Copy to kPad" reaches the pad through
// the main window. On a tab that is not a keyword tab the lookup relay does nothing.
TEST_F(SheetPagesTest, DoubleClickAndCopyToPadGoThroughTheMainWindow) {
    auto sheet = Start();
    ASSERT_TRUE(sheet->SetActivePage(&sheet->m_lycos));
    CKeywordPage& page = sheet->m_lycos;
    CBigList* list = page.List();
    list->SetRows({"first word", "second"}, {"-", "-"});
    ProcessEvents();
    const QRect row = list->visualRect(list->Model().index(1, 1));
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, row.center());
    ASSERT_TRUE(WaitUntil([&] { return server.Requests().size() == 1; }));
    EXPECT_NE(server.Requests()[0].target.find("query=second&"), std::string::npos)
        << server.Requests()[0].target;
    gate.Open();
    ASSERT_TRUE(WaitUntil([&] { return GoText(page) == "Go!"; }));

    list->SetRows({"pad word"}, {"-"});
    list->SelectRow(0);
    sheet->OnCommand(ID_COPY_TO_KPAD);
    EXPECT_EQ(sheet->m_kpad.m_words, std::vector<std::string>{"pad word"});
    EXPECT_EQ(sheet->GetActivePage(), &page);

    ASSERT_TRUE(sheet->SetActivePage(&sheet->m_kpad));
    sheet->PostMessage(CPageMessage{WM_SHEET_LOOKUP_SELECTED, 0, 0, {}});
    ProcessEvents();
    EXPECT_EQ(server.Requests().size(), 1u);
}
