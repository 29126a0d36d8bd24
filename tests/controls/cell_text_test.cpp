#include "controls/cell_text.h"
#include "controls/steady_scroll_bar.h"
#include "support/test_env.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A cell's text as the list used to draw it, and as CCellText draws it: both onto white under
// the same clip, which is wider than the text's rectangle as a list cell's is.
QImage Paint(const QFont& font, const QRect& r, Qt::Alignment align, const std::string& text,
             CCellText* cache, Qt::LayoutDirection direction = Qt::LeftToRight) {
    QImage image(520, 48, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setLayoutDirection(direction);
    p.setFont(font);
    p.setPen(Qt::black);
    p.setClipRect(r.adjusted(-6, -4, 6, 4));
    if (cache) {
        cache->Draw(p, r, align, text);
    } else {
        const QString s = QString::fromStdString(text);
        p.drawText(r, static_cast<int>(align | Qt::AlignVCenter | Qt::TextSingleLine),
                   QFontMetrics(p.font()).elidedText(s, Qt::ElideRight, std::max(0, r.width())));
    }
    return image;
}

QFont Font(const char* family, int px, bool bold) {
    QFont f{QString::fromLatin1(family)};
    f.setPixelSize(px);
    f.setBold(bold);
    return f;
}

TEST(CellText, DrawsEveryTextExactlyAsThePainterWould) {
    // Kerning pairs and ligatures, right-to-left scripts, texts too long for the cell, spaces
    // at either end, the characters the painter turns into spaces, a cell narrower than "…".
    const std::vector<std::string> texts = {
        "www.Site12.example.com",
        "< 100000",
        "-",
        "Taken [DNS: ",
        "AVA To Ta",
        "office ff",
        "a very long long long site name that will be elided.example.org",
        "trail  ",
        "  lead",
        "\xc3\xbcmlaut \xc3\x9f fa\xc3\xa7"
        "ade",
        "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d abc",
        "\xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7",
        "\xe4\xb8\xad\xe6\x96\x87\xe7\xbd\x91",
        "tab\there",
        "cr\rlf\nend",
        "a&b"};
    const QFont fonts[] = {Font("Arial", 14, true), Font("DejaVu Sans", 13, false),
                           Font("Liberation Sans", 16, false)};
    const Qt::Alignment aligns[] = {Qt::AlignLeft, Qt::AlignRight, Qt::AlignHCenter};
    const QRect rects[] = {QRect(10, 6, 300, 20), QRect(10, 6, 61, 17), QRect(10, 8, 150, 13),
                           QRect(10, 6, 4, 20)};
    CCellText cache;
    for (const QFont& font : fonts)
        for (Qt::Alignment align : aligns)
            for (const QRect& r : rects)
                for (const std::string& text : texts) {
                    SCOPED_TRACE(font.family().toStdString() + " " + std::to_string(align) + " " +
                                 std::to_string(r.width()) + "x" + std::to_string(r.height()) +
                                 " \"" + text + "\"");
                    const QImage want = Paint(font, r, align, text, nullptr);
                    // Twice: the first draw shapes the text, the second draws the kept line.
                    EXPECT_EQ(Paint(font, r, align, text, &cache), want);
                    EXPECT_EQ(Paint(font, r, align, text, &cache), want);
                }
}

TEST(CellText, AChangedFontOrWidthIsNeverDrawnFromAnOldLine) {
    CCellText cache;
    const std::string text = "www.example-site.com";
    const QFont small = Font("Arial", 12, false), big = Font("Arial", 18, true);
    const QRect wide(10, 6, 300, 24), narrow(10, 6, 90, 24);
    const auto same = [&](const QFont& f, const QRect& r) {
        return Paint(f, r, Qt::AlignLeft, text, &cache) ==
               Paint(f, r, Qt::AlignLeft, text, nullptr);
    };
    EXPECT_TRUE(same(small, wide));
    EXPECT_TRUE(same(big, wide));   // the font changed
    EXPECT_TRUE(same(big, narrow)); // elided anew for the narrower cell
    EXPECT_TRUE(same(small, narrow));
    EXPECT_TRUE(same(small, wide));
    // Right to left the painter's own placing is used.
    EXPECT_EQ(Paint(big, narrow, Qt::AlignLeft, text, &cache, Qt::RightToLeft),
              Paint(big, narrow, Qt::AlignLeft, text, nullptr, Qt::RightToLeft));
}

TEST(CellText, KeepsABoundedNumberOfLines) {
    CCellText cache;
    const QFont font = Font("Arial", 14, true);
    const QRect r(10, 6, 200, 20);
    for (size_t i = 0; i < CCellText::kMaxLines + 10; ++i)
        Paint(font, r, Qt::AlignLeft, "row " + std::to_string(i), &cache);
    EXPECT_LE(cache.Lines(), CCellText::kMaxLines);
    EXPECT_GT(cache.Lines(), 0u);
    EXPECT_EQ(Paint(font, r, Qt::AlignLeft, "row 3", &cache),
              Paint(font, r, Qt::AlignLeft, "row 3", nullptr));
}

// A steady bar beside a plain one with the same size and numbers: what each paints must match
// after every change, and the steady one draws anew only when its picture changes.
struct BarPair : ::testing::Test {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    CSteadyScrollBar* steady = new CSteadyScrollBar(Qt::Vertical, window.get());
    QScrollBar* plain = new QScrollBar(Qt::Vertical, window.get());

    void SetUp() override {
        // Away from the pointer, which would show one bar hovered.
        window->setGeometry(300, 300, 100, 260);
        steady->setGeometry(20, 10, 16, 240);
        plain->setGeometry(60, 10, 16, 240);
        Set(0, 990, 8, 990);
        window->show();
        ProcessEvents();
    }
    void Set(int min, int max, int page, int value) {
        for (QScrollBar* bar : {static_cast<QScrollBar*>(steady), plain}) {
            bar->setRange(min, max);
            bar->setPageStep(page);
            bar->setValue(value);
        }
    }
    // The steady bar says it covers itself, so its grab has no alpha channel: compare colours.
    bool Alike() {
        return steady->grab().toImage().convertToFormat(QImage::Format_ARGB32) ==
               plain->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    }
};

TEST_F(BarPair, PaintsWhatAFreshBarPaintsAndRedrawsOnlyWhenThePictureChanges) {
    ASSERT_TRUE(Alike());
    const int fresh = steady->FreshPaints();
    // A row more at the end of a long list: the handle is already at its least length.
    Set(0, 991, 8, 991);
    EXPECT_TRUE(Alike());
    EXPECT_EQ(steady->FreshPaints(), fresh);

    Set(0, 991, 8, 0); // the handle goes to the top
    EXPECT_TRUE(Alike());
    EXPECT_GT(steady->FreshPaints(), fresh);

    Set(0, 3, 8, 1); // a short list: a long handle
    EXPECT_TRUE(Alike());
    Set(0, 0, 8, 0); // nothing to scroll
    EXPECT_TRUE(Alike());

    for (QScrollBar* bar : {static_cast<QScrollBar*>(steady), plain})
        bar->setEnabled(false);
    EXPECT_TRUE(Alike());
    for (QScrollBar* bar : {static_cast<QScrollBar*>(steady), plain}) {
        bar->setEnabled(true);
        bar->resize(16, 120);
    }
    EXPECT_TRUE(Alike());
}

} // namespace
