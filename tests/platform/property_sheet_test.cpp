/*
 * Drives a three-page property sheet through its public calls, real key presses and mouse clicks,
 * and checks which page is in front and what reached it. The pages share one template and count
 * their own initialisations, activations and commands, so a test can tell which page was called
 * and how often. Leaving a page goes through OnKillActive, which may refuse; only then is the next
 * page created, if need be, and activated. The fixture shows the sheet and processes events first,
 * so each test starts with the first page in front.
 */
#include "platform/dialog_template.h"
#include "platform/property_page.h"
#include "platform/property_sheet.h"
#include "support/scripted_prompter.h"
#include "support/test_env.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The pages all use the same control ids, so a control has to be looked up on its page and not on
// the sheet.
DlgTemplate MakeTemplate(const std::string& caption) {
    return DlgTemplate{900,
                       caption,
                       200,
                       100,
                       "MS Sans Serif",
                       8,
                       {{1001, DlgKind::Button, "Go!", 10, 10, 50, 14},
                        {1002, DlgKind::Edit, "", 10, 30, 80, 12},
                        {1003, DlgKind::CheckBox, "Box", 10, 50, 80, 10},
                        {1004, DlgKind::Static, "Tips && Tricks", 10, 70, 80, 10, SS_RIGHT}}};
}

class CTestPage : public CPropertyPage {
public:
    explicit CTestPage(const std::string& caption) : CPropertyPage(MakeTemplate(caption)) {
        MapCommand(1001, [this] { ++m_nGo; });
        // No control in the template has this id; it stands for a command that arrives through the
        // sheet.
        MapCommand(40001, [this] { ++m_nMenu; });
    }
    bool OnInitDialog() override {
        ++m_nInit;
        return CPropertyPage::OnInitDialog();
    }
    bool OnSetActive() override {
        ++m_nActivations;
        return true;
    }
    // When leaving is barred the base is not asked at all. Otherwise the base decides, and it
    // refuses when a field does not parse.
    bool OnKillActive() override { return m_bAllowLeave && CPropertyPage::OnKillActive(); }
    // Serves both directions: UpdateData(false) fills the controls from the members,
    // UpdateData(true) reads them back.
    void DoDataExchange(CDataExchange& dx) override {
        DDX_Text(dx, 1002, m_nNumber);
        DDX_Check(dx, 1003, m_nCheck);
    }
    int m_nInit = 0, m_nActivations = 0, m_nGo = 0, m_nMenu = 0;
    int m_nNumber = 5, m_nCheck = 1;
    bool m_bAllowLeave = true;
};

class CTestSheet : public CPropertySheet {
public:
    CTestSheet() : CPropertySheet("Test") {
        AddPage(&a);
        AddPage(&b);
        AddPage(&c);
    }
    // The pages are members and so are destroyed before the CPropertySheet base; Shutdown has to
    // run while they still exist.
    ~CTestSheet() override { Shutdown(); }
    // Counts without calling the base, so the tests see each Enter that gets here.
    void OnOK() override { ++m_nOk; }
    CTestPage a{"A"}, b{"B"}, c{"C"};
    int m_nOk = 0;
};

// The sheet is declared last, so it is built after the folder and the prompter and destroyed
// before them; both are in place for its whole life.
struct SheetFixture : ::testing::Test {
    CTempProgramFolder folder;
    CScriptedPrompter prompter;
    std::unique_ptr<CTestSheet> sheet = std::make_unique<CTestSheet>();
    void SetUp() override {
        sheet->show();
        ProcessEvents();
    }
};

} // namespace

TEST_F(SheetFixture, PagesAreCreatedWhenFirstShownOnly) {
    EXPECT_TRUE(sheet->a.IsCreated());
    EXPECT_FALSE(sheet->b.IsCreated());
    EXPECT_EQ(sheet->a.m_nInit, 1);
    EXPECT_EQ(sheet->a.m_nActivations, 1);
    ASSERT_TRUE(sheet->SetActivePage(1));
    EXPECT_TRUE(sheet->b.IsCreated());
    EXPECT_FALSE(sheet->c.IsCreated());
    sheet->SetActivePage(0);
    sheet->SetActivePage(1);
    EXPECT_EQ(sheet->b.m_nInit, 1);
    // One activation for the first visit and one for the return, while the page was initialised
    // once only.
    EXPECT_EQ(sheet->b.m_nActivations, 2);
}

