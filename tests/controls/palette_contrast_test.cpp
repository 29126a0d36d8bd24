// The program's own colours on a light and on a dark palette: the designed colours where the
// palette is light, readable text (4.5:1) where it is dark, in the colour rule and in what the
// hyperlink label and the striped list really draw.
#include "controls/link_label.h"
#include "controls/palette_colours.h"
#include "controls/striped_list.h"
#include "support/test_env.h"

#include <QImage>
#include <QPalette>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>

namespace {

bool SameLetters(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

// The pages' mark of "*available*": the whole text in the mark colour.
bool MarkAvailable(std::string_view text, std::string_view& shown, size_t& from, size_t& to) {
    if (!SameLetters(text, "*available*"))
        return false;
    shown = text;
    from = 0;
    to = text.size();
    return true;
}

QPalette LightPalette() {
    QPalette p;
    p.setColor(QPalette::Window, QColor(239, 239, 239));
    p.setColor(QPalette::WindowText, Qt::black);
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::AlternateBase, QColor(247, 247, 247));
    p.setColor(QPalette::Text, Qt::black);
    p.setColor(QPalette::Highlight, QColor(48, 140, 198));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, QColor(0, 0, 255));
    p.setColor(QPalette::LinkVisited, QColor(255, 0, 255));
    return p;
}

// A common dark scheme: grey window, light text, a mid-blue link and highlight.
QPalette DarkPalette() {
    QPalette p;
    p.setColor(QPalette::Window, QColor(53, 53, 53));
    p.setColor(QPalette::WindowText, QColor(240, 240, 240));
    p.setColor(QPalette::Base, QColor(42, 42, 42));
    p.setColor(QPalette::AlternateBase, QColor(66, 66, 66));
    p.setColor(QPalette::Text, QColor(230, 230, 230));
    p.setColor(QPalette::Highlight, QColor(42, 130, 218));
    p.setColor(QPalette::HighlightedText, QColor(250, 250, 250));
    p.setColor(QPalette::Link, QColor(42, 130, 218));
    p.setColor(QPalette::LinkVisited, QColor(130, 60, 180));
    return p;
}

// A dark scheme that kept light-scheme link colours and has a deep highlight.
QPalette DarkPaletteWithLightLinks() {
    QPalette p;
    p.setColor(QPalette::Window, QColor(16, 16, 16));
    p.setColor(QPalette::WindowText, QColor(200, 200, 200));
    p.setColor(QPalette::Base, QColor(0, 0, 0));
    p.setColor(QPalette::AlternateBase, QColor(30, 30, 40));
    p.setColor(QPalette::Text, QColor(150, 150, 150));
    p.setColor(QPalette::Highlight, QColor(0, 0, 128));
    p.setColor(QPalette::HighlightedText, QColor(90, 90, 200));
    p.setColor(QPalette::Link, QColor(0, 0, 238));
    p.setColor(QPalette::LinkVisited, QColor(85, 26, 139));
    return p;
}

// The pixel of a rectangle that stands out most from the background: the text's own colour.
QColor Ink(const QImage& img, const QRect& r, const QColor& background) {
    QColor best = background;
    double bestContrast = 1.0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = img.pixelColor(x, y);
            const double contrast = ContrastRatio(c, background);
            if (contrast > bestContrast) {
                bestContrast = contrast;
                best = c;
            }
        }
    return best;
}

} // namespace

TEST(Contrast, FollowsTheWcagDefinition) {
    EXPECT_NEAR(ContrastRatio(Qt::black, Qt::white), 21.0, 1e-9);
    EXPECT_NEAR(ContrastRatio(Qt::white, Qt::white), 1.0, 1e-9);
    EXPECT_NEAR(ContrastRatio(QColor(255, 0, 0), Qt::white), 4.0, 0.01);
    EXPECT_NEAR(ContrastRatio(QColor(119, 119, 119), Qt::white), 4.48, 0.01);
    EXPECT_NEAR(RelativeLuminance(QColor(0, 0, 255)), 0.0722, 1e-6);
}

TEST(Contrast, ADarkPaletteIsAWindowDarkerThanItsText) {
    EXPECT_FALSE(IsDarkPalette(LightPalette()));
    EXPECT_TRUE(IsDarkPalette(DarkPalette()));
    EXPECT_TRUE(IsDarkPalette(DarkPaletteWithLightLinks()));
}

