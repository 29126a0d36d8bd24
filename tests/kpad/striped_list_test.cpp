#include "common/list_marks.h"
#include "common/text.h"
#include "controls/striped_list.h"
#include "platform/property_page.h"
#include "platform/property_sheet.h"
#include "support/scripted_prompter.h"
#include "support/test_env.h"

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <memory>

namespace {

using Words = std::vector<std::string>;

// The bounds are loose to take in smoothed letter edges. Neither row shade, (240,240,220) or
// (220,240,255), passes this test or the one for dark pixels.
bool IsRed(const QColor& c) {
    return c.red() > 200 && c.green() < 90 && c.blue() < 90;
}
bool IsDark(const QColor& c) {
    return c.red() < 110 && c.green() < 110 && c.blue() < 110;
}

// Where pixels of one kind lie inside a rectangle.
struct Ink {
    // These start values let the first matching pixel set both ends. With a count of 0 they are no
    // positions, so the count has to be looked at first.
    int minX = INT_MAX;
    int maxX = -1;
    int count = 0;
};
// QRect's right and bottom belong to the rectangle, hence the inclusive loops. The rectangle must
// lie within the image, in the image's own coordinates.
template <class Pred> Ink FindInk(const QImage& img, const QRect& r, Pred pred) {
    Ink ink;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (pred(img.pixelColor(x, y))) {
                ink.minX = std::min(ink.minX, x);
                ink.maxX = std::max(ink.maxX, x);
                ++ink.count;
            }
    return ink;
}

// A plain list as the keyword pad has it: two columns, multiple selection, no host.
struct ListFixture : ::testing::Test {
    CTempProgramFolder folder;
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    // The list and the edit box are children of the window, which deletes them; the raw pointers
    // own nothing.
    CStripedList* list = new CStripedList(&EqualNoCase, CStripedList::kNoSortHeader, window.get());
    QLineEdit* edit = new QLineEdit(window.get()); // holds the focus

