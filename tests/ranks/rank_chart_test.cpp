#include "ranks/rank_chart.h"
#include "support/test_env.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

const std::vector<CRankSeries> kTwoSites = {
    {"example.com, Tranco", {{"2026-10-01", 120}, {"2026-11-01", 95}, {"2026-12-01", 80}}},
    {"example.org, Tranco", {{"2026-10-01", 150}, {"2026-12-01", 210}}},
};

TEST(RankChart, RankOneIsAtTheTopAndTheAxisIsZoomedToTheData) {
    const QRectF rect(0, 0, 800, 500);
    const CRankChartScale s = RankChartScale(kTwoSites, rect);
    EXPECT_FALSE(s.logarithmic);
    EXPECT_LE(s.minRank, 80);
    EXPECT_GT(s.minRank, 1) << "zoomed, not from rank 1";
    EXPECT_GE(s.maxRank, 210);
    EXPECT_LT(s.maxRank, 300);
    EXPECT_LT(s.Y(80), s.Y(210)) << "a better rank is higher up";
    EXPECT_LT(s.X("2026-10-01"), s.X("2026-11-01"));
    EXPECT_NEAR(s.X("2026-10-01"), s.left, 1e-9);
    EXPECT_NEAR(s.X("2026-12-01"), s.right, 1e-9);
    for (int64_t t : RankTicks(s)) {
        EXPECT_GE(t, s.minRank);
        EXPECT_LE(t, s.maxRank);
    }
}

TEST(RankChart, WideRangesAreLogarithmicWithRoundMarks) {
    const std::vector<CRankSeries> wide = {
        {"a.com, Tranco", {{"2026-01-01", 3}, {"2026-02-01", 40000}}}};
    const CRankChartScale s = RankChartScale(wide, QRectF(0, 0, 800, 500));
    EXPECT_TRUE(s.logarithmic);
    EXPECT_GE(s.minRank, 1);
    const auto ticks = RankTicks(s);
    ASSERT_FALSE(ticks.empty());
    for (int64_t t : ticks) {
        const std::string d = std::to_string(t);
        EXPECT_TRUE(d[0] == '1' || d[0] == '2' || d[0] == '5') << t;
        EXPECT_EQ(d.find_first_not_of('0', 1), std::string::npos) << t;
    }
    // Equal factors take equal room: 10 to 100 as 100 to 1000.
    EXPECT_NEAR(s.Y(100) - s.Y(10), s.Y(1000) - s.Y(100), 1e-6);
}

TEST(RankChart, DatesAreCheckedAndBadPointsLeftOut) {
    EXPECT_EQ(DayOfDate("1970-01-02"), 1);
    EXPECT_EQ(DayOfDate("2026-02-31"), -1);
    EXPECT_EQ(DayOfDate("2026-1-01"), -1);
    const std::vector<CRankSeries> odd = {
        {"x", {{"2026-02-31", 5}, {"2026-03-01", 0}, {"2026-03-02", 7}}}};
    const CRankChartScale s = RankChartScale(odd, QRectF(0, 0, 400, 300));
    EXPECT_EQ(s.minRank, 6);
    EXPECT_EQ(s.firstDay, s.lastDay) << "one good point";
}

QPalette Dark() {
    QPalette p;
    p.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
    p.setColor(QPalette::WindowText, QColor(0xEE, 0xEE, 0xEE));
    p.setColor(QPalette::Base, QColor(0x10, 0x10, 0x10));
    p.setColor(QPalette::Text, QColor(0xF0, 0xF0, 0xF0));
    return p;
}

TEST(RankChart, DrawnFromThePaletteAndSavedAsSvgAndPng) {
    for (const QPalette& palette : {QPalette(QColor(0xF0, 0xF0, 0xF0)), Dark()}) {
        QImage image(640, 400, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        DrawRankChart(painter, QRectF(0, 0, 640, 400), kTwoSites, palette);
        painter.end();
        EXPECT_EQ(image.pixelColor(2, 2), palette.color(QPalette::Base));
        // The first site's line ends higher (better) than the second's.
        const CRankChartScale s = RankChartScale(kTwoSites, QRectF(0, 0, 640, 400));
        const auto x = static_cast<int>(s.right) - 1;
        EXPECT_NE(image.pixelColor(x, static_cast<int>(s.Y(80))), palette.color(QPalette::Base));
    }
    CTempProgramFolder folder;
    std::string error;
    ASSERT_TRUE(
        SaveRankChart(folder.PathOf("chart.svg"), kTwoSites, QPalette(), QSize(640, 400), error))
        << error;
    QFile svg(QString::fromStdString(folder.PathOf("chart.svg")));
    ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
    const QByteArray text = svg.readAll();
    EXPECT_TRUE(text.contains("<svg"));
    EXPECT_TRUE(text.contains("example.org, Tranco"));
    EXPECT_TRUE(text.contains("2026-10-01"));
    ASSERT_TRUE(
        SaveRankChart(folder.PathOf("chart.PNG"), kTwoSites, QPalette(), QSize(320, 200), error))
        << error;
    EXPECT_EQ(QImage(QString::fromStdString(folder.PathOf("chart.PNG"))).size(), QSize(320, 200));
    EXPECT_FALSE(
        SaveRankChart(folder.PathOf("no/chart.png"), kTwoSites, QPalette(), QSize(32, 32), error));
    EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
}

} // namespace
