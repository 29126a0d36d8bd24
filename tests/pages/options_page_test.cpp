/*
 * Drives the options tab of a property sheet as a user would and compares its controls with the
 * stored settings. A test may first write values to the store, then opens the sheet, switches to
 * the options tab, changes controls and switches away, which is what makes the page write its
 * values. The cache box is the exception and is stored at each click. A scripted prompter collects
 * the messages, so refused input can be checked without a real message box.
 */
#include "pages/srch_cfg.h"
#include "platform/property_sheet.h"
#include "platform/settings_store.h"
#include "platform/spin_button.h"
#include "support/scripted_prompter.h"
#include "support/test_env.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

// The tests find controls by these numbers, so they must agree with the ids the page gives its
// controls.
constexpr int IDC_HISTORY_SIZE = 1012;
constexpr int IDC_HISTORY_SPIN = 1013;
constexpr int IDC_CLEAR_CACHE = 1015;
constexpr int IDC_SHARED_LIST = 1035;
constexpr int IDC_CLEAR_LINKPOP_LIST = 1046;
constexpr int IDC_GOTO_BACKUP = 1061;
constexpr int IDC_FRAME = 1063;

class COtherPage : public CPropertyPage {
public:
    COtherPage() : CPropertyPage(DlgTemplate{961, "Other", 318, 221, "MS Sans Serif", 8, {}}) {}
};

// A window with another tab in front and the options tab behind it.
class COptionsSheet : public CPropertySheet {
public:
    // The order sets the indexes the tests use: 0 is the other tab, 1 the options tab.
    COptionsSheet() : CPropertySheet("Test") {
        AddPage(&other);
        AddPage(&options);
    }
    // Members are destroyed before the base class destructor runs, so the shutdown is done here,
    // while both pages still exist.
    ~COptionsSheet() override { Shutdown(); }
    COtherPage other;
    CSrchCfg options;
};

// No test stores -999, so getting it back means that the key has not been written.
int Setting(const char* key, int nDefault = -999) {
    return Profile().GetProfileInt("Settings", key, nDefault);
}

class OptionsPageTest : public ::testing::Test {
protected:
    // Values the page is to show from the start must be in the store before this call, because
    // some are read only when the page is created.
    void Open() {
        sheet = std::make_unique<COptionsSheet>();
        sheet->show();
        ASSERT_TRUE(sheet->SetActivePage(1));
    }
    CSrchCfg& Page() { return sheet->options; }
    QLineEdit* Edit() { return Page().Item<QLineEdit>(IDC_HISTORY_SIZE); }
    QCheckBox* Box(int id) { return Page().Item<QCheckBox>(id); }
    // Gives false when the page refuses to be left, for example over text in the number field.
    bool Leave() { return sheet->SetActivePage(0); }

    CTempProgramFolder folder;
    CScriptedPrompter prompter;
    // Declared last and so destroyed first: the sheet goes while the prompter and the temporary
    // folder are still there.
    std::unique_ptr<COptionsSheet> sheet;
};

TEST_F(OptionsPageTest, FreshStoreShowsTheDefaults) {
    Open();
    EXPECT_EQ(Edit()->text().toStdString(), "20");
    EXPECT_FALSE(Box(IDC_CLEAR_CACHE)->isChecked());
    EXPECT_FALSE(Box(IDC_SHARED_LIST)->isChecked());
    EXPECT_TRUE(Box(IDC_CLEAR_LINKPOP_LIST)->isChecked());
    EXPECT_FALSE(Box(IDC_GOTO_BACKUP)->isChecked());
    // The box is hidden but still takes part: other tests tick it in code and find its value
    // stored.
    EXPECT_TRUE(Box(IDC_GOTO_BACKUP)->isHidden());
    EXPECT_TRUE(Page().Item<QGroupBox>(IDC_FRAME)->title().isEmpty());
    EXPECT_EQ(Page().GetCaption(), "Options");
    // Nothing is written before the tab is left.
    EXPECT_EQ(Setting("History Size"), -999);
}