TEST_F(SheetFixture, ControlsCarryTheirIdsAndDialogUnitPlaces) {
    QWidget* go = sheet->a.GetDlgItem(1001);
    ASSERT_NE(go, nullptr);
    EXPECT_EQ(go->objectName(), "1001");
    EXPECT_EQ(sheet->a.GetDlgItemText(1001), "Go!");
    EXPECT_EQ(sheet->a.GetDlgItemText(1004), "Tips & Tricks");
    // Pixel sizes depend on the page's font, so the expected values are worked out from it and not
    // written as fixed numbers.
    const DlgBaseUnits bu = BaseUnitsFor(sheet->a.font());
    EXPECT_EQ(go->x(), DluToPixelsX(bu, 10));
    EXPECT_EQ(go->width(), DluToPixelsX(bu, 50));
    EXPECT_EQ(go->height(), DluToPixelsY(bu, 14));
    EXPECT_EQ(sheet->a.GetDlgItem(1003)->y(), DluToPixelsY(bu, 50));
}

TEST_F(SheetFixture, ButtonClicksAndUnhandledCommandsReachThePageInFront) {
    QTest::mouseClick(sheet->a.Item<QPushButton>(1001), Qt::LeftButton);
    EXPECT_EQ(sheet->a.m_nGo, 1);
    EXPECT_TRUE(sheet->OnCommand(40001));
    EXPECT_EQ(sheet->a.m_nMenu, 1);
    sheet->SetActivePage(2);
    sheet->PostCommand(40001);
    // A posted command waits in the event queue, unlike OnCommand, which gives its answer at once.
    ProcessEvents();
    EXPECT_EQ(sheet->c.m_nMenu, 1);
    EXPECT_EQ(sheet->a.m_nMenu, 1);
    // No page maps this id, so the sheet reports it as not handled.
    EXPECT_FALSE(sheet->OnCommand(49999));
}

TEST_F(SheetFixture, KillActiveCanKeepThePageInFront) {
    sheet->a.m_bAllowLeave = false;
    EXPECT_FALSE(sheet->SetActivePage(1));
    EXPECT_EQ(sheet->GetActiveIndex(), 0);
    EXPECT_EQ(sheet->GetTabControl()->currentIndex(), 0);
    // A click on the tab strip goes through the same refusal.
    sheet->GetTabControl()->setCurrentIndex(2);
    EXPECT_EQ(sheet->GetActiveIndex(), 0);
    // A tab bar has already moved to the new tab when it signals the change, so the sheet must set
    // it back from 2 to 0.
    EXPECT_EQ(sheet->GetTabControl()->currentIndex(), 0);
    // The refusal comes before the target page is built.
    EXPECT_FALSE(sheet->c.IsCreated());
    sheet->a.m_bAllowLeave = true;
    sheet->GetTabControl()->setCurrentIndex(2);
    EXPECT_EQ(sheet->GetActiveIndex(), 2);
    EXPECT_TRUE(sheet->c.IsCreated());
}

TEST_F(SheetFixture, AnIntegerFieldRefusesTextAndKeepsThePage) {
    // The digits before the letter must not be taken as 12: the whole text is refused and the
    // member keeps its 5.
    sheet->a.Item<QLineEdit>(1002)->setText("12x");
    EXPECT_FALSE(sheet->SetActivePage(1));
    ASSERT_EQ(prompter.m_messages.size(), 1u);
    EXPECT_EQ(prompter.m_messages[0], "Please enter an integer.");
    EXPECT_EQ(sheet->a.m_nNumber, 5);
    // Blanks around the number and a minus sign are accepted.
    sheet->a.Item<QLineEdit>(1002)->setText(" -42 ");
    EXPECT_TRUE(sheet->SetActivePage(1));
    EXPECT_EQ(sheet->a.m_nNumber, -42);
}

TEST_F(SheetFixture, DataExchangeFillsControlsFromMembers) {
    EXPECT_EQ(sheet->a.GetDlgItemText(1002), "5");
    sheet->a.m_nNumber = 77;
    sheet->a.m_nCheck = 0;
    sheet->a.UpdateData(false);
    EXPECT_EQ(sheet->a.GetDlgItemText(1002), "77");
    // Reads the box back. Had the fill left it ticked, the member would turn from 0 to 1 here.
    sheet->a.UpdateData(true);
    EXPECT_EQ(sheet->a.m_nCheck, 0);
}

struct KeyCase {
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    int expectedIndex;
};

class SheetKeys : public SheetFixture, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(SheetKeys, SwitchTabsFromAnyControl) {
    // Starts on the middle page, so that a step forward (2), a step back (0) and no step (1) all
    // give different results without wrapping.
    sheet->SetActivePage(1);
    QWidget* edit = sheet->b.GetDlgItem(1002);
    QTest::keyClick(edit, GetParam().key, GetParam().mods);
    EXPECT_EQ(sheet->GetActiveIndex(), GetParam().expectedIndex);
}

