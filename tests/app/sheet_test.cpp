/*
 * Checks the main window from start-up to exit, along with the staged layout of the help text, the
 * tray object and a failed start. The fixture's Start() creates and shows a CSheet and then runs
 * the event loop, so tests using it begin with the queued start-up work handled. The two tests of
 * the help layout build the window themselves because they must look before that loop has run. How
 * a window starts depends on values stored through Profile(), so tests that need a certain start
 * write them first.
 */
#include "app/keyword_tool_app.h"
#include "app/sheet.h"
#include "net/messages.h"
#include "platform/settings_store.h"
#include "resources/help_text.h"
#include "resources/strings.h"
#include "support/scripted_prompter.h"
#include "support/test_env.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTabBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <gtest/gtest.h>

namespace {

std::vector<std::string> TabTexts(const CSheet& sheet) {
    std::vector<std::string> out;
    for (int i = 0; i < sheet.GetPageCount(); ++i)
        out.push_back(sheet.GetTabText(i));
    return out;
}

struct SheetTest : ::testing::Test {
    // Members of the fixture outlive the locals of a test body, so a sheet held there is destroyed
    // while the folder and the prompter still exist.
    CTempProgramFolder folder;
    CScriptedPrompter prompter;

    std::unique_ptr<CSheet> Start() {
        auto sheet = std::make_unique<CSheet>();
        sheet->show();
        ProcessEvents();
        return sheet;
    }
};

} // namespace

// The first window leaves "First Time" at 0. The second start then puts Help! between Options and
// More and opens on Overture; other tests store that 0 themselves to get this order at once.
TEST_F(SheetTest, FirstRunPutsHelpFirstAndLaterRunsBeforeMoreWithTheNewTabsLast) {
    {
        auto sheet = Start();
        EXPECT_EQ(TabTexts(*sheet), (std::vector<std::string>{
                                        "Help!", "Overture", "Ov.UK", "Lycos", "Teoma", "Link Pop",
                                        "Site Pop", "kPad", "Options", "More", "Live", "Ranks"}));
        EXPECT_EQ(sheet->GetActivePage(), &sheet->m_help);
        EXPECT_EQ(sheet->GetTitle(), "Lexoria");
    }
    // The default of 1 makes the check fail if the value was never stored.
    EXPECT_EQ(Profile().GetProfileInt("Settings", "First Time", 1), 0);
    auto sheet = Start();
    EXPECT_EQ(TabTexts(*sheet), (std::vector<std::string>{"Overture", "Ov.UK", "Lycos", "Teoma",
                                                          "Link Pop", "Site Pop", "kPad", "Options",
                                                          "Help!", "More", "Live", "Ranks"}));
    EXPECT_EQ(sheet->GetActivePage(), &sheet->m_overture);
    EXPECT_EQ(sheet->GetPage(1), &sheet->m_overtureUk);
    EXPECT_EQ(sheet->m_overtureUk.SourceName(), "Overture UK");
    EXPECT_EQ(sheet->m_lycos.SourceName(), "Lycos");
}

// The icon and the tray come once the window has been painted, still at start-up.
TEST_F(SheetTest, TheWindowHasItsIconOnceShown) {
    auto sheet = Start();
    ASSERT_TRUE(WaitUntil([&] { return !sheet->windowIcon().isNull(); }));
    EXPECT_FALSE(sheet->windowIcon().availableSizes().isEmpty());
}

TEST_F(SheetTest, BackupUrlIsOffAfterEveryStart) {
    // Stored as 1 beforehand, so the 0 read below can only come from the start itself.
    Profile().WriteProfileInt("Settings", "GoTo Backup URL", 1);
    auto sheet = Start();
    EXPECT_EQ(Profile().GetProfileInt("Settings", "GoTo Backup URL", 1), 0);
}

TEST_F(SheetTest, OnlyQuitAndTrayButtonsAtTheRightEnd) {
    auto sheet = Start();
    // Only direct children are counted, which leaves out the buttons that belong to the pages.
    const auto buttons = sheet->findChildren<QPushButton*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_EQ(buttons.size(), 2);
    // The buttons carry their command id in decimal as object name, which is how they are found
    // here.
    auto* quit = sheet->findChild<QPushButton*>(QString::number(ID_EXIT));
    auto* tray = sheet->findChild<QPushButton*>(QString::number(ID_MINIMIZE_TO_TRAY));
    ASSERT_TRUE(quit && tray);
    EXPECT_EQ(quit->text(), "&Quit");
    EXPECT_EQ(tray->text(), "&Tray");
    EXPECT_LT(quit->x(), tray->x());
    // The right edge of the last button must lie in the last quarter of the window: beyond 600 for
    // a width of 800.
    EXPECT_GT(tray->x() + tray->width(), sheet->width() * 3 / 4);
}