TEST_F(OptionsPageTest, StoredValuesAreShownAndLeavingWritesAllFive) {
    Profile().WriteProfileInt("Settings", "History Size", 55);
    Profile().WriteProfileInt("Settings", "Shared DDL", 1);
    Profile().WriteProfileInt("Settings", "Clear Link Pop DDL", 0);
    Open();
    EXPECT_EQ(Edit()->text().toStdString(), "55");
    EXPECT_TRUE(Box(IDC_SHARED_LIST)->isChecked());
    EXPECT_FALSE(Box(IDC_CLEAR_LINKPOP_LIST)->isChecked());

    Edit()->setText("300");
    Box(IDC_SHARED_LIST)->setChecked(false);
    Box(IDC_CLEAR_LINKPOP_LIST)->setChecked(true);
    Box(IDC_GOTO_BACKUP)->setChecked(true);
    ASSERT_TRUE(Leave());
    EXPECT_EQ(Setting("History Size"), 300);
    // This box was not touched and had no stored value, so the 0 shows that leaving writes
    // unchanged settings too.
    EXPECT_EQ(Setting("Clear Cache at Start"), 0);
    EXPECT_EQ(Setting("Shared DDL"), 0);
    EXPECT_EQ(Setting("Clear Link Pop DDL"), 1);
    EXPECT_EQ(Setting("GoTo Backup URL"), 1);
    EXPECT_TRUE(prompter.m_messages.empty());
}

// The arrows keep to 1 through 1000, but typed numbers are not held to that: 5000 and 0 are stored
// as they are. Blanks around a number are accepted, so " 7 " is stored as 7.
TEST_F(OptionsPageTest, WholeNumbersOutsideTheArrowRangeAreStored) {
    Open();
    for (const char* text : {"5000", "0", " 7 "}) {
        // Needed from the second round on, since the round before ended on the other tab.
        ASSERT_TRUE(sheet->SetActivePage(1));
        Edit()->setText(text);
        ASSERT_TRUE(Leave()) << text;
        EXPECT_EQ(Setting("History Size"), std::stoi(text)) << text;
    }
}

TEST_F(OptionsPageTest, TextInTheNumberFieldKeepsThePageInFront) {
    Open();
    Box(IDC_SHARED_LIST)->setChecked(true);
    Edit()->setText("twenty");
    EXPECT_FALSE(Leave());
    EXPECT_EQ(sheet->GetActiveIndex(), 1);
    ASSERT_EQ(prompter.m_messages, std::vector<std::string>{"Please enter an integer."});
    // What was taken before the bad field is written; the rest keeps its last values.
    EXPECT_EQ(Setting("History Size"), 20);
    // The box is ticked, yet 0 is stored: it is taken after the number field, where the transfer
    // stopped. Once the number is corrected below, leaving stores the 1.
    EXPECT_EQ(Setting("Shared DDL"), 0);

    Edit()->setText("42");
    EXPECT_TRUE(Leave());
    EXPECT_EQ(Setting("History Size"), 42);
    EXPECT_EQ(Setting("Shared DDL"), 1);
}

TEST_F(OptionsPageTest, CacheBoxIsWrittenAtEachClick) {
    Open();
    QTest::mouseClick(Box(IDC_CLEAR_CACHE), Qt::LeftButton);
    EXPECT_EQ(Setting("Clear Cache at Start"), 1);
    QTest::mouseClick(Box(IDC_CLEAR_CACHE), Qt::LeftButton);
    EXPECT_EQ(Setting("Clear Cache at Start"), 0);
    // Even while the number field holds text, the box's own value goes out.
    Edit()->setText("abc");
    QTest::mouseClick(Box(IDC_CLEAR_CACHE), Qt::LeftButton);
    EXPECT_EQ(Setting("Clear Cache at Start"), 1);
    // Only the last click met bad text, so there is one message. The click does not store the
    // number field, whose key is still absent.
    EXPECT_EQ(prompter.m_messages.size(), 1u);
    EXPECT_EQ(Setting("History Size"), -999);
}

