// The result list on its own page of a small window.
#include "keywords/big_list.h"
#include "keywords_ui_env.h"

#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QTest>

namespace {

struct BigList : KeywordUiFixture {
    CBigList* list = nullptr;
    void SetUp() override {
        KeywordUiFixture::SetUp();
        OpenWindow();
        sheet->SetActivePage(&tabs->lycos);
        list = tabs->lycos.List();
        ASSERT_NE(list, nullptr);
    }
    QPoint CellCentre(int row, int column) {
        return list->visualRect(list->Model().index(row, column)).center();
    }
    // What the word cell of a row must show: the text in bold Arial of 14 pixels, inset by two
    // blanks on each side, cut at the right with an ellipsis, on the row's background.
    QImage ExpectedWordCell(const QImage& shown, int row, const QString& text) {
        const QRect cell = list->visualRect(list->Model().index(row, 1));
        QImage expected(cell.size(), shown.format());
        expected.fill(shown.pixelColor(cell.right() - 1, cell.top() + 1));
        QFont font(QStringLiteral("Arial"));
        font.setStyleHint(QFont::SansSerif); // a variable-pitch "Swiss" face where Arial is not
        font.setPixelSize(14);
        font.setBold(true);
        const QFontMetrics fm(font);
        const int offset = 2 * fm.horizontalAdvance(QLatin1Char(' '));
        const QRect r = QRect(QPoint(0, 0), cell.size()).adjusted(offset, 0, -offset, 0);
        QPainter p(&expected);
        p.setFont(font);
        p.setPen(Qt::black);
        p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   fm.elidedText(text, Qt::ElideRight, r.width()));
        return expected;
    }
    QImage ShownWordCell(const QImage& shown, int row) {
        return shown.copy(list->visualRect(list->Model().index(row, 1)));
    }
    QColor PixelAt(const QImage& image, int row) {
        // Left part of the word column: background, away from the text.
        const QRect r = list->visualRect(list->Model().index(row, 1));
        return image.pixelColor(r.right() - 2, r.top() + 1);
    }
};

} // namespace

TEST_F(BigList, ServesNumbersWordsAndCountsFromItsOwnCopies) {
    std::vector<std::string> words = {"alpha", "beta"};
    list->SetRows(words, {"10", "-"});
    words.clear();
    EXPECT_EQ(list->GetItemCount(), 2);
    const CBigListModel& m = list->Model();
    EXPECT_EQ(m.CellText(0, 0), "1");
    EXPECT_EQ(m.CellText(0, 1), "alpha");
    EXPECT_EQ(m.CellText(0, 2), "10");
    EXPECT_EQ(m.CellText(1, 0), "2");
    EXPECT_EQ(m.CellText(1, 2), "-");
    EXPECT_EQ(m.CellText(2, 1), "");
    EXPECT_EQ(m.CellText(-1, 0), "");
    EXPECT_EQ(list->Model().data(list->Model().index(1, 1), Qt::DisplayRole).toString(), "beta");
}

TEST_F(BigList, FontIsBoldArialFourteenPixels) {
    const QFont& f = list->ListFont();
    EXPECT_EQ(f.family(), "Arial");
    EXPECT_EQ(f.pixelSize(), 14);
    EXPECT_EQ(f.weight(), QFont::Bold);
    EXPECT_FALSE(f.italic());
    EXPECT_FALSE(f.underline());
    EXPECT_EQ(list->font().pixelSize(), 14);
    EXPECT_FALSE(list->header()->sectionsClickable());
    EXPECT_FALSE(list->isSortingEnabled());
    // And the rows are drawn in it.
    list->SetRows({"Wide words"}, {"1"});
    ProcessEvents();
    const QImage shown = list->viewport()->grab().toImage();
    EXPECT_EQ(ShownWordCell(shown, 0), ExpectedWordCell(shown, 0, QStringLiteral("Wide words")));
}

TEST_F(BigList, RowsAreStripedAndTheSelectedRowIsHighlightedAcrossTheRow) {
    list->SetRows({"a", "b", "c"}, {"1", "2", "3"});
    list->SelectRow(2);
    ProcessEvents();
    const QImage image = list->viewport()->grab().toImage();
    EXPECT_EQ(PixelAt(image, 0), QColor(240, 255, 255));
    EXPECT_EQ(PixelAt(image, 1), QColor(255, 255, 255));
    const QColor highlight = list->palette().color(QPalette::Active, QPalette::Highlight);
    EXPECT_EQ(PixelAt(image, 2), highlight);
    // The whole row, number and count columns too.
    const QRect count = list->visualRect(list->Model().index(2, 2));
    EXPECT_EQ(image.pixelColor(count.right() - 2, count.top() + 1), highlight);
    const QRect number = list->visualRect(list->Model().index(2, 0));
    EXPECT_EQ(image.pixelColor(number.left() + 1, number.top() + 1), highlight);
}

TEST_F(BigList, SelectedRowStaysUntilNewRowsArrive) {
    list->SetRows({"a", "b", "c"}, {"1", "2", "3"});
    EXPECT_EQ(list->SelectedRow(), -1);
    EXPECT_FALSE(list->HasSelectedRow());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, CellCentre(1, 1));
    EXPECT_EQ(list->SelectedRow(), 1);
    EXPECT_EQ(list->SelectedWord(), "b");
    // The selection goes away, the selected row stays.
    list->clearSelection();
    EXPECT_EQ(list->SelectedRow(), 1);
    EXPECT_EQ(list->SelectedWord(), "b");
    list->SetRows({"x"}, {"1"});
    EXPECT_EQ(list->SelectedRow(), -1);
    EXPECT_EQ(list->SelectedWord(), "");
}

TEST_F(BigList, WithNoRowsNoRowCountsAsSelected) {
    list->SetRows({"a", "b"}, {"1", "2"});
    list->SelectRow(1);
    ASSERT_TRUE(list->HasSelectedRow());
    // Emptied without new results: the index remains but points past the rows.
    list->DeleteAllItems();
    EXPECT_EQ(list->GetItemCount(), 0);
    EXPECT_FALSE(list->HasSelectedRow());
    EXPECT_EQ(list->SelectedWord(), "");
}

TEST_F(BigList, LongWordsAreElidedButKeptWhole) {
    const std::string longWord(400, 'w');
    list->SetRows({longWord}, {"1"});
    ProcessEvents();
    const QImage shown = list->viewport()->grab().toImage();
    // Drawn cut with an ellipsis: neither the whole word clipped nor anything else.
    EXPECT_EQ(ShownWordCell(shown, 0),
              ExpectedWordCell(shown, 0, QString::fromStdString(longWord)));
    list->SelectRow(0);
    EXPECT_EQ(list->SelectedWord(), longWord);
}

TEST_F(BigList, DoubleClickAnywherePostsTheLookupToTheMainWindow) {
    list->SetRows({"a"}, {"1"});
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {},
                       QPoint(4, list->viewport()->height() - 4));
    EXPECT_EQ(sheet->m_nLookupRelays, 0); // posted, not sent
    ASSERT_TRUE(WaitUntil([&] { return sheet->m_nLookupRelays == 1; }));
}