TEST_F(SheetTest, QuitEndsTheRun) {
    auto sheet = Start();
    bool finished = false;
    // Hiding a QDialog does not emit finished, so this flag tells a dialog that ended from one
    // that merely disappeared.
    QObject::connect(sheet.get(), &QDialog::finished, [&] { finished = true; });
    QTest::mouseClick(sheet->findChild<QPushButton*>(QString::number(ID_EXIT)), Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return finished; }));
    EXPECT_FALSE(sheet->isVisible());
}

TEST_F(SheetTest, WithoutATrayTheWindowStaysReachable) {
    // The expectations below hold only where no tray exists, so the test stops here on a platform
    // that has one.
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable()) << "offscreen has no tray";
    Profile().WriteProfileInt("Settings", "Minimize", 1);
    auto sheet = Start();
    ProcessEvents();
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_FALSE(sheet->Tray().IsEnabled());
    // "&Tray" then minimises instead of hiding the window where nothing could bring it back.
    sheet->OnCommand(ID_MINIMIZE_TO_TRAY);
    ProcessEvents();
    // A minimised window still counts as visible to Qt and a hidden one does not, so both this
    // check and the next are needed to tell the two outcomes apart.
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(sheet->isMinimized());
    sheet->OnCommand(ID_SHOW);
    EXPECT_FALSE(sheet->isMinimized());
}