// For the two boxes read here as 5 and -1, only the shown state counts: they appear unticked, and
// leaving replaces the odd values with 0. The cache box shows 2 as ticked and stores 1.
TEST_F(OptionsPageTest, OddStoredCheckValues) {
    Profile().WriteProfileInt("Settings", "Shared DDL", 5);
    Profile().WriteProfileInt("Settings", "Clear Link Pop DDL", -1);
    Profile().WriteProfileInt("Settings", "Clear Cache at Start", 2);
    Open();
    EXPECT_EQ(Box(IDC_SHARED_LIST)->checkState(), Qt::Unchecked);
    EXPECT_EQ(Box(IDC_CLEAR_LINKPOP_LIST)->checkState(), Qt::Unchecked);
    // A stored 2 is on: an ordinary checked box, and clicks only ever give 0 or 1.
    EXPECT_EQ(Box(IDC_CLEAR_CACHE)->checkState(), Qt::Checked);
    for (int id : {IDC_CLEAR_CACHE, IDC_SHARED_LIST, IDC_CLEAR_LINKPOP_LIST, IDC_GOTO_BACKUP})
        EXPECT_FALSE(Box(id)->isTristate()) << id;
    ASSERT_TRUE(Leave());
    EXPECT_EQ(Setting("Shared DDL"), 0);
    EXPECT_EQ(Setting("Clear Link Pop DDL"), 0);
    EXPECT_EQ(Setting("Clear Cache at Start"), 1);

    ASSERT_TRUE(sheet->SetActivePage(1));
    // The box starts ticked, so the clicks give off, on, off, on. A three-state box would pass
    // through a partial state and break this sequence.
    const int expected[] = {0, 1, 0, 1};
    for (int want : expected) {
        QTest::mouseClick(Box(IDC_CLEAR_CACHE), Qt::LeftButton);
        EXPECT_EQ(Box(IDC_CLEAR_CACHE)->checkState(), want ? Qt::Checked : Qt::Unchecked);
        EXPECT_EQ(Setting("Clear Cache at Start"), want);
    }
}

TEST_F(OptionsPageTest, BackupOptionIsReadAgainAtEveryActivation) {
    Open();
    ASSERT_TRUE(Leave());
    EXPECT_EQ(Setting("GoTo Backup URL"), 0);
    // Changes the store behind the page's back while the other tab is in front, so only a fresh
    // read on activation can show it.
    Profile().WriteProfileInt("Settings", "GoTo Backup URL", 1);
    Profile().WriteProfileInt("Settings", "Shared DDL", 1); // read only at creation
    ASSERT_TRUE(sheet->SetActivePage(1));
    EXPECT_TRUE(Box(IDC_GOTO_BACKUP)->isChecked());
    EXPECT_FALSE(Box(IDC_SHARED_LIST)->isChecked());
    // Reset by a new start while the page still shows it on: the next activation shows off.
    ASSERT_TRUE(Leave());
    // Must come after leaving, which has just stored the ticked box as 1.
    Profile().WriteProfileInt("Settings", "GoTo Backup URL", 0);
    ASSERT_TRUE(sheet->SetActivePage(1));
    EXPECT_FALSE(Box(IDC_GOTO_BACKUP)->isChecked());
}

TEST_F(OptionsPageTest, ArrowsKeepToTheRange) {
    Open();
    auto* spin = Page().Item<CSpinButtonCtrl>(IDC_HISTORY_SPIN);
    ASSERT_NE(spin, nullptr);
    EXPECT_EQ(spin->GetBuddy(), Edit());
    EXPECT_LE(Edit()->geometry().right(), spin->geometry().left());
    Edit()->setText("999");
    spin->Step(+1);
    EXPECT_EQ(Edit()->text().toStdString(), "1000");
    spin->Step(+1);
    EXPECT_EQ(Edit()->text().toStdString(), "1000");
    // A typed value above the range is pulled to the top by a step up, giving 1000 and not 5001.
    Edit()->setText("5000");
    spin->Step(+1);
    EXPECT_EQ(Edit()->text().toStdString(), "1000");
    Edit()->setText("2");
    // The key goes to the edit field, not to the arrows, and must still step the number: 2 becomes
    // 1, and a second press stays at 1.
    QTest::keyClick(Edit(), Qt::Key_Down);
    EXPECT_EQ(Edit()->text().toStdString(), "1");
    QTest::keyClick(Edit(), Qt::Key_Down);
    EXPECT_EQ(Edit()->text().toStdString(), "1");
    QTest::mouseClick(spin->findChild<QWidget*>("up"), Qt::LeftButton);
    EXPECT_EQ(Edit()->text().toStdString(), "2");
}

} // namespace