    void SetUp() override {
        window->resize(440, 320);
        list->setGeometry(0, 0, 420, 260);
        edit->setGeometry(0, 280, 100, 20);
        list->InsertColumn(0, "SlNo.", CStripedList::kLeft, 60);
        list->InsertColumn(1, "Words", CStripedList::kLeft, 300);
        list->SetListFont(list->m_font, true);
        list->SetMarkRule(&ListMark);
    }
    // "w0", "w1", ... as the rows' words.
    void FillNumbered(int n) {
        Words words;
        for (int i = 0; i < n; ++i)
            words.push_back("w" + std::to_string(i));
        Fill(words);
    }
    void Fill(const Words& words) {
        list->DeleteAllItems();
        for (size_t i = 0; i < words.size(); ++i) {
            const int row = list->InsertItem(static_cast<int>(i), std::to_string(i + 1));
            list->SetItemText(row, 1, words[i]);
        }
    }
    QRect Cell(int row, int col) const { return list->visualRect(list->model()->index(row, col)); }
    QPoint At(int row) const { return Cell(row, 1).center(); }
    void Show() {
        window->show();
        window->activateWindow();
        edit->setFocus();
        ProcessEvents();
    }
    QImage Grab() {
        ProcessEvents();
        return list->viewport()->grab().toImage();
    }
    int Offset() const { return 2 * QFontMetrics(list->font()).horizontalAdvance(' '); }
    // What is on screen against a fresh drawing of the same widget.
    bool OnScreenIsFresh(QWidget* w) {
        ProcessEvents();
        const QPoint at = w->mapTo(window.get(), QPoint(0, 0));
        const QImage screen =
            window->screen()
                ->grabWindow(window->winId(), at.x(), at.y(), w->width(), w->height())
                .toImage()
                .convertToFormat(QImage::Format_RGB32);
        return screen == w->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
};

TEST_F(ListFixture, FontIsBoldArialOfFourteenPixels) {
    EXPECT_EQ(list->m_font.family(), "Arial");
    EXPECT_EQ(list->m_font.pixelSize(), 14);
    EXPECT_TRUE(list->m_font.bold());
    EXPECT_FALSE(list->m_font.italic() || list->m_font.underline() || list->m_font.strikeOut());
    EXPECT_EQ(list->font().pixelSize(), 14);
}

TEST_F(ListFixture, RowsAlternateBeigeAndBlueAndFollowDeletion) {
    Fill({"one", "two", "three"});
    Show();
    const QColor beige(240, 240, 220), blue(220, 240, 255);
    QImage img = Grab();
    // The padding left of the text shows the row's shade in both columns.
    for (int col : {0, 1}) {
        // Three pixels from the cell's edge is still within the padding, so no letter can cover
        // the shade.
        EXPECT_EQ(img.pixelColor(Cell(0, col).left() + 3, Cell(0, col).center().y()), beige);
        EXPECT_EQ(img.pixelColor(Cell(1, col).left() + 3, Cell(1, col).center().y()), blue);
        EXPECT_EQ(img.pixelColor(Cell(2, col).left() + 3, Cell(2, col).center().y()), beige);
    }
    // The shade belongs to the position and not to the row's content: "two" was blue as row 1 and
    // has to turn beige as row 0.
    list->DeleteItem(0);
    img = Grab();
    EXPECT_EQ(list->GetItemText(0, 1), "two");
    EXPECT_EQ(img.pixelColor(Cell(0, 1).left() + 3, Cell(0, 1).center().y()), beige);
    EXPECT_EQ(img.pixelColor(Cell(1, 1).left() + 3, Cell(1, 1).center().y()), blue);
}

TEST_F(ListFixture, SelectedRowIsHighlightedAcrossColumnsWithoutFocus) {
    Fill({"one", "two", "three"});
    Show();
    list->SetItemSelected(1, true);
    ASSERT_FALSE(list->hasFocus());
    const QImage img = Grab();
    // The colour of an active window is expected even though the list has no focus; the inactive
    // shade would be harder to see.
    const QColor highlight = list->palette().color(QPalette::Active, QPalette::Highlight);
    // If the highlight equalled the row's own blue, the checks below would pass without any
    // highlighting.
    ASSERT_NE(highlight, QColor(220, 240, 255));
    for (int col : {0, 1}) {
        EXPECT_EQ(img.pixelColor(Cell(1, col).left() + 3, Cell(1, col).center().y()), highlight);
        // A second sample at the far corner of each cell shows that the highlight fills the whole
        // width.
        EXPECT_EQ(img.pixelColor(Cell(1, col).right() - 1, Cell(1, col).top() + 1), highlight);
    }
    EXPECT_EQ(img.pixelColor(Cell(0, 1).left() + 3, Cell(0, 1).center().y()),
              QColor(240, 240, 220));
}

TEST_F(ListFixture, AvailableIsRedFromColumnOneOnlyInAnyCaseAndOnHighlightedRows) {
    Fill({"plain", "*AVAILABLE*", "*available*"});
    list->InsertItem(3, "*available*"); // in column 0 it stays black
    list->SetItemText(3, 1, "x");
    Show();
    list->SetItemSelected(2, true);
    const QImage img = Grab();
    EXPECT_EQ(FindInk(img, Cell(0, 1), IsRed).count, 0);
    // The bound of 20 pixels asks for drawn letters and not for a few stray edge pixels.
    EXPECT_GT(FindInk(img, Cell(1, 1), IsRed).count, 20);
    EXPECT_GT(FindInk(img, Cell(2, 1), IsRed).count, 20);
    EXPECT_EQ(FindInk(img, Cell(1, 0), IsRed).count, 0);
    // The number in column 0 of the same row stays black, so the colour applies to the cell and
    // not to the row.
    EXPECT_GT(FindInk(img, Cell(1, 0), IsDark).count, 0);
    EXPECT_EQ(FindInk(img, Cell(3, 0), IsRed).count, 0);
}

TEST_F(ListFixture, TakenDnsErrorIsDrawnInThreePiecesWithARedError) {
    // The stored text is in capitals, but the drawing uses its own mixed-case pieces: "Taken [DNS:
    // " in black, "Error" in red and "]" in black.
    Fill({"TAKEN [DNS: ERROR]"});
    Show();
    const QImage img = Grab();
    const QFontMetrics fm(list->font());
    const QRect cell = Cell(0, 1);
    const int textLeft = cell.left() + Offset();
    const int head = fm.horizontalAdvance("Taken [DNS: ");
    // The capitals would be clearly wider: the head must be the mixed-case text.
    ASSERT_GT(fm.horizontalAdvance("TAKEN [DNS: ") - head, 6);

    const Ink red = FindInk(img, cell, IsRed);
    ASSERT_GT(red.count, 20);
    // The red piece must start where the head ends. One pixel to the left and four to the right
    // allow for smoothing and for the space before the first letter.
    EXPECT_GE(red.minX, textLeft + head - 1);
    EXPECT_LE(red.minX, textLeft + head + 4);
    EXPECT_LE(red.maxX, textLeft + head + fm.horizontalAdvance("Error") + 1);

    // The red pixels found divide the cell: everything left of the first one must be the head,
    // everything right of the last one the closing bracket.
    const QRect before(cell.left(), cell.top(), red.minX - cell.left(), cell.height());
    const Ink headInk = FindInk(img, before, IsDark);
    EXPECT_GT(headInk.count, 50);
    EXPECT_LE(headInk.maxX, textLeft + head);
    // Starts one pixel after the last red one. The width of cell.right() - red.maxX makes it end
    // exactly on the cell's last pixel.
    const QRect after(red.maxX + 1, cell.top(), cell.right() - red.maxX, cell.height());
    const Ink bracket = FindInk(img, after, IsDark);
    EXPECT_GT(bracket.count, 0);
    EXPECT_LE(bracket.maxX, textLeft + head + fm.horizontalAdvance("Error]") + 1);

    // The head is drawn exactly as the mixed-case text would be.
    QImage ref(img.size(), img.format());
    // Row 0 is beige, so the reference needs the same background for the smoothed letter edges to
    // come out equal.
    ref.fill(QColor(240, 240, 220));
    {
        QPainter p(&ref);
        p.setFont(list->font());
        p.setPen(Qt::black);
        const QRect r(textLeft, cell.top(), cell.width() - 2 * Offset(), cell.height());
        p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, "Taken [DNS: ");
    }
    int differing = 0;
    for (int y = cell.top(); y <= cell.bottom(); ++y)
        for (int x = cell.left(); x < red.minX - 1; ++x)
            differing += img.pixelColor(x, y) != ref.pixelColor(x, y);
    EXPECT_EQ(differing, 0);
}

TEST_F(ListFixture, RowHeightFollowsTheFont) {
    Fill({"a", "b"});
    Show();
    ProcessEvents();
    const int small = Cell(0, 0).height();
    QFont big = list->m_font;
    big.setPixelSize(30);
    list->SetListFont(big, true);
    ProcessEvents();
    EXPECT_GT(Cell(0, 0).height(), small + 10);
    // bottom() is the last pixel row within the cell, so the + 1 means that the rows touch without
    // a gap.
    EXPECT_EQ(Cell(1, 0).top(), Cell(0, 0).bottom() + 1);
}

TEST_F(ListFixture, CurItemIsTheRowLastDrawnHighlightedAndNothingResetsIt) {
    Fill({"a", "b", "c", "d"});
    EXPECT_EQ(list->m_nCurItem, -1);
    // The window is not shown yet, and still selecting a row updates the index at once.
    list->SetItemSelected(1, true);
    EXPECT_EQ(list->m_nCurItem, 1);
    list->SetItemSelected(1, false);
    EXPECT_EQ(list->m_nCurItem, 1);
    list->SetItemSelected(3, true);
    list->SetItemSelected(0, true);
    EXPECT_EQ(list->m_nCurItem, 0);
    // A full repaint draws rows top down: the last highlighted one drawn is row 3.
    Show();
    Grab();
    EXPECT_EQ(list->m_nCurItem, 3);
    list->DeleteAllItems();
    Grab();
    EXPECT_EQ(list->GetItemCount(), 0);
    // The index outlives its row: it still says 3 with no rows left, so it must be checked against
    // the row count before use.
    EXPECT_EQ(list->m_nCurItem, 3);
}

// What the list holds: drawing it must leave all of it as it was.
struct CListState {
    int curItem;
    int currentRow;
    std::vector<int> selected;
    std::vector<std::vector<std::string>> cells;
    bool operator==(const CListState&) const = default;
};
CListState StateOf(const CStripedList& l) {
    CListState state{l.m_nCurItem, l.currentIndex().row(), l.GetSelectedItems(), {}};
    for (int row = 0; row < l.GetItemCount(); ++row)
        state.cells.push_back({l.GetItemText(row, 0), l.GetItemText(row, 1)});
    return state;
}

TEST_F(ListFixture, PaintingChangesNothing) {
    struct Case {
        const char* name;
        std::function<void(CStripedList&)> change; // made on the shown list, nothing drawn since
    };
    const std::vector<Case> cases = {
        {"a lower row selected before a higher one",
         [](CStripedList& l) {
             l.SetItemSelected(3, true);
             l.SetItemSelected(1, true);
         }},
        {"the highlighted row deselected", [](CStripedList& l) { l.SetItemSelected(2, false); }},
        {"a row removed above the highlighted one", [](CStripedList& l) { l.DeleteItem(0); }},
        {"a row inserted above the highlighted one",
         [](CStripedList& l) { l.SetItemText(l.InsertItem(1, "9"), 1, "new"); }},
        {"a marked text and the current row",
         [](CStripedList& l) {
             l.SetItemText(4, 1, "*Available*");
             l.setCurrentIndex(l.model()->index(4, 0));
             l.SetItemSelected(2, true);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fill({"a", "b", "c", "d", "e", "f"});
        list->clearSelection();
        list->SetItemSelected(2, true);
        Show();
        c.change(*list);
        const CListState before = StateOf(*list);
        list->viewport()->grab();
        EXPECT_TRUE(StateOf(*list) == before) << "grabbed";
        list->viewport()->repaint();
        Grab();
        EXPECT_TRUE(StateOf(*list) == before) << "repainted";
    }
}

// The row last shown highlighted moves with its row, as it is drawn at its new place.
TEST_F(ListFixture, CurItemFollowsItsRowAcrossInsertionsAndRemovalsAbove) {
    Fill({"a", "b", "c", "d", "e"});
    list->SetItemSelected(3, true);
    list->InsertItem(0, "x");
    EXPECT_EQ(list->m_nCurItem, 4);
    list->InsertItem(5, "below");
    EXPECT_EQ(list->m_nCurItem, 4);
    list->DeleteItem(1);
    EXPECT_EQ(list->m_nCurItem, 3);
    list->DeleteItem(4);
    EXPECT_EQ(list->m_nCurItem, 3);
    // A row no longer highlighted keeps its index, as a deleted one does.
    list->SetItemSelected(3, false);
    list->DeleteItem(0);
    EXPECT_EQ(list->m_nCurItem, 3);
    list->SetItemSelected(1, true);
    list->DeleteItem(1);
    EXPECT_EQ(list->m_nCurItem, 1);
    EXPECT_EQ(list->GetSelectedItems(), std::vector<int>{});
}

TEST(ListMark, MarksTheTwoTextsInAnyCaseAndNothingElse) {
    struct Case {
        std::string text;
        bool marked;
        std::string shown, red;
    };
    const Case cases[] = {
        {"*available*", true, "*available*", "*available*"},
        {"*AvAiLaBlE*", true, "*AvAiLaBlE*", "*AvAiLaBlE*"},
        {"taken [dns: error]", true, "Taken [DNS: Error]", "Error"},
        {"TAKEN [DNS: ERROR]", true, "Taken [DNS: Error]", "Error"},
        {"available", false, "", ""},
        {"*available* ", false, "", ""},
        {"taken [dns: error", false, "", ""},
        {"", false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string_view shown;
        size_t from = 99, to = 99;
        ASSERT_EQ(ListMark(c.text, shown, from, to), c.marked);
        if (!c.marked)
            continue;
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(shown.substr(from, to - from), c.red);
    }
}

TEST_F(ListFixture, WithoutAMarkRuleEveryTextIsDrawnAsItStands) {
    list->SetMarkRule(nullptr);
    Fill({"*available*", "TAKEN [DNS: ERROR]"});
    Show();
    const QImage img = Grab();
    EXPECT_EQ(FindInk(img, Cell(0, 1), IsRed).count, 0);
    EXPECT_EQ(FindInk(img, Cell(1, 1), IsRed).count, 0);
    EXPECT_GT(FindInk(img, Cell(1, 1), IsDark).count, 50);
}

TEST_F(ListFixture, GetSelectedWordsReadsWholeTextsTopDown) {
    const std::string longWord(150, 'k');
    Fill({"a", longWord, "c", "d"});
    list->SetItemSelected(3, true);
    list->SetItemSelected(1, true);
    // The old content must go, both when words are found and when none are.
    Words words{"stale"};
    EXPECT_EQ(list->GetSelectedWords(words), 2);
    EXPECT_EQ(words, (Words{longWord, "d"}));
    list->clearSelection();
    EXPECT_EQ(list->GetSelectedWords(words), 0);
    EXPECT_TRUE(words.empty());
}

// Case is ignored and the first match wins: "A" selects row 0 and not row 2, and "C" selects row
// 3. The result counts the words found, so "unknown" adds nothing, and row 1 keeps its earlier
// selection.
TEST_F(ListFixture, SelectWordsTakesTheFirstMatchAndKeepsOtherSelections) {
    Fill({"a", "b", "A", "c"});
    list->SetItemSelected(1, true);
    EXPECT_EQ(list->SelectWords({"A", "unknown", "C"}), 2);
    EXPECT_EQ(list->GetSelectedItems(), (std::vector<int>{0, 1, 3}));
    EXPECT_EQ(list->SelectWords({"unknown"}), 0);
    EXPECT_EQ(list->GetSelectedItems(), (std::vector<int>{0, 1, 3}));
}

TEST_F(ListFixture, SelectWordsScrollsTheFirstFoundRowIntoView) {
    FillNumbered(200);
    Show();
    ProcessEvents();
    // Row 150 must be out of view beforehand, or the last check would prove nothing about
    // scrolling.
    ASSERT_FALSE(list->viewport()->rect().contains(Cell(150, 1)));
    EXPECT_EQ(list->SelectWords({"W150", "w160"}), 2);
    ProcessEvents();
    EXPECT_TRUE(list->viewport()->rect().contains(Cell(150, 1)));
}

// The opposite end from SelectWords: "x" matches rows 0 and 2 and row 2 is removed, which moves
// "z" up to row 2. An unknown word removes nothing.
TEST_F(ListFixture, DeleteWordRemovesTheLastMatchOnly) {
    Fill({"x", "y", "X", "z"});
    list->DeleteWord("x");
    ASSERT_EQ(list->GetItemCount(), 3);
    EXPECT_EQ(list->GetItemText(0, 1), "x");
    EXPECT_EQ(list->GetItemText(2, 1), "z");
    list->DeleteWord("nothing");
    EXPECT_EQ(list->GetItemCount(), 3);
}

TEST_F(ListFixture, TextsOfAColumnAreSetInOneChangeAndTheSelectionStays) {
    Fill({"a", "b", "c", "d"});
    list->SetItemSelected(1, true);
    int changes = 0;
    QObject::connect(list->model(), &QAbstractItemModel::dataChanged, [&] { ++changes; });
    // The arguments are the first row, the column and the texts for successive rows, so rows 1 to
    // 3 receive 7, 8 and 9. One signal for the block lets the view update once and not once per
    // row.
    EXPECT_TRUE(list->SetItemTexts(1, 0, {"7", "8", "9"}));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(list->GetItemText(0, 0), "1");
    EXPECT_EQ(list->GetItemText(1, 0), "7");
    EXPECT_EQ(list->GetItemText(3, 0), "9");
    EXPECT_EQ(list->GetItemText(3, 1), "d");
    EXPECT_TRUE(list->IsItemSelected(1));
    // Beyond the last row, or no such column: nothing changes.
    EXPECT_FALSE(list->SetItemTexts(2, 1, {"x", "y", "z"}));
    EXPECT_FALSE(list->SetItemTexts(0, 5, {"x"}));
    EXPECT_FALSE(list->SetItemTexts(-1, 1, {"x"}));
    EXPECT_EQ(list->GetItemText(2, 1), "c");
    // Starting just past the last row is accepted when there are no texts, and no signal is sent
    // for it.
    EXPECT_TRUE(list->SetItemTexts(4, 1, {}));
    EXPECT_EQ(changes, 1);
}

// Counts the paint events a widget receives.
struct PaintCounter : QObject {
    int paints = 0;
    // Returning false passes the event on, so the widget paints as usual while being counted.
    bool eventFilter(QObject*, QEvent* event) override {
        paints += event->type() == QEvent::Paint;
        return false;
    }
};

// Adding a row changes the vertical range but no column width. The vertical bar therefore has to
// repaint while the horizontal one must not, and both must still look right on screen.
TEST_F(ListFixture, AddingARowRepaintsTheChangedScrollBarOnlyAndLeavesNothingStale) {
    QWidget* headings = list->header()->viewport();
    FillNumbered(40);
    list->SetColumnWidth(1, 420); // wider than the list: both scroll bars show
    Show();
    QScrollBar* hbar = list->horizontalScrollBar();
    QScrollBar* vbar = list->verticalScrollBar();
    ASSERT_TRUE(hbar->isVisible() && vbar->isVisible());
    for (int round = 0; round < 3; ++round) {
        PaintCounter h, v;
        hbar->installEventFilter(&h);
        vbar->installEventFilter(&v);
        const int row = list->InsertItem(list->GetItemCount(), "new");
        // Inserting, filling, scrolling and selecting come before a single round of events, so the
        // list has to bring four changes together into one correct repaint.
        list->SetItemText(row, 1, "added " + std::to_string(round));
        list->EnsureVisible(row);
        list->SetItemSelected(row, true);
        ProcessEvents();
        hbar->removeEventFilter(&h);
        vbar->removeEventFilter(&v);
        EXPECT_EQ(h.paints, 0) << "round " << round;
        EXPECT_GE(v.paints, 1) << "round " << round;
        EXPECT_TRUE(OnScreenIsFresh(hbar));
        EXPECT_TRUE(OnScreenIsFresh(vbar));
        EXPECT_TRUE(OnScreenIsFresh(list->viewport()));
        EXPECT_TRUE(OnScreenIsFresh(headings));
    }
    // A bar that does change is still drawn anew, and so are headings that change.
    hbar->setValue(hbar->maximum());
    EXPECT_TRUE(OnScreenIsFresh(hbar));
    EXPECT_TRUE(OnScreenIsFresh(list->viewport()));
    EXPECT_TRUE(OnScreenIsFresh(headings));
    list->SetColumnWidth(0, 90);
    EXPECT_TRUE(OnScreenIsFresh(headings));
    list->InsertColumn(2, "More", CStripedList::kLeft, 50);
    EXPECT_EQ(list->header()->count(), 3);
    EXPECT_TRUE(OnScreenIsFresh(headings));
    EXPECT_TRUE(OnScreenIsFresh(list->viewport()));
}

// What a widget was asked to paint, and how often.
struct PaintRecorder : QObject {
    int paints = 0;
    QRegion region;
    // Adds up the areas of all paint events, so that a test can ask whether a given row was
    // touched, not just whether anything was painted.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
            region += static_cast<QPaintEvent*>(event)->region();
        }
        return false;
    }
};

// A change of rows repaints from the first changed row down, never the rows above it nor the
// headings, and what is on screen after it is what a fresh drawing shows.
TEST_F(ListFixture, RowChangesRepaintFromTheFirstChangedRowDownAndLeaveNothingStale) {
    QWidget* headings = list->header()->viewport();
    struct Case {
        const char* name;
        int scrollTo;           // the row scrolled into view first: -1 the top, -2 the bottom
        bool repaintsRowsAbove; // it moves, scrolls or restyles the rows shown above its row
        std::function<void(CStripedList&)> change;
    };
    // Returns the row the list reports, which the callers use for scrolling and selecting.
    const auto add = [](CStripedList& l, int row) {
        row = l.InsertItem(row, "new");
        l.SetItemText(row, 1, "added");
        return row;
    };
    const std::vector<Case> cases = {
        {"an added row scrolled into view and selected, as the site list adds", -2, false,
         [&](CStripedList& l) {
             const int row = add(l, l.GetItemCount());
             l.EnsureVisible(row);
             l.SetItemSelected(row, true);
         }},
        {"a row added below the shown ones", -1, false,
         [&](CStripedList& l) { add(l, l.GetItemCount()); }},
        {"a row inserted among the shown ones", -1, false, [&](CStripedList& l) { add(l, 4); }},
        {"a row inserted above the shown ones", 30, true, [&](CStripedList& l) { add(l, 0); }},
        {"a shown row deleted and the rows below renumbered", -1, false,
         [&](CStripedList& l) {
             // The rows from index 3 on move up by one, so their numbers are written again as r +
             // 1. Nothing above row 3 changes.
             l.DeleteItem(3);
             for (int r = 3; r < l.GetItemCount(); ++r)
                 l.SetItemText(r, 0, std::to_string(r + 1));
         }},
        {"the last row deleted while the list shows the bottom", -2, true,
         [&](CStripedList& l) { l.DeleteItem(l.GetItemCount() - 1); }},
        {"a row above changed before the rows are laid out", -1, true,
         [&](CStripedList& l) {
             // The insertion at row 6 alone would need painting from there down. Row 1 changes
             // before events are processed, so the area still to be painted must grow upwards.
             add(l, 6);
             l.SetItemText(1, 1, "changed meanwhile");
         }},
        {"a row above selected before the rows are laid out", -1, true,
         [&](CStripedList& l) {
             l.DeleteItem(6);
             l.SetItemSelected(1, true);
         }},
        {"the current row moved above before the rows are laid out", -1, true,
         [&](CStripedList& l) {
             // Only the current row moves here, not the selection; the focus mark has to vanish
             // from row 2 and appear on row 0.
             add(l, 6);
             l.setCurrentIndex(l.model()->index(0, 0));
         }},
        {"a new font with an added row", -1, true,
         [&](CStripedList& l) {
             QFont f = l.m_font;
             f.setPixelSize(18);
             l.setFont(f);
             add(l, 5);
         }},
        {"a wider first column with an added row", -1, true,
         [&](CStripedList& l) {
             l.SetColumnWidth(0, 90);
             add(l, 5);
         }},
        {"every row replaced", -1, true,
         [&](CStripedList& l) {
             // Forty rows become two, so the space below them has to be cleared as well.
             l.SetRows({{"9", "x"}, {"10", "y"}});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one list and change its rows, font and column width, so each starts by
        // putting them back. Row 2 is selected and current to give highlight and focus mark a
        // known place.
        FillNumbered(40);
        list->SetListFont(list->m_font, true);
        list->SetColumnWidth(0, 60);
        list->SetItemSelected(2, true);
        list->setCurrentIndex(list->model()->index(2, 0));
        Show();
        if (c.scrollTo == -1)
            list->scrollToTop();
        else if (c.scrollTo == -2)
            list->scrollToBottom();
        else
            list->EnsureVisible(c.scrollTo);
        // Confirms a correct screen before the change and lets earlier repaints finish, so that
        // the recorders installed below see only what the change causes.
        ASSERT_TRUE(OnScreenIsFresh(list->viewport()));
        // The topmost shown row and its rectangle are noted before the change, since the change
        // may move them.
        const int firstShown = list->HitTest(QPoint(1, 1));
        const QRect topRow = Cell(firstShown, 0);
        PaintRecorder rows, heads;
        list->viewport()->installEventFilter(&rows);
        headings->installEventFilter(&heads);
        c.change(*list);
        ProcessEvents();
        list->viewport()->removeEventFilter(&rows);
        headings->removeEventFilter(&heads);
        EXPECT_TRUE(OnScreenIsFresh(list->viewport()));
        EXPECT_TRUE(OnScreenIsFresh(headings));
        // The other cases shift, scroll or restyle the rows above, so for them only the result on
        // screen counts.
        if (!c.repaintsRowsAbove) {
            EXPECT_FALSE(rows.region.intersects(topRow)) << "the top row was repainted";
            EXPECT_EQ(heads.paints, 0) << "the headings were repainted";
        }
    }
}

// A plain click selects one row and sets the start of a range. Shift extends from row 1 to row 3,
// Ctrl adds row 5 and takes row 2 out again, and the next plain or double click leaves just its
// own row.
TEST_F(ListFixture, CtrlAndShiftClicksSelectSeveralRows) {
    Fill({"a", "b", "c", "d", "e", "f"});
    Show();
    ProcessEvents();
    QWidget* vp = list->viewport();
    QTest::mouseClick(vp, Qt::LeftButton, Qt::NoModifier, At(1));
    EXPECT_EQ(list->GetSelectedItems(), (std::vector<int>{1}));
    QTest::mouseClick(vp, Qt::LeftButton, Qt::ShiftModifier, At(3));
    EXPECT_EQ(list->GetSelectedItems(), (std::vector<int>{1, 2, 3}));
    QTest::mouseClick(vp, Qt::LeftButton, Qt::ControlModifier, At(5));
    EXPECT_EQ(list->GetSelectedItems(), (std::vector<int>{1, 2, 3, 5}));
    QTest::mouseClick(vp, Qt::LeftButton, Qt::ControlModifier, At(2));
    EXPECT_EQ(list->GetSelectedItems(), (std::vector<int>{1, 3, 5}));
    QTest::mouseClick(vp, Qt::LeftButton, Qt::NoModifier, At(4));
    EXPECT_EQ(list->GetSelectedItems(), (std::vector<int>{4}));
    QTest::mouseDClick(vp, Qt::LeftButton, Qt::NoModifier, At(0));
    EXPECT_EQ(list->GetSelectedItems(), (std::vector<int>{0}));
}

// The keys of a desktop list: they move the current row, never a column, and Tab leaves.
TEST_F(ListFixture, KeysMoveTheCurrentRowAndTabLeavesTheList) {
    FillNumbered(40);
    list->SetColumnWidth(1, 900); // wider than the list: the columns scroll sideways
    Show();
    list->setFocus();
    // Aims at column 0, because the centre of the 900 pixel wide column 1 lies outside the
    // viewport.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, Cell(2, 0).center());
    QScrollBar* sideways = list->horizontalScrollBar();
    ASSERT_GT(sideways->maximum(), 0);
    // A page down goes to the row a viewport's height below the current one.
    const int page = list->indexAt(QPoint(1, Cell(0, 0).top() + list->viewport()->height())).row();
    ASSERT_GT(page, 5);
    struct Case {
        const char* what;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        std::vector<int> selected;
        int current;
    };
    // The steps build on each other, so their order matters: starting at row 2, down gives 3,
    // shift+down gives 3 and 4, and up returns to 3 alone. Each expected state is the starting
    // point of the next key.
    const Case cases[] = {
        {"down", Qt::Key_Down, Qt::NoModifier, {3}, 3},
        {"shift+down", Qt::Key_Down, Qt::ShiftModifier, {3, 4}, 4},
        {"up", Qt::Key_Up, Qt::NoModifier, {3}, 3},
        {"end", Qt::Key_End, Qt::NoModifier, {39}, 39},
        {"home", Qt::Key_Home, Qt::NoModifier, {0}, 0},
        {"page down", Qt::Key_PageDown, Qt::NoModifier, {page}, page},
        {"right", Qt::Key_Right, Qt::NoModifier, {page}, page},
        {"left", Qt::Key_Left, Qt::NoModifier, {page}, page},
        // The focus frame moves on, the selection stays.
        {"ctrl+down", Qt::Key_Down, Qt::ControlModifier, {page}, page + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int before = sideways->value();
        QTest::keyClick(list, c.key, c.modifiers);
        EXPECT_EQ(list->GetSelectedItems(), c.selected);
        EXPECT_EQ(list->currentIndex().row(), c.current);
        EXPECT_TRUE(list->hasFocus());
        EXPECT_TRUE(OnScreenIsFresh(list->viewport()));
        // Right and left must scroll the columns sideways, while the current row stays as the
        // table says.
        if (c.key == Qt::Key_Right) {
            EXPECT_GT(sideways->value(), before);
        } else if (c.key == Qt::Key_Left) {
            EXPECT_LT(sideways->value(), before);
        }
    }
    QTest::keyClick(list, Qt::Key_Tab);
    EXPECT_TRUE(edit->hasFocus());
    EXPECT_EQ(list->GetSelectedItems(), (std::vector<int>{page}));
}

TEST_F(ListFixture, WithoutAHostARightPressOpensNothingAndSelectsNothing) {
    Fill({"a", "b", "c"});
    Show();
    ProcessEvents();
    list->SetItemSelected(0, true);
    QWidget* vp = list->viewport();
    QTest::mousePress(vp, Qt::RightButton, Qt::NoModifier, At(2));
    QTest::mouseRelease(vp, Qt::RightButton, Qt::NoModifier, At(2));
    ProcessEvents();
    EXPECT_EQ(list->GetSelectedItems(), (std::vector<int>{0}));
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(list->findChild<QMenu*>(), nullptr);
}

// A page that takes the list's events while it is in front, as the site-popularity page does: it
// turns them into that page's row message, Go and sort, and records what reaches it.
DlgTemplate HostTemplate() {
    return DlgTemplate{950,
                       "Host",
                       300,
                       200,
                       "MS Sans Serif",
                       8,
                       {{1002, DlgKind::ListView, "", 5, 5, 280, 150, CStripedList::kSingleSel}}};
}

class CHostPage : public CPropertyPage, public IStripedListHost {
public:
    CHostPage() : CPropertyPage(HostTemplate()) {
        MapCommand(1001, [this] { m_log.push_back("go"); });
    }
    intptr_t WindowProc(const CPageMessage& msg) override {
        if (msg.message == WM_USER && msg.wParam == 2)
            m_log.push_back("row " + std::to_string(msg.lParam));
        return CPropertyPage::WindowProc(msg);
    }
    bool ListTakesEvents() override { return GetSheet() && GetSheet()->GetActivePage() == this; }
    void OnListLeftPress(int nRow, bool bDoubleClick) override {
        PostMessage(CPageMessage{WM_USER, 2, nRow, {}});
        if (bDoubleClick)
            PostCommand(1001);
    }
    // What the list shows when it tells of the press.
    struct CRightPress {
        QPoint at;
        std::vector<int> selected;
        int curItem;
    };
    void OnListRightPress(const QPoint& globalPos) override {
        m_rights.push_back({globalPos, m_list->GetSelectedItems(), m_list->m_nCurItem});
    }
    void OnListHeadingClick(int nColumn) override {
        m_log.push_back("sort " + std::to_string(nColumn - 1));
    }

    CStripedList* m_list = nullptr;
    std::vector<std::string> m_log;
    std::vector<CRightPress> m_rights;

protected:
    QWidget* CreateControl(const DlgItem& item, QWidget* parent) override {
        // Null for other ids means that this page has no special control for them. The host is set
        // at creation, before any mouse event can reach the list.
        if (item.id != 1002)
            return nullptr;
        m_list = new CStripedList(&EqualNoCase, item.style, parent);
        m_list->SetHost(this);
        return m_list;
    }
    bool OnInitDialog() override {
        CPropertyPage::OnInitDialog();
        // Using the current count as the index appends each heading, so "Site URL" becomes column
        // 2, the one the fixture fills and aims at.
        for (const char* h : {"SlNo.", "Rank", "Site URL", "Links"})
            m_list->InsertColumn(m_list->GetColumnCount(), h, CStripedList::kLeft, 60);
        m_list->SetListFont(m_list->m_font, true);
        return true;
    }
};

class COtherPage : public CPropertyPage {
public:
    COtherPage() : CPropertyPage(DlgTemplate{951, "Other", 300, 200, "MS Sans Serif", 8, {}}) {}
};

// The sheet owns its pages, as the main window does.
class CHostSheet : public CPropertySheet {
public:
    CHostSheet() : CPropertySheet("Test") {
        AddPage(&host);
        AddPage(&other);
    }
    // Runs while the page members still exist; they are destroyed before the base class is.
    ~CHostSheet() override { Shutdown(); }
    CHostPage host;
    COtherPage other;
};

struct HostFixture : ::testing::Test {
    CTempProgramFolder folder;
    CScriptedPrompter prompter;
    std::unique_ptr<CHostSheet> sheet = std::make_unique<CHostSheet>();
    // These references are bound to the window built in the line above, so the window must be
    // declared first and never be replaced.
    CHostPage& host = sheet->host;
    COtherPage& other = sheet->other;

    void SetUp() override {
        sheet->resize(640, 480);
        sheet->show();
        ProcessEvents();
        ASSERT_TRUE(host.IsCreated());
    }
    void TearDown() override {
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->hide();
        ProcessEvents();
    }
    CStripedList& List() { return *host.m_list; }
    void Fill(int rows) {
        for (int i = 0; i < rows; ++i) {
            List().InsertItem(i, std::to_string(i + 1));
            List().SetItemText(i, 2, "site" + std::to_string(i));
        }
        ProcessEvents();
    }
    QPoint At(int row) { return List().visualRect(List().model()->index(row, 2)).center(); }
    QPoint BelowRows() { return QPoint(10, List().viewport()->height() - 5); }
};

// The message is posted, so the log is empty right after the click and filled only once events are
// processed. A press below the rows reports -1, so the page hears of it as well.
TEST_F(HostFixture, LeftPressPostsTheRowUnderThePointer) {
    Fill(3);
    QTest::mouseClick(List().viewport(), Qt::LeftButton, Qt::NoModifier, At(1));
    EXPECT_TRUE(host.m_log.empty()) << "posted, not sent";
    ProcessEvents();
    EXPECT_EQ(host.m_log, (Words{"row 1"}));
    EXPECT_EQ(List().GetSelectedItems(), (std::vector<int>{1}));
    QTest::mouseClick(List().viewport(), Qt::LeftButton, Qt::NoModifier, BelowRows());
    ProcessEvents();
    EXPECT_EQ(host.m_log, (Words{"row 1", "row -1"}));
}

TEST_F(HostFixture, DoubleClickPostsTheRowThenGo) {
    Fill(3);
    QTest::mouseDClick(List().viewport(), Qt::LeftButton, Qt::NoModifier, At(2));
    ProcessEvents();
    // The presses that make up the double click may post the row more than once, so only the last
    // two entries are fixed: the row first, then the command.
    ASSERT_GE(host.m_log.size(), 2u);
    EXPECT_EQ(host.m_log[host.m_log.size() - 2], "row 2");
    EXPECT_EQ(host.m_log.back(), "go");
}

// The host hears of a right press once the list has handled it: a press on a row selects it; one
// outside every row deselects them all and leaves no current row, for the host's row commands.
TEST_F(HostFixture, RightPressIsToldAfterTheListHandledIt) {
    QWidget* vp = List().viewport();
    QTest::mousePress(vp, Qt::RightButton, Qt::NoModifier, BelowRows());
    QTest::mouseRelease(vp, Qt::RightButton, Qt::NoModifier, BelowRows());
    ASSERT_EQ(host.m_rights.size(), 1u);
    EXPECT_EQ(host.m_rights[0].at, vp->mapToGlobal(BelowRows()));
    EXPECT_EQ(host.m_rights[0].curItem, -1);

    Fill(3);
    QTest::mousePress(vp, Qt::RightButton, Qt::NoModifier, At(1));
    QTest::mouseRelease(vp, Qt::RightButton, Qt::NoModifier, At(1));
    ASSERT_EQ(host.m_rights.size(), 2u);
    EXPECT_EQ(host.m_rights[1].at, vp->mapToGlobal(At(1)));
    EXPECT_EQ(host.m_rights[1].selected, (std::vector<int>{1}));
    EXPECT_EQ(host.m_rights[1].curItem, 1);

    QTest::mousePress(vp, Qt::RightButton, Qt::NoModifier, BelowRows());
    QTest::mouseRelease(vp, Qt::RightButton, Qt::NoModifier, BelowRows());
    ASSERT_EQ(host.m_rights.size(), 3u);
    EXPECT_TRUE(host.m_rights[2].selected.empty());
    EXPECT_EQ(host.m_rights[2].curItem, -1);
    vp->grab();
    EXPECT_EQ(List().m_nCurItem, -1) << "no row is drawn highlighted again";
    ProcessEvents();
    EXPECT_TRUE(host.m_log.empty()) << "a right press posts no row message";
}

TEST_F(HostFixture, HeadingClickSortsByTheColumnBeforeIt) {
    Fill(2);
    List().SetItemSelected(1, true);
    QHeaderView* header = List().header();
    // The mode is the column index less one: columns 2, 0 and 3 give 1, -1 and 2. The calls are
    // direct, so the log is complete without processing events.
    for (int col : {2, 0, 3}) {
        const int x = header->sectionViewportPosition(col) + header->sectionSize(col) / 2;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(x, header->height() / 2));
    }
    EXPECT_EQ(host.m_log, (Words{"sort 1", "sort -1", "sort 2"}));
    // A heading is a sort button, not a way to select.
    EXPECT_EQ(List().GetSelectedItems(), (std::vector<int>{1}));
}

TEST_F(HostFixture, WhileAnotherPageIsInFrontTheListKeepsToItself) {
    Fill(3);
    List().SetItemSelected(0, true);
    ASSERT_TRUE(sheet->SetActivePage(&other));
    QWidget* vp = List().viewport();
    QTest::mousePress(vp, Qt::RightButton, Qt::NoModifier, At(2));
    QTest::mouseRelease(vp, Qt::RightButton, Qt::NoModifier, At(2));
    QTest::mouseClick(vp, Qt::LeftButton, Qt::NoModifier, At(1));
    QTest::mouseDClick(vp, Qt::LeftButton, Qt::NoModifier, At(1));
    QHeaderView* header = List().header();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(header->sectionViewportPosition(2) + 5, header->height() / 2));
    ProcessEvents();
    EXPECT_TRUE(host.m_log.empty());
    EXPECT_TRUE(host.m_rights.empty());
    EXPECT_EQ(List().GetSelectedItems(), (std::vector<int>{1})) << "left clicks still select";
}

} // namespace