// Qt reports Shift+Tab as Key_Backtab, hence the separate key for going back. Plain Tab must leave
// the page where it is.
INSTANTIATE_TEST_SUITE_P(Keys, SheetKeys,
                         ::testing::Values(KeyCase{Qt::Key_Tab, Qt::ControlModifier, 2},
                                           KeyCase{Qt::Key_Backtab,
                                                   Qt::ControlModifier | Qt::ShiftModifier, 0},
                                           KeyCase{Qt::Key_PageDown, Qt::ControlModifier, 2},
                                           KeyCase{Qt::Key_PageUp, Qt::ControlModifier, 0},
                                           KeyCase{Qt::Key_Tab, Qt::NoModifier, 1}));

TEST_F(SheetFixture, CtrlTabWrapsAround) {
    // Index 2 is the last page, so the next one is 0.
    sheet->SetActivePage(2);
    QTest::keyClick(sheet->c.GetDlgItem(1002), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(sheet->GetActiveIndex(), 0);
}

TEST_F(SheetFixture, EnterGoesToOnOkAndNeverClosesTheWindow) {
    QTest::keyClick(sheet->a.GetDlgItem(1002), Qt::Key_Return);
    // The keypad's Enter is a key of its own in Qt, and here it is pressed on a button, which must
    // not keep it from OnOK.
    QTest::keyClick(sheet->a.GetDlgItem(1001), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(sheet->m_nOk, 2);
    EXPECT_TRUE(sheet->isVisible());
    // An accepted dialog would give 1.
    EXPECT_EQ(sheet->result(), 0);
}

TEST_F(SheetFixture, EscapeEndsTheRunAndClosesEveryPageLink) {
    // The test holds its own reference, so the link can still be asked after the window has ended.
    auto link = sheet->a.GetLink();
    ASSERT_TRUE(link && link->IsAlive());
    bool finished = false;
    QObject::connect(sheet.get(), &QDialog::finished, [&] { finished = true; });
    QTest::keyClick(sheet->a.GetDlgItem(1002), Qt::Key_Escape);
    EXPECT_TRUE(finished);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_FALSE(link->IsAlive());
}

TEST_F(SheetFixture, EndingWhileAPromptIsOpenClosesThePromptFirst) {
    QDialog prompt;
    // Shown and not executed: the prompt becomes the active modal window, yet the test keeps
    // control and can send the cancel itself.
    prompt.setWindowModality(Qt::ApplicationModal);
    prompt.show();
    ASSERT_EQ(QApplication::activeModalWidget(), &prompt);
    bool finished = false;
    QObject::connect(sheet.get(), &QDialog::finished, [&] { finished = true; });
    sheet->OnCommand(IDCANCEL);
    // The prompt goes at once; the window ends only after it, from the event loop.
    EXPECT_FALSE(prompt.isVisible());
    EXPECT_EQ(prompt.result(), QDialog::Rejected);
    EXPECT_FALSE(finished);
    ASSERT_TRUE(WaitUntil([&] { return finished; }));
    EXPECT_FALSE(sheet->isVisible());
}

// As in a property sheet, the page shown has the keyboard in its first field (the edit here,
// after a button), with its text selected: at start, after Ctrl+Tab or Ctrl+PgDn, and after a
// click on a tab.
TEST_F(SheetFixture, ThePageShownHasTheKeyboardInItsFirstFieldWithItsTextSelected) {
    auto fieldOf = [](CTestPage& page) { return qobject_cast<QLineEdit*>(page.GetDlgItem(1002)); };
    auto expectFocusIn = [&](CTestPage& page) {
        QLineEdit* edit = fieldOf(page);
        ASSERT_NE(edit, nullptr);
        // Asks the sheet and not the application, so the answer does not depend on the window
        // being active on the desktop.
        EXPECT_EQ(sheet->focusWidget(), edit) << page.GetCaption();
        // The 5 is the initial m_nNumber, which the data exchange put in the field.
        EXPECT_EQ(edit->selectedText(), "5") << page.GetCaption();
    };
    expectFocusIn(sheet->a);
    QTest::keyClick(fieldOf(sheet->a), Qt::Key_Tab, Qt::ControlModifier);
    ASSERT_EQ(sheet->GetActiveIndex(), 1);
    expectFocusIn(sheet->b);
    QTest::keyClick(fieldOf(sheet->b), Qt::Key_PageDown, Qt::ControlModifier);
    ASSERT_EQ(sheet->GetActiveIndex(), 2);
    expectFocusIn(sheet->c);
    // Clears the selection left from the start, so that the last check proves the return to this
    // page selected the text again.
    fieldOf(sheet->a)->deselect();
    QTabBar* tabs = sheet->GetTabControl();
    // A real click, since the mouse could leave the focus on the tab strip, which setCurrentIndex
    // would not show.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
    ASSERT_EQ(sheet->GetActiveIndex(), 0);
    expectFocusIn(sheet->a);
}