namespace {
// Counts the queued calls (posted commands among them) that reach one object.
struct CQueuedCalls : QObject {
    // Qt drops an event filter when the filter object is destroyed, so a watch made inside a loop
    // ends with its round and needs no removal.
    explicit CQueuedCalls(QObject* target) { target->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override {
        // Queued signals and queued invocations arrive as MetaCall events, so key presses and
        // paints are not counted.
        if (e->type() == QEvent::MetaCall)
            ++n;
        // False lets the event go on to its target: the watch counts a command without swallowing
        // it.
        return false;
    }
    int n = 0;
};
} // namespace

TEST_F(SheetTest, EnterOnPagesWithoutLookupKeepsTheWindowOpen) {
    Profile().WriteProfileInt("Settings", "First Time", 0);
    auto sheet = Start();
    for (CPropertyPage* page : std::vector<CPropertyPage*>{&sheet->m_kpad, &sheet->m_options,
                                                           &sheet->m_help, &sheet->m_about}) {
        ASSERT_TRUE(sheet->SetActivePage(page));
        ProcessEvents();
        // The watch starts after the event loop has run, so calls queued by showing the page are
        // not blamed on the Enter key.
        CQueuedCalls posted(page);
        QTest::keyClick(page, Qt::Key_Return);
        ProcessEvents();
        EXPECT_TRUE(sheet->isVisible());
        EXPECT_EQ(sheet->GetActivePage(), page);
        EXPECT_EQ(posted.n, 0) << "Go posted to " << page->GetCaption();
    }
    // The same watch sees the Go that Enter posts to a lookup tab.
    ASSERT_TRUE(sheet->SetActivePage(&sheet->m_linkPop));
    ProcessEvents();
    CQueuedCalls posted(&sheet->m_linkPop);
    QTest::keyClick(&sheet->m_linkPop, Qt::Key_Return);
    ProcessEvents();
    // Without this counterpart the zeros above could also come from a watch that sees nothing. The
    // check is for at least one because other queued calls to the page count too.
    EXPECT_GE(posted.n, 1);
}

TEST_F(SheetTest, HelpCommandShowsTheHelpTab) {
    // Overture is then in front at the start, so Help can only become active through the command.
    Profile().WriteProfileInt("Settings", "First Time", 0);
    auto sheet = Start();
    sheet->OnCommand(ID_HELP_FILE);
    EXPECT_EQ(sheet->GetActivePage(), &sheet->m_help);
}

TEST(StartUp, NetworkFailureShowsTheMessageAndBuildsNoWindow) {
    CTempProgramFolder folder;
    CScriptedPrompter prompter;
    // The function passed in reports failure, and InitInstance must then return non-zero before a
    // main window exists.
    CKeywordToolApp app([] { return false; });
    EXPECT_NE(app.InitInstance(*qApp), 0);
    ASSERT_EQ(prompter.m_messages.size(), 1u);
    EXPECT_EQ(prompter.m_messages[0], "Windows sockets initialization failed.");
    EXPECT_EQ(app.MainWindow(), nullptr);
}

TEST(SystemTray, MenuHasTheTrayItemsWithShowAsTheBoldDefault) {
    QWidget owner;
    std::vector<int> commands;
    CSystemTray tray;
    // The result is not checked because the menu has to be built even where no tray is available.
    tray.Create(
        &owner, [&](int id) { commands.push_back(id); }, "Lexoria", QIcon(), IDR_TRAY);
    // Item 0 is "&Show...", which makes ID_SHOW the command of a double-click.
    tray.SetMenuDefaultItem(0, true);
    QMenu* menu = tray.Menu();
    ASSERT_NE(menu, nullptr);
    std::vector<std::pair<int, std::string>> items;
    // A separator is recorded as 0 with an empty text, so one comparison covers order, ids, texts
    // and the place of the separator.
    for (QAction* a : menu->actions())
        items.emplace_back(a->isSeparator() ? 0 : a->data().toInt(), a->text().toStdString());
    EXPECT_EQ(items,
              (std::vector<std::pair<int, std::string>>{{ID_SHOW, "&Show..."},
                                                        {ID_MINIMIZE_TO_TRAY, "Minimize to &tray"},
                                                        {ID_HELP_FILE, "&Help"},
                                                        {0, ""},
                                                        {ID_EXIT, "&Exit"}}));
    EXPECT_TRUE(menu->actions()[0]->font().bold());
    EXPECT_FALSE(menu->actions()[4]->font().bold());
    // A double-click gives the default command; a menu choice its own.
    tray.OnDoubleClick();
    menu->actions()[4]->trigger();
    EXPECT_EQ(commands, (std::vector<int>{ID_SHOW, ID_EXIT}));
}

TEST(SystemTray, WithoutATrayEveryOperationDoesNothing) {
    QWidget owner;
    CSystemTray tray;
    EXPECT_FALSE(tray.Create(
        &owner, [](int) {}, "Lexoria", QIcon(), IDR_TRAY));
    tray.ShowIcon();
    EXPECT_FALSE(tray.IsIconVisible());
    tray.HideIcon();
    // Still false right after HideIcon(): without a tray an icon is neither visible nor hidden, so
    // one answer cannot be derived from the other.
    EXPECT_FALSE(tray.IsHidden());
}

TEST_F(SheetTest, HelpTabShowsReadOnlyTextWithItsSections) {
    // No "First Time" value is written here: on a first run Help is the tab in front, so its
    // controls already exist.
    auto sheet = Start();
    ASSERT_TRUE(sheet->m_help.IsCreated());
    auto* edit = sheet->m_help.Item<QTextEdit>(1026);
    ASSERT_NE(edit, nullptr);
    EXPECT_TRUE(edit->isReadOnly());
    const QString text = edit->toPlainText();
    for (const char* section : {"Lexoria", "How the suggestion sources work", "The keyword pad",
                                "Link popularity", "Site popularity"})
        EXPECT_TRUE(text.contains(QLatin1String(section))) << section;
    // The placeholder in the help text must have been replaced before the text is shown.
    EXPECT_FALSE(text.contains(QLatin1String("@PARTNER@")));
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(edit->toPlainText(), text);
    EXPECT_TRUE(sheet->isVisible());
}

// On a first run the help tab is the window's first picture. It is painted with only the blocks
// that fill its screen laid out; the rest follows at once and changes nothing on screen.
TEST_F(SheetTest, HelpIsPaintedFromItsFirstScreenAndTheRestFollowsUnseen) {
    auto sheet = std::make_unique<CSheet>();
    sheet->show();
    ASSERT_EQ(sheet->GetActivePage(), &sheet->m_help);
    auto* edit = sheet->m_help.Item<QTextEdit>(1026);
    ASSERT_NE(edit, nullptr);
    QTextDocument* doc = edit->document();
    ASSERT_FALSE(sheet->m_help.IsTextComplete());

    // The first paint comes before the event loop has run: it lays the first screen out itself.
    const QImage first = edit->viewport()->grab().toImage();
    ASSERT_FALSE(sheet->m_help.IsTextComplete());
    qreal laidOutTo = 0;
    int waiting = 0;
    // Laid-out blocks must come before all waiting ones. Visible, visible, hidden passes; visible,
    // hidden, visible fails at the third block, where waiting is already 1. A waiting block is
    // hidden and has no lines yet.
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        if (block.isVisible()) {
            EXPECT_EQ(waiting, 0) << "a laid-out block below a waiting one";
            laidOutTo = doc->documentLayout()->blockBoundingRect(block).bottom();
        } else {
            ++waiting;
            EXPECT_EQ(block.layout()->lineCount(), 0);
        }
    }
    // The last laid-out block must reach the bottom of the viewport, or the first picture would
    // end in a gap.
    EXPECT_GE(laidOutTo, edit->viewport()->height());
    // If nothing were waiting, the text would have been laid out whole and the comparison below
    // would prove nothing.
    EXPECT_GT(waiting, 0);

