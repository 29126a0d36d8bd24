#include "controls/striped_list.h"
#include "kpad/my_words.h"
#include "net/messages.h"
#include "platform/clipboard.h"
#include "platform/property_sheet.h"
#include "support/file_cases.h"
#include "support/scripted_prompter.h"
#include "support/test_env.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <memory>

namespace {

using Words = std::vector<std::string>;
using Rows = std::vector<int>;

constexpr int IDC_LIST = 1002;
constexpr int IDC_GOTO_BIDS = 1004;
constexpr int IDC_DELETE_SELECTION = 1009;
// The Meta Tags dialog uses the same number as the object name of its line edit, which the modal
// hook in the PadMeta test looks up.
constexpr int IDC_META = 1021;
constexpr int IDC_ENTRY = 1022;
constexpr int IDC_ADD = 1023;
constexpr int IDC_UP = 1024;
constexpr int IDC_DOWN = 1025;
constexpr int IDC_COPY = 1027;

// Binary mode keeps CR LF pairs and control bytes as they are on disk. A file that cannot be
// opened gives an empty string, which then shows up as a mismatch in the word comparison.
std::string Fixture(const std::string& name) {
    std::ifstream in(std::string(LEXORIA_TEST_DATA) + "/kpad/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An empty page that takes the front at start, so that the pad stays uncreated until a test or the
// relay shows it.
class CFirstPage : public CPropertyPage {
public:
    CFirstPage() : CPropertyPage(DlgTemplate{960, "First", 305, 221, "MS Sans Serif", 8, {}}) {}
};

// A window with a keyword tab stand-in in front and the pad behind it, relaying words to the
// pad the way the main window does.
class CPadSheet : public CPropertySheet {
public:
    CPadSheet() : CPropertySheet("Test") {
        AddPage(&first);
        AddPage(&pad);
    }
    // The pages are members and are destroyed before the base class destructor runs, so Shutdown
    // has to happen here, while both still exist.
    ~CPadSheet() override { Shutdown(); }
    intptr_t WindowProc(const CPageMessage& msg) override {
        if (msg.message == WM_SHEET_ADD_TO_KPAD) {
            // Showing the pad is what creates it. Going straight back to the previous page keeps
            // the user's tab in front, but it also counts as leaving the pad and so saves the file
            // as it was just loaded.
            if (!pad.IsCreated()) {
                CPropertyPage* previous = GetActivePage();
                SetActivePage(&pad);
                SetActivePage(previous);
            }
            // Tested again because showing the page may not have created it; the word is then
            // dropped.
            if (pad.IsCreated())
                pad.AddWord(msg.text);
        }
        return CPropertySheet::WindowProc(msg);
    }
    CFirstPage first;
    CMyWords pad;
};

// The window is declared last and therefore destroyed first, while the folder it saves to and the
// prompter that takes its messages are still alive.
struct PadFixture : ::testing::Test {
    CTempProgramFolder folder;
    CScriptedPrompter prompter;
    std::unique_ptr<CPadSheet> sheet;

    void SetUp() override { Start(); }
    void Start() {
        sheet = std::make_unique<CPadSheet>();
        sheet->resize(700, 560);
        sheet->show();
        ProcessEvents();
    }
    // Ends the run as Quit does, and starts the program again.
    void Restart() {
        // EndDialog comes first because it saves a pad that is in front. The old window is then
        // destroyed before Start, since assigning a new one directly would build the second window
        // while the first still existed.
        sheet->EndDialog(QDialog::Rejected);
        sheet.reset();
        Start();
    }
    CMyWords& Pad() { return sheet->pad; }
    // Usable only once the pad has been created, because the list pointer is dereferenced without
    // a check.
    CStripedList& List() { return *Pad().m_list; }
    // A failed ASSERT here returns from this helper only; the calling test carries on with the
    // failure recorded.
    void OpenPad() { ASSERT_TRUE(sheet->SetActivePage(&Pad())); }
    void LeavePad() { ASSERT_TRUE(sheet->SetActivePage(&sheet->first)); }
    void Click(int id) { QTest::mouseClick(Pad().Item<QPushButton>(id), Qt::LeftButton); }
    void Add(const std::string& text) {
        Pad().Item<QLineEdit>(IDC_ENTRY)->setText(QString::fromStdString(text));
        Click(IDC_ADD);
    }
    // Replaces the earlier selection. The rows may come in any order, which the copy test uses to
    // show that output follows the list and not the order of selecting.
    void Select(const Rows& rows) {
        List().clearSelection();
        for (int r : rows)
            List().SetItemSelected(r, true);
    }
    // The rows' words, checking the numbering on the way.
    Words Shown() {
        // Row i must carry the number i + 1 in column 0, and the column 1 texts must equal
        // m_words. Each call thus also checks that the last operation left rows and words in step.
        Words words;
        for (int i = 0; i < List().GetItemCount(); ++i) {
            EXPECT_EQ(List().GetItemText(i, 0), std::to_string(i + 1)) << "row " << i;
            words.push_back(List().GetItemText(i, 1));
        }
        EXPECT_EQ(words, Pad().m_words) << "rows mirror the words";
        return words;
    }
    // The file has to be written before OpenPad, because the page reads it only when it is
    // created. Call it at most once per window.
    void StartWith(const std::string& fileBytes) {
        folder.WriteFile("mywords.txt", fileBytes);
        OpenPad();
    }
};

TEST_F(PadFixture, PageIsBuiltFromItsTemplate) {
    EXPECT_EQ(sheet->GetTabText(1), "kPad");
    EXPECT_FALSE(Pad().IsCreated()) << "created when first shown";
    OpenPad();
    ASSERT_NE(Pad().m_list, nullptr);
    EXPECT_EQ(Pad().GetDlgItem(IDC_LIST), Pad().m_list);
    const std::vector<std::pair<int, std::string>> buttons{
        {IDC_UP, "&Up"},
        {IDC_DOWN, "&Dn"},
        {IDC_DELETE_SELECTION, "Delete &Selection"},
        {IDC_ADD, "&Add"},
        {IDC_META, "&Meta"},
        {IDC_COPY, "&Copy"},
        {IDC_GOTO_BIDS, "&GoTo Bids"}};
    for (const auto& [id, text] : buttons)
        EXPECT_EQ(Pad().GetDlgItemText(id), text) << id;
    // The button exists but is hidden, so it cannot be clicked; its command is sent through
    // OnCommand below instead.
    EXPECT_FALSE(Pad().GetDlgItem(IDC_GOTO_BIDS)->isVisible());
    EXPECT_TRUE(Pad().GetDlgItem(IDC_ADD)->isVisible());
    // Mapped, and does nothing: no word, row, selection, clipboard text or box changes.
    Pad().AddWord("bid word");
    List().SetItemSelected(0, true);
    SetClipboardText("before");
    const std::vector<std::string> words = Pad().m_words;
    // A true result shows that the command is handled. The state captured above must then be
    // unchanged.
    EXPECT_TRUE(Pad().OnCommand(IDC_GOTO_BIDS));
    ProcessEvents();
    EXPECT_EQ(Pad().m_words, words);
    EXPECT_EQ(List().GetItemCount(), static_cast<int>(words.size()));
    EXPECT_EQ(List().GetSelectedItems(), std::vector<int>{0});
    EXPECT_EQ(GetClipboardText(), "before");
    EXPECT_TRUE(prompter.m_messages.empty());
    EXPECT_EQ(sheet->GetActivePage(), &Pad());

    ASSERT_EQ(List().GetColumnCount(), 2);
    EXPECT_EQ(List().model()->headerData(0, Qt::Horizontal).toString(), "SlNo.");
    EXPECT_EQ(List().model()->headerData(1, Qt::Horizontal).toString(), "Words");
    EXPECT_EQ(List().GetColumnWidth(0), 60);
    // The word column takes what the 60 pixels of the number column leave, less 5 spare pixels: 60
    // + 5 = 65.
    EXPECT_EQ(List().GetColumnWidth(1), List().GetClientWidth() - 65);
    EXPECT_EQ(List().GetExtendedStyle(), 0x22u);
    EXPECT_EQ(List().font().family(), "Arial");
    EXPECT_TRUE(List().font().bold());
    EXPECT_EQ(List().selectionMode(), QAbstractItemView::ExtendedSelection);
}

// Loading does not create a missing file, only the save on leaving does. With no words that save
// writes zero bytes, not a lone line end.
TEST_F(PadFixture, MissingFileGivesAnEmptyListAndLeavingWritesAnEmptyFile) {
    OpenPad();
    EXPECT_EQ(List().GetItemCount(), 0);
    EXPECT_FALSE(folder.Exists("mywords.txt"));
    LeavePad();
    ASSERT_TRUE(folder.Exists("mywords.txt"));
    EXPECT_EQ(folder.ReadFile("mywords.txt"), "");
    EXPECT_TRUE(prompter.m_messages.empty());
}

TEST_F(PadFixture, FileIsSplitAtRunsOfLineEndsAndCommas) {
    StartWith(Fixture("three_words.txt"));
    EXPECT_EQ(Shown(), (Words{"a", "b", "c"}));
}

// Blanks count when words are compared, letter case does not. So "seo" is new next to " seo",
// while "SEO" is refused as a duplicate of "seo".
TEST_F(PadFixture, LeadingBlankMakesADifferentWord) {
    StartWith(" seo\r\n");
    Add("seo");
    Add("SEO");
    EXPECT_EQ(Shown(), (Words{" seo", "seo"}));
}

// Duplicates are refused when adding but kept when loading. Deletion goes by word and takes the
// last match in any case: with row 0 "SEO" selected, it is row 2 "SeO" that disappears.
TEST_F(PadFixture, DuplicateInFileShowsTwiceAndDeleteRemovesTheLastOne) {
    StartWith(Fixture("seo_twice.txt"));
    EXPECT_EQ(Shown(), (Words{"SEO", "web design", "SeO"}));
    Add("seo");
    Add("Web Design");
    EXPECT_EQ(Shown(), (Words{"SEO", "web design", "SeO"}));
    Select({0});
    Click(IDC_DELETE_SELECTION);
    EXPECT_EQ(Shown(), (Words{"SEO", "web design"}));
    EXPECT_TRUE(List().GetSelectedItems().empty());
}

// The comma is ordinary text in memory and in the saved line, but a separator on loading. "a, b"
// therefore comes back as "a" and " b", the second with its leading blank.
TEST_F(PadFixture, EntryWithACommaComesBackAsTwoWordsAfterARestart) {
    OpenPad();
    Add("a, b");
    EXPECT_EQ(Shown(), (Words{"a, b"}));
    EXPECT_EQ(Pad().GetDlgItemText(IDC_ENTRY), "a, b") << "the edit box keeps its text";
    LeavePad();
    EXPECT_EQ(folder.ReadFile("mywords.txt"), "a, b\r\n");
    Restart();
    OpenPad();
    EXPECT_EQ(Shown(), (Words{"a", " b"}));
}

// The first empty entry is a new word and the second its duplicate. The save writes "x", CR LF,
// nothing, CR LF; the next load takes that run of line ends as one separator, so the empty word is
// gone.
TEST_F(PadFixture, EmptyEntryAddsOneEmptyRowThatTheNextLoadDrops) {
    OpenPad();
    Add("x");
    Add("");
    Add("");
    EXPECT_EQ(Shown(), (Words{"x", ""}));
    LeavePad();
    EXPECT_EQ(folder.ReadFile("mywords.txt"), "x\r\n\r\n");
    Restart();
    OpenPad();
    EXPECT_EQ(Shown(), (Words{"x"}));
}

// One press of Up or Down on the rows a to e, numbered from 0: the rows selected before, then the
// words and the selected rows expected after.
struct MoveCase {
    int button;
    Rows selected;
    Words after;
    Rows selectedAfter;
};

class PadMoves : public PadFixture, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(PadMoves, SelectedWordsMoveAsABlockAndStaySelected) {
    StartWith("a\r\nb\r\nc\r\nd\r\ne\r\n");
    Select(GetParam().selected);
    Click(GetParam().button);
    EXPECT_EQ(Shown(), GetParam().after);
    EXPECT_EQ(List().GetSelectedItems(), GetParam().selectedAfter);
}

// A selected row already at the edge stays while the others still step past their neighbour. Up
// with rows 0 and 2 leaves a in place and swaps c with b, giving a c b d e with rows 0 and 1
// selected. Up with rows 0 and 1 swaps those two, so the order changes but the selected rows do
// not.
INSTANTIATE_TEST_SUITE_P(
    UpAndDown, PadMoves,
    ::testing::Values(MoveCase{IDC_UP, {0}, {"a", "b", "c", "d", "e"}, {0}},
                      MoveCase{IDC_UP, {0, 1}, {"b", "a", "c", "d", "e"}, {0, 1}},
                      MoveCase{IDC_UP, {2, 3}, {"a", "c", "d", "b", "e"}, {1, 2}},
                      MoveCase{IDC_UP, {0, 2}, {"a", "c", "b", "d", "e"}, {0, 1}},
                      MoveCase{IDC_UP, {}, {"a", "b", "c", "d", "e"}, {}},
                      MoveCase{IDC_DOWN, {4}, {"a", "b", "c", "d", "e"}, {4}},
                      MoveCase{IDC_DOWN, {3, 4}, {"a", "b", "c", "e", "d"}, {3, 4}},
                      MoveCase{IDC_DOWN, {1, 2}, {"a", "d", "b", "c", "e"}, {2, 3}},
                      MoveCase{IDC_DOWN, {2, 4}, {"a", "b", "d", "c", "e"}, {3, 4}},
                      MoveCase{IDC_DOWN, {}, {"a", "b", "c", "d", "e"}, {}}));

TEST_F(PadFixture, DeleteSelectionWithNothingSelectedRemovesNothing) {
    StartWith("a\r\nb\r\n");
    // This goes past the list, so the word can only become a row if the click rebuilds the rows
    // from m_words.
    Pad().m_words.push_back("only in memory");
    Click(IDC_DELETE_SELECTION);
    // The list is rebuilt from the words.
    EXPECT_EQ(Shown(), (Words{"a", "b", "only in memory"}));
}

TEST_F(PadFixture, LongWordsAreMovedCopiedAndDeletedWhole) {
    // Long enough to show a cut at a short fixed length in moving, copying or deleting; each step
    // compares the whole text.
    const std::string longWord(150, 'L');
    StartWith("a\r\n" + longWord + "\r\nc\r\n");
    Select({1});
    Click(IDC_UP);
    EXPECT_EQ(Shown(), (Words{longWord, "a", "c"}));
    EXPECT_EQ(List().GetSelectedItems(), (Rows{0}));
    Click(IDC_COPY);
    EXPECT_EQ(GetClipboardText(), longWord + "\r\n");
    Click(IDC_DELETE_SELECTION);
    EXPECT_EQ(Shown(), (Words{"a", "c"}));
}

TEST_F(PadFixture, CopyPutsTheSelectedWordsEachFollowedByCrLf) {
    StartWith("one\r\ntwo\r\nthree\r\nfour\r\n");
    // Selected out of order on purpose: the clipboard text follows the rows 0, 1, 3, and the last
    // word gets a line end too.
    Select({3, 0, 1});
    Click(IDC_COPY);
    EXPECT_EQ(GetClipboardText(), "one\r\ntwo\r\nfour\r\n");
    EXPECT_TRUE(prompter.m_messages.empty());
}

TEST_F(PadFixture, CopyWithoutASelectionSaysSoAndLeavesTheClipboard) {
    StartWith("one\r\n");
    SetClipboardText("before");
    Click(IDC_COPY);
    ASSERT_EQ(prompter.m_messages.size(), 1u);
    EXPECT_EQ(prompter.m_messages[0],
              "Please select the words (entries in the list) you want to copy to clipboard.");
    // The low four bits of a message box type hold its button set; masking them leaves icon and
    // other flags out of the comparison.
    EXPECT_EQ(prompter.m_types[0] & 0x0Fu, static_cast<unsigned>(MB_OK));
    EXPECT_EQ(GetClipboardText(), "before");
}

struct MetaCase {
    std::string file;
    std::string tag;
};

class PadMeta : public PadFixture, public ::testing::WithParamInterface<MetaCase> {};

TEST_P(PadMeta, ShowsTheKeywordsTagInTheMetaTagsDialog) {
    std::string caption, shown;
    // Must be set before the click, because the dialog opens and closes within it. The hook reads
    // the dialog while it exists and accepts it in place of a user.
    prompter.onModal = [&](QDialog& dlg) {
        caption = dlg.windowTitle().toStdString();
        if (auto* edit = dlg.findChild<QLineEdit*>("1021"))
            shown = edit->text().toStdString();
        dlg.accept();
        return static_cast<int>(QDialog::Accepted);
    };
    StartWith(GetParam().file);
    Click(IDC_META);
    EXPECT_EQ(prompter.m_nModals, 1);
    EXPECT_EQ(caption, "Meta Tags");
    // Lengths are compared first so that a mismatch in the longest case prints 80 characters, not
    // the whole tag.
    ASSERT_EQ(shown.size(), GetParam().tag.size()) << shown.substr(0, 80);
    EXPECT_EQ(shown, GetParam().tag);
}

std::string ManyWords() {
    std::string file;
    for (int i = 0; i < 3000; ++i)
        file += "keyword " + std::to_string(i) + "\r\n";
    return file;
}

// Each word is followed by a comma and a blank, the last one included. The content comes to 3000 x
// 10 + 10890 digits = 40890 characters, above the 32767 a QLineEdit holds by default.
std::string ManyWordsTag() {
    std::string content;
    for (int i = 0; i < 3000; ++i)
        content += "keyword " + std::to_string(i) + ", ";
    return "<META NAME=\"KEYWORDS\" CONTENT=\"" + content + "\">";
}

INSTANTIATE_TEST_SUITE_P(
    Tags, PadMeta,
    ::testing::Values(MetaCase{"seo\r\nweb design\r\n",
                               R"(<META NAME="KEYWORDS" CONTENT="seo, web design, ">)"},
                      MetaCase{"", R"(<META NAME="KEYWORDS" CONTENT="">)"},
                      // Longer than an edit box takes by typing: shown whole all the same.
                      MetaCase{ManyWords(), ManyWordsTag()}));

TEST_F(PadFixture, WordsRelayedToAPadNeverShownArriveInOrderWithoutDuplicates) {
    folder.WriteFile("mywords.txt", "old\r\n");
    // The first message creates the pad, which loads "old", and then adds "seo". Later messages
    // find the page there; "SEO" and "OLD" are refused as duplicates in another case.
    for (const char* w : {"seo", "web design", "SEO", "OLD", "links"})
        sheet->SendMessage(CPageMessage{WM_SHEET_ADD_TO_KPAD, 0, 0, w});
    EXPECT_EQ(sheet->GetActivePage(), &sheet->first) << "the tab in front stays";
    ASSERT_TRUE(Pad().IsCreated());
    EXPECT_EQ(Shown(), (Words{"old", "seo", "web design", "links"}));
    // Creating and leaving the pad wrote the file as loaded; the words follow when it is left.
    EXPECT_EQ(folder.ReadFile("mywords.txt"), "old\r\n");
    // Words relayed while the pad is behind stay in memory, so it has to be shown and left once
    // more before they reach the file.
    OpenPad();
    LeavePad();
    EXPECT_EQ(folder.ReadFile("mywords.txt"), "old\r\nseo\r\nweb design\r\nlinks\r\n");
}

TEST_F(PadFixture, AddWordAppliesTheSameDuplicateRuleAsAdd) {
    OpenPad();
    Pad().AddWord("Seo");
    Add("seo");
    Pad().AddWord("SEO");
    Pad().AddWord("seo ");
    EXPECT_EQ(Shown(), (Words{"Seo", "seo "}));
}

// Ending the window with the pad in front must save just as leaving the tab does, including the
// new order: "kept" moves down below "added".
TEST_F(PadFixture, QuittingWithThePadInFrontKeepsTheWords) {
    StartWith("kept\r\n");
    Add("added");
    Select({0});
    Click(IDC_DOWN);
    EXPECT_EQ(sheet->GetActivePage(), &Pad());
    Restart();
    EXPECT_EQ(folder.ReadFile("mywords.txt"), "added\r\nkept\r\n");
}

// A page that was never created has loaded nothing and must not save. Loading and saving this text
// would split it at the comma and change its bytes.
TEST_F(PadFixture, APadNeverShownLeavesTheFileAlone) {
    folder.WriteFile("mywords.txt", "untouched,  spaces");
    Restart();
    EXPECT_EQ(folder.ReadFile("mywords.txt"), "untouched,  spaces");
}

// A folder in the file's place is no word file: said once, never replaced, the words kept in
// memory and the tab left as usual.
TEST_F(PadFixture, AFolderInPlaceOfTheFileIsReportedOnceAndLeftAlone) {
    QDir().mkpath(QString::fromStdString(folder.PathOf("mywords.txt")));
    OpenPad();
    EXPECT_EQ(List().GetItemCount(), 0);
    ASSERT_EQ(prompter.m_messages.size(), 1u);
    EXPECT_EQ(prompter.m_messages[0], "Could not read " + folder.PathOf("mywords.txt") +
                                          ": it is not a regular file. It was left as it is "
                                          "and will not be replaced.");
    Add("one");
    Add("two");
    LeavePad();
    EXPECT_EQ(sheet->GetActivePage(), &sheet->first) << "the tab is left as usual";
    // The page is not loaded again when shown a second time, so the words that could not be saved
    // are still there.
    OpenPad();
    EXPECT_EQ(Shown(), (Words{"one", "two"}));
    // Ending with the pad in front tries another save. The new window never opens the pad, so the
    // count of one covers the whole first run.
    Restart();
    EXPECT_EQ(prompter.m_messages.size(), 1u);
    EXPECT_TRUE(QFileInfo(QString::fromStdString(folder.PathOf("mywords.txt"))).isDir());
}

TEST_F(PadFixture, BinaryAndInvalidTextLoadsAsItsBytes) {
    StartWith(Fixture("binary.txt"));
    // The length is given because the word starts with a zero byte, which would end a plain C
    // string at once.
    EXPECT_EQ(Shown(), (Words{"caf\xc3\xa9", "bad\xff\xfe", std::string("\0zero\x01", 6), "end"}));
    LeavePad();
    EXPECT_EQ(folder.ReadFile("mywords.txt"),
              std::string("caf\xc3\xa9\r\nbad\xff\xfe\r\n\0zero\x01\r\nend\r\n", 27));
}

// 200000 lines and one unterminated word of 1048576 bytes make 200001 rows. The last row shows
// that the end of the file closes a word as well as a line end does.
TEST_F(PadFixture, HugeFileLoadsWhole) {
    std::string bytes;
    for (int i = 0; i < 200000; ++i)
        bytes += "keyword number " + std::to_string(i) + "\r\n";
    bytes += std::string(1 << 20, 'z'); // a last word with no line end
    StartWith(bytes);
    ASSERT_EQ(List().GetItemCount(), 200001);
    EXPECT_EQ(List().GetItemText(199999, 1), "keyword number 199999");
    EXPECT_EQ(List().GetItemText(200000, 0), "200001");
    EXPECT_EQ(List().GetItemText(200000, 1).size(), size_t(1) << 20);
}

TEST_F(PadFixture, RightPressOnThePadOpensNoMenuAndKeepsTheSelection) {
    StartWith("a\r\nb\r\nc\r\n");
    // Lets the rows be laid out before their rectangles are used to aim the mouse.
    ProcessEvents();
    Select({0});
    const QPoint at = List().visualRect(List().model()->index(2, 1)).center();
    QTest::mousePress(List().viewport(), Qt::RightButton, Qt::NoModifier, at);
    QTest::mouseRelease(List().viewport(), Qt::RightButton, Qt::NoModifier, at);
    ProcessEvents();
    EXPECT_EQ(List().GetSelectedItems(), (Rows{0}));
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(sheet->findChild<QMenu*>(), nullptr);
    // A left click with Ctrl adds to the selection as in a plain list.
    QTest::mouseClick(List().viewport(), Qt::LeftButton, Qt::ControlModifier, at);
    EXPECT_EQ(List().GetSelectedItems(), (Rows{0, 2}));
}

// The pad's list marks the status texts as the site list does, from column 1 on.
TEST_F(PadFixture, ThePadMarksTheStatusTextsOfItsWords) {
    StartWith("*Available*\r\nplain\r\n");
    ProcessEvents();
    const QImage img = List().viewport()->grab().toImage();
    const auto red = [&](int row, int col) {
        const QRect cell = List().visualRect(List().model()->index(row, col));
        int n = 0;
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= cell.right(); ++x) {
                const QColor c = img.pixelColor(x, y);
                n += c.red() > 200 && c.green() < 90 && c.blue() < 90;
            }
        return n;
    };
    EXPECT_GT(red(0, 1), 20);
    EXPECT_EQ(red(0, 0), 0);
    EXPECT_EQ(red(1, 1), 0);
}

} // namespace

namespace {

// A save that fails (a full disk here) says so once per run, naming the file and the reason,
// and the old file stays; a later save that can write does.
TEST_F(PadFixture, AFailedSaveSaysSoOnceAndKeepsTheOldFile) {
    StartWith("kept\r\n");
    Add("new");
    {
        // The limit lasts only for this block. The save needs more than 3 bytes, so it fails here,
        // while later writes work again.
        CFileSizeLimit full(3);
        LeavePad();
    }
    ASSERT_EQ(prompter.m_messages.size(), 1u);
    EXPECT_EQ(prompter.m_messages[0], "Could not save " + folder.PathOf("mywords.txt") +
                                          ": File too large. The previous file was kept.");
    EXPECT_EQ(folder.ReadFile("mywords.txt"), "kept\r\n");
    OpenPad();
    Add("more");
    {
        CFileSizeLimit full(3);
        LeavePad();
    }
    EXPECT_EQ(prompter.m_messages.size(), 1u) << "once per file per run";
    EXPECT_EQ(folder.ReadFile("mywords.txt"), "kept\r\n");
    // The words of both failed saves were kept in memory, so this save without a limit writes all
    // of them.
    OpenPad();
    LeavePad();
    EXPECT_EQ(folder.ReadFile("mywords.txt"), "kept\r\nnew\r\nmore\r\n");
}

// A read-only word file keeps its words and its mode; the user is told once.
TEST_F(PadFixture, AReadOnlyFileIsNotReplaced) {
    folder.WriteFile("mywords.txt", "kept\r\n");
    ASSERT_EQ(::chmod(folder.PathOf("mywords.txt").c_str(), 0444), 0);
    OpenPad();
    Add("new");
    LeavePad();
    ASSERT_EQ(prompter.m_messages.size(), 1u);
    EXPECT_EQ(prompter.m_messages[0], "Could not save " + folder.PathOf("mywords.txt") +
                                          ": the file is read-only. The previous file was kept.");
    EXPECT_EQ(folder.ReadFile("mywords.txt"), "kept\r\n");
    struct stat st {};
    ASSERT_EQ(::stat(folder.PathOf("mywords.txt").c_str(), &st), 0);
    // The mask drops the file type bits of st_mode and leaves the permission bits.
    EXPECT_EQ(st.st_mode & 07777, 0444u);
}

// A FIFO in the word file's place: the tab opens at once, says why the file was left alone,
// and leaving it never writes over the FIFO.
TEST_F(PadFixture, AFifoWordFileNeitherBlocksNorIsReplaced) {
    // Opening a FIFO for reading normally waits for a writer, so the page has to recognise it
    // before a plain open.
    CFifoGuard fifo(folder.PathOf("mywords.txt"));
    OpenPad();
    Add("new");
    LeavePad();
    Restart();
    EXPECT_FALSE(fifo.Fired()) << "the pad waited on the FIFO";
    EXPECT_TRUE(fifo.StillAFifo());
    ASSERT_EQ(prompter.m_messages.size(), 1u);
    EXPECT_NE(
        prompter.m_messages[0].find(folder.PathOf("mywords.txt") + ": it is not a regular file"),
        std::string::npos);
}

// A kept mode: a private word file stays private after a save.
TEST_F(PadFixture, ASavedFileKeepsItsMode) {
    folder.WriteFile("mywords.txt", "kept\r\n");
    // A save that puts a new file in place of the old one would give it default permissions unless
    // the old mode is carried over.
    ASSERT_EQ(::chmod(folder.PathOf("mywords.txt").c_str(), 0600), 0);
    OpenPad();
    Add("new");
    LeavePad();
    EXPECT_EQ(folder.ReadFile("mywords.txt"), "kept\r\nnew\r\n");
    struct stat st {};
    ASSERT_EQ(::stat(folder.PathOf("mywords.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

} // namespace
