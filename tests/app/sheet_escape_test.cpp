#include "app/sheet.h"
#include "net/messages.h"
#include "platform/property_sheet.h"
#include "platform/settings_store.h"
#include "resources/strings.h"
#include "support/fixture_server.h"
#include "support/gate.h"
#include "support/scripted_prompter.h"
#include "support/test_env.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A tab whose work is a flag: busy until StopWork.
class CWorkPage : public CPropertyPage {
public:
    explicit CWorkPage(const char* caption)
        : CPropertyPage(DlgTemplate{970,
                                    caption,
                                    200,
                                    100,
                                    "MS Sans Serif",
                                    8,
                                    {{1014, DlgKind::Edit, "", 10, 10, 100, 12, 0}}}) {}
    bool IsBusy() const override { return m_bBusy; }
    void StopWork() override {
        ++m_nStops;
        m_bBusy = false;
    }
    bool m_bBusy = false;
    int m_nStops = 0;
};

struct CWorkSheet : CPropertySheet {
    CWorkSheet() : CPropertySheet("Work") {
        AddPage(&m_front);
        AddPage(&m_other);
        AddPage(&m_unseen);
        connect(this, &QDialog::finished, [this] { m_bFinished = true; });
    }
    ~CWorkSheet() override { Shutdown(); }
    CWorkPage m_front{"Front"};
    CWorkPage m_other{"Other"};
    CWorkPage m_unseen{"Unseen"}; // never shown, so never built
    bool m_bFinished = false;
};

struct SheetEscape : ::testing::Test {
    CTempProgramFolder folder;
    CScriptedPrompter prompter;
    CWorkSheet sheet;

    void SetUp() override {
        sheet.show();
        ProcessEvents();
        ASSERT_TRUE(sheet.SetActivePage(&sheet.m_other)); // built once, like a tab visited
        ASSERT_TRUE(sheet.SetActivePage(&sheet.m_front));
        ProcessEvents();
    }
    // Escape where the user types: in the front page's field.
    void PressEscape() {
        QTest::keyClick(sheet.m_front.GetDlgItem(1014), Qt::Key_Escape);
        ProcessEvents();
    }
};

} // namespace

TEST_F(SheetEscape, StopsTheWorkInFrontAndNothingElse) {
    sheet.m_front.m_bBusy = true;
    sheet.m_other.m_bBusy = true;
    PressEscape();
    EXPECT_EQ(sheet.m_front.m_nStops, 1);
    EXPECT_EQ(sheet.m_other.m_nStops, 0) << "the other tab's work goes on";
    EXPECT_TRUE(sheet.m_other.IsBusy());
    EXPECT_FALSE(sheet.m_bFinished);
    EXPECT_TRUE(sheet.isVisible());
}

TEST_F(SheetEscape, WithTheFrontIdleStopsTheWorkOfOtherTabs) {
    sheet.m_other.m_bBusy = true;
    sheet.m_unseen.m_bBusy = true; // a page never built has nothing going
    PressEscape();
    EXPECT_EQ(sheet.m_front.m_nStops, 0);
    EXPECT_EQ(sheet.m_other.m_nStops, 1);
    EXPECT_EQ(sheet.m_unseen.m_nStops, 0);
    EXPECT_FALSE(sheet.m_bFinished);
    EXPECT_EQ(sheet.GetActivePage(), &sheet.m_front);
}

TEST_F(SheetEscape, AnIdleWindowEndsAsBefore) {
    sheet.m_front.m_bBusy = true;
    PressEscape(); // stops the work
    ASSERT_FALSE(sheet.m_bFinished);
    PressEscape(); // now ends the run
    ASSERT_TRUE(WaitUntil([&] { return sheet.m_bFinished; }));
    EXPECT_FALSE(sheet.isVisible());
}

TEST_F(SheetEscape, TheCloseBoxEndsTheRunEvenWhileBusy) {
    sheet.m_front.m_bBusy = true;
    sheet.close();
    ASSERT_TRUE(WaitUntil([&] { return sheet.m_bFinished; }));
    EXPECT_EQ(sheet.m_front.m_nStops, 0);
}

// The real window: a keyword lookup that runs is stopped by Escape as by its Abort! button.
TEST(RealSheetEscape, StopsARunningKeywordLookup) {
    CTempProgramFolder folder;
    CScriptedPrompter prompter;
    CGate gate; // outlives the server's handlers
    CFixtureServer server;
    // The reply waits at the gate: the lookup stays under way until it is stopped.
    server.On("/d/searchinventory/suggestion/",
              [&](const httplib::Request&, httplib::Response& res) {
                  gate.Wait();
                  res.set_content("", "text/html");
              });
    folder.WriteFile("endpoints.ini",
                     "[keywords]\noverture_inventory = " + server.HostPort() + "\n");
    Profile().WriteProfileInt("Settings", "First Time", 0);
    {
        CSheet sheet;
        bool finished = false;
        QObject::connect(&sheet, &QDialog::finished, [&] { finished = true; });
        sheet.show();
        ProcessEvents();
        CKeywordPage& page = sheet.m_overture;
        ASSERT_EQ(sheet.GetActivePage(), &page);
        page.SeedBox()->setEditText("cheap flights");
        QTest::mouseClick(page.GoButton(), Qt::LeftButton);
        ASSERT_TRUE(page.IsBusy());
        ASSERT_EQ(page.GoButton()->text(), "Abort!");
        QTest::keyClick(page.SeedBox(), Qt::Key_Escape);
        ProcessEvents();
        EXPECT_FALSE(page.IsBusy());
        EXPECT_EQ(page.GoButton()->text(), "Go!");
        EXPECT_EQ(page.GetDlgItemText(1010), "aborted");
        EXPECT_FALSE(finished);
        EXPECT_TRUE(sheet.isVisible());
        gate.Open();
    }
    WaitForNoWorkers();
}

// The first "tool seems to be down" of a run says where today's services are, in a box whose
// first paragraph is the tab's own text; the status line keeps only that text.
TEST(ToolDownNote, SaidOncePerRun) {
    CTempProgramFolder folder;
    CScriptedPrompter prompter;
    Profile().WriteProfileInt("Settings", "First Time", 0);
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        CSheet sheet;
        sheet.show();
        ProcessEvents();
        prompter.m_messages.clear();
        for (CKeywordPage* page : {&sheet.m_overture, &sheet.m_lycos, &sheet.m_overture}) {
            ASSERT_TRUE(sheet.SetActivePage(page));
            page->SendMessage(CPageMessage{WM_KEYWORD_TOOL_DOWN, 0, 0, {}});
            ProcessEvents();
            EXPECT_EQ(page->GetDlgItemText(1010), page->ToolDownText());
        }
        ASSERT_EQ(prompter.m_messages.size(), 1u);
        EXPECT_EQ(prompter.m_messages[0],
                  sheet.m_overture.ToolDownText() + "\n\n" + std::string(kLiveTabNote));
        EXPECT_EQ(prompter.m_messages[0].rfind(
                      "The Overture tool seems to be down! Please try after some time.\n\n", 0),
                  0u);
        EXPECT_NE(prompter.m_messages[0].find("Live tab"), std::string::npos);
    }
}