    ProcessEvents();
    ASSERT_TRUE(sheet->m_help.IsTextComplete());
    EXPECT_TRUE(edit->viewport()->grab().toImage() == first) << "the first screen changed";
    // All of it, as tall as the same text laid out at once.
    QTextDocument whole;
    whole.setDefaultFont(doc->defaultFont());
    whole.setDocumentMargin(doc->documentMargin());
    whole.setHtml(QString::fromStdString(HelpText()));
    whole.setPageSize(doc->pageSize());
    EXPECT_EQ(doc->documentLayout()->documentSize(), whole.documentLayout()->documentSize());
    EXPECT_EQ(edit->toPlainText(), whole.toPlainText());
}

// Laid out from the event loop when the window is not painted first, the first screen is the same.
TEST_F(SheetTest, HelpLaidOutBeforeItsFirstPaintShowsTheSameFirstScreen) {
    auto sheet = std::make_unique<CSheet>();
    sheet->show();
    auto* edit = sheet->m_help.Item<QTextEdit>(1026);
    ASSERT_NE(edit, nullptr);
    sheet->hide(); // no paint while the queued layout runs
    // Delivers the queued layout of the first screen but not all of the rest, as the two checks
    // below show; ProcessEvents() would run on to the complete text.
    QCoreApplication::sendPostedEvents();
    ASSERT_TRUE(edit->document()->begin().isVisible());
    ASSERT_FALSE(sheet->m_help.IsTextComplete());
    sheet->show();
    const QImage first = edit->viewport()->grab().toImage();
    ProcessEvents();
    ASSERT_TRUE(sheet->m_help.IsTextComplete());
    EXPECT_TRUE(edit->viewport()->grab().toImage() == first) << "the first screen changed";
}

// Every tab of the real window hands the keyboard to its first field when it is shown: the
// seed box, the address box, the pad's entry, the history size; typing goes there at once.
TEST_F(SheetTest, EveryTabShownHasTheKeyboardInItsFirstField) {
    Profile().WriteProfileInt("Settings", "First Time", 0);
    auto sheet = Start();
    ASSERT_EQ(sheet->GetActivePage(), &sheet->m_overture);
    // The first tab must have the focus from the start, before any tab switch could have set it.
    EXPECT_EQ(sheet->focusWidget(), sheet->m_overture.SeedBox());
    for (int i = 0; i < sheet->GetPageCount(); ++i) {
        CPropertyPage* page = sheet->GetPage(i);
        ASSERT_TRUE(sheet->SetActivePage(i));
        SCOPED_TRACE(sheet->GetTabText(i));
        // For a window, focusWidget() names the child that has or would get the keyboard, so the
        // check does not depend on the window being active.
        QWidget* focus = sheet->focusWidget();
        ASSERT_NE(focus, nullptr);
        EXPECT_TRUE(page->isAncestorOf(focus));
    }
    ASSERT_TRUE(sheet->SetActivePage(&sheet->m_options));
    auto* history = sheet->m_options.Item<QLineEdit>(1012);
    EXPECT_EQ(sheet->focusWidget(), history);
    // The number is selected, not just shown, so the first key typed replaces it.
    EXPECT_EQ(history->selectedText(), "20");
    ASSERT_TRUE(sheet->SetActivePage(&sheet->m_teoma));
    EXPECT_EQ(sheet->focusWidget(), sheet->m_teoma.SeedBox());
}