TEST(Contrast, ALightPaletteKeepsTheDesignedColours) {
    const QPalette pal = LightPalette();
    const CLinkColours link = LinkColours(pal);
    EXPECT_EQ(link.link, QColor(0, 0, 238));
    EXPECT_EQ(link.visited, QColor(85, 26, 139));
    EXPECT_EQ(link.hover, pal.color(QPalette::Highlight));
    struct Row {
        int row;
        QColor background;
    };
    for (const Row& r : {Row{0, QColor(240, 240, 220)}, Row{1, QColor(220, 240, 255)},
                         Row{4, QColor(240, 240, 220)}, Row{7, QColor(220, 240, 255)}}) {
        const CStripeColours c = StripeColours(pal, r.row, false);
        EXPECT_EQ(c.background, r.background) << "row " << r.row;
        EXPECT_EQ(c.text, QColor(Qt::black));
        EXPECT_EQ(c.mark, QColor(255, 0, 0));
    }
    const CStripeColours sel = StripeColours(pal, 3, true);
    EXPECT_EQ(sel.background, pal.color(QPalette::Active, QPalette::Highlight));
    EXPECT_EQ(sel.text, pal.color(QPalette::Active, QPalette::HighlightedText));
    EXPECT_EQ(sel.mark, QColor(255, 0, 0));
}

class DarkContrast : public ::testing::TestWithParam<int> {
protected:
    QPalette Palette() const {
        return GetParam() == 0 ? DarkPalette() : DarkPaletteWithLightLinks();
    }
};

TEST_P(DarkContrast, EveryTextReadsOnWhatItIsDrawnOn) {
    const QPalette pal = Palette();
    const QColor window = pal.color(QPalette::Window);
    const CLinkColours link = LinkColours(pal);
    for (const auto& [what, colour] :
         {std::pair{"link", link.link}, {"visited", link.visited}, {"hover", link.hover}})
        EXPECT_GE(ContrastRatio(colour, window), kMinTextContrast) << what;
    for (bool highlighted : {false, true})
        for (int row : {0, 1}) {
            const CStripeColours c = StripeColours(pal, row, highlighted);
            EXPECT_GE(ContrastRatio(c.text, c.background), kMinTextContrast)
                << "row " << row << (highlighted ? " highlighted" : "");
            EXPECT_GE(ContrastRatio(c.mark, c.background), kMinTextContrast)
                << "mark, row " << row << (highlighted ? " highlighted" : "");
        }
    // The stripes come from the palette, and still alternate.
    EXPECT_EQ(StripeColours(pal, 0, false).background, pal.color(QPalette::Base));
    EXPECT_EQ(StripeColours(pal, 1, false).background, pal.color(QPalette::AlternateBase));
}

TEST_P(DarkContrast, ALinkLabelDrawsReadableText) {
    auto page = std::make_unique<QWidget>();
    page->setPalette(Palette());
    page->setAutoFillBackground(true);
    page->resize(300, 60);
    auto* link = new CLinkLabel(page.get());
    link->setText(QStringLiteral("Tips & Tricks"));
    link->move(10, 10);
    link->Attach();
    page->show();
    ProcessEvents();
    const QColor window = Palette().color(QPalette::Window);
    const QImage img = page->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(link->TextColour(), link->LinkColour());
    EXPECT_GE(ContrastRatio(Ink(img, link->geometry(), window), window), kMinTextContrast);
    link->SetVisited(true);
    const QImage visited = page->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_GE(ContrastRatio(Ink(visited, link->geometry(), window), window), kMinTextContrast);
}

TEST_P(DarkContrast, AStripedListDrawsReadableRows) {
    auto window = std::make_unique<QWidget>();
    window->setPalette(Palette());
    window->resize(440, 200);
    auto* list = new CStripedList(&SameLetters, CStripedList::kNoSortHeader, window.get());
    list->setGeometry(0, 0, 420, 180);
    list->InsertColumn(0, "SlNo.", CStripedList::kLeft, 60);
    list->InsertColumn(1, "Words", CStripedList::kLeft, 300);
    list->SetListFont(list->m_font, true);
    list->SetMarkRule(&MarkAvailable);
    const std::vector<std::string> words = {"web design", "*available*", "seo", "*AVAILABLE*"};
    for (size_t i = 0; i < words.size(); ++i) {
        const int row = list->InsertItem(static_cast<int>(i), std::to_string(i + 1));
        list->SetItemText(row, 1, words[i]);
    }
    list->SetItemSelected(2, true);
    list->SetItemSelected(3, true);
    window->show();
    ProcessEvents();
    const QImage img = list->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    for (int row = 0; row < static_cast<int>(words.size()); ++row)
        for (int col : {0, 1}) {
            const QRect cell = list->visualRect(list->model()->index(row, col));
            // The padding left of the text shows the row's background.
            const QColor background = img.pixelColor(cell.left() + 2, cell.center().y());
            EXPECT_EQ(background,
                      StripeColours(list->palette(), row, list->IsItemSelected(row)).background);
            const QColor ink = Ink(img, cell.adjusted(1, 1, -1, -1), background);
            EXPECT_GE(ContrastRatio(ink, background), kMinTextContrast)
                << "row " << row << " column " << col << " ink " << ink.name().toStdString()
                << " on " << background.name().toStdString();
        }
}

INSTANTIATE_TEST_SUITE_P(Palettes, DarkContrast, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param == 0 ? std::string("GreyWindow")
                                                    : std::string("BlackWindowLightLinks");
                         });
