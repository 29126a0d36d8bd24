#include "live/live_map.h"
#include "live/live_map_layout.h"
#include "live/live_session.h"
#include "support/test_env.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>

namespace {

std::vector<CLiveMapGroupIn> Groups(size_t groups, size_t keywords) {
    std::vector<CLiveMapGroupIn> out(groups);
    for (size_t g = 0; g < groups; ++g)
        out[g].name = "group " + std::to_string(g);
    // Uneven sizes, as real groups are: the first groups get most, none is empty.
    for (size_t k = 0; k < keywords; ++k) {
        const double share = static_cast<double>(k) / static_cast<double>(keywords);
        const auto g = static_cast<size_t>(static_cast<double>(groups) * share * share);
        out[g].leaves.push_back({"keyword " + std::to_string(k), static_cast<double>(k % 37)});
    }
    return out;
}

double AngleOf(const CLiveMapNode& n) {
    double a = std::atan2(n.y, n.x) + std::numbers::pi / 2; // the first spoke at the top
    while (a < 0)
        a += 2 * std::numbers::pi;
    return a;
}

// The leaves of a run's map are weighed on one scale: page views when the run has any (a
// keyword without an article is then the smallest, however good its score), else the score.
TEST(LiveMapLayout, ARunsLeavesAreWeighedOnOneScale) {
    const auto radii = [](const CLiveResult& r) {
        std::map<std::string, double> out;
        for (const CLiveMapNode& n : LayOutLiveMap("seo", LiveMapGroupsOf(r)).nodes)
            if (n.kind == CLiveMapNode::EKind::Leaf)
                out[n.text] = n.radius;
        return out;
    };
    CLiveResult r;
    r.groups = {{"tools", 4}};
    const std::pair<const char*, double> rows[] = {
        {"seo tools", 0.5}, {"seo tools free", 1}, {"best seo tools", 3}, {"seo tools list", 0.1}};
    for (const auto& [keyword, score] : rows) {
        r.rows.push_back(CLiveRow{keyword, 1, 1, "seo", false});
        CLiveInsight in;
        in.group = "tools";
        in.score = score;
        r.insight.push_back(in);
    }
    std::map<std::string, double> by = radii(r);
    EXPECT_GT(by["best seo tools"], by["seo tools free"]) << "no views: by score";
    EXPECT_GT(by["seo tools free"], by["seo tools"]);

    r.insight[0].wikiViews = 120; // a small figure, far above any score
    by = radii(r);
    EXPECT_GT(by["seo tools"], by["best seo tools"]) << "views weigh every leaf";
    EXPECT_EQ(by["best seo tools"], by["seo tools free"]) << "no article: the smallest size";

    // Only so many leaves fit: among those without views, the better score is shown.
    std::vector<std::string> shown;
    for (const CLiveMapNode& n : LayOutLiveMap("seo", LiveMapGroupsOf(r), 3).nodes)
        if (n.kind == CLiveMapNode::EKind::Leaf)
            shown.push_back(n.text);
    EXPECT_EQ(shown, (std::vector<std::string>{"seo tools", "best seo tools"}));
}

TEST(LiveMapLayout, ThreeHundredKeywordsAreSummarisedAndNothingIsLost) {
    const auto groups = Groups(24, 300);
    const CLiveMapLayout map = LayOutLiveMap("seo", groups);
    EXPECT_LE(map.leavesShown, kLiveMapMaxLeaves);
    EXPECT_EQ(map.groupsShown, kLiveMapMaxGroups - 1);
    size_t represented = 0;
    std::map<int, size_t> perGroup; // group node -> leaves and "more" counts below it
    for (size_t i = 0; i < map.nodes.size(); ++i) {
        const CLiveMapNode& n = map.nodes[i];
        EXPECT_LE(std::abs(n.x), 1.0);
        EXPECT_LE(std::abs(n.y), 1.0);
        if (n.parent > 0)
            perGroup[n.parent] += n.count;
        if (n.kind == CLiveMapNode::EKind::More && n.parent == 0)
            represented += n.count; // the groups not shown
        if (n.kind == CLiveMapNode::EKind::Group)
            represented += n.count;
    }
    EXPECT_EQ(represented, 300u) << "every keyword is shown or counted";
    for (const auto& [node, count] : perGroup)
        EXPECT_EQ(count, map.nodes[static_cast<size_t>(node)].count)
            << "a group's leaves and its \"more\" add up to its size";
}

TEST(LiveMapLayout, GroupsKeepToTheirOwnShareOfTheCircle) {
    const CLiveMapLayout map = LayOutLiveMap("seo", Groups(8, 90));
    std::map<int, std::pair<double, double>> span; // group -> min, max angle of its leaves
    for (const CLiveMapNode& n : map.nodes) {
        if (n.parent <= 0)
            continue;
        auto [it, fresh] = span.try_emplace(n.group, AngleOf(n), AngleOf(n));
        it->second.first = std::min(it->second.first, AngleOf(n));
        it->second.second = std::max(it->second.second, AngleOf(n));
    }
    ASSERT_EQ(span.size(), 8u);
    double last = -1;
    for (const auto& [group, range] : span) {
        EXPECT_GT(range.first, last) << "group " << group << " overlaps the one before";
        last = range.second;
    }
}

TEST(LiveMapLayout, HeavierLeavesAreLargerAndSmallRunsShowEverything) {
    std::vector<CLiveMapGroupIn> groups(2);
    groups[0] = {"tools", {{"a", 1}, {"b", 100}, {"c", 25}}};
    groups[1] = {"other", {{"d", 0}}};
    const CLiveMapLayout map = LayOutLiveMap("seo", groups);
    EXPECT_EQ(map.leavesShown, 4u);
    std::map<std::string, double> radius;
    for (const CLiveMapNode& n : map.nodes) {
        EXPECT_NE(n.kind, CLiveMapNode::EKind::More);
        radius[n.text] = n.radius;
    }
    EXPECT_GT(radius["b"], radius["c"]);
    EXPECT_GT(radius["c"], radius["a"]);
    EXPECT_GE(radius["a"], radius["d"]);
    EXPECT_EQ(map.nodes[0].kind, CLiveMapNode::EKind::Seed);
    EXPECT_EQ(LayOutLiveMap("seo", {}).nodes.size(), 1u) << "the seed alone";
}

QPalette DarkPalette() {
    QPalette p;
    p.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
    p.setColor(QPalette::WindowText, QColor(0xEE, 0xEE, 0xEE));
    p.setColor(QPalette::Base, QColor(0x18, 0x18, 0x18));
    p.setColor(QPalette::Text, QColor(0xF0, 0xF0, 0xF0));
    p.setColor(QPalette::Mid, QColor(0x60, 0x60, 0x60));
    return p;
}

TEST(LiveMap, DrawingFollowsThePalette) {
    const CLiveMapLayout map = LayOutLiveMap("seo", Groups(5, 40));
    for (const QPalette& palette : {QPalette(QColor(0xF0, 0xF0, 0xF0)), DarkPalette()}) {
        QImage image(600, 480, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::magenta);
        QPainter painter(&image);
        DrawLiveMap(painter, QRectF(0, 0, 600, 480), map, palette);
        painter.end();
        EXPECT_EQ(image.pixelColor(0, 0), palette.color(QPalette::Base));
        size_t drawn = 0;
        for (int y = 0; y < image.height(); y += 3)
            for (int x = 0; x < image.width(); x += 3)
                drawn += image.pixelColor(x, y) != palette.color(QPalette::Base) ? 1 : 0;
        EXPECT_GT(drawn, 200u) << "the map is drawn";
        // Group colours stand out from the background on either palette.
        const QColor base = palette.color(QPalette::Base);
        for (int g = 0; g < 5; ++g)
            EXPECT_GT(std::abs(LiveGroupColour(g, 5, palette).lightness() - base.lightness()), 60);
    }
}

TEST(LiveMap, SavedAsSvgAndPngOrSaysWhyNot) {
    CTempProgramFolder folder;
    const CLiveMapLayout map = LayOutLiveMap("coffee beans", Groups(3, 12));
    std::string error;
    const std::string svg = folder.Folder() + "map.svg";
    ASSERT_TRUE(SaveLiveMap(svg, map, QPalette(), QSize(800, 600), error)) << error;
    QFile f(QString::fromStdString(svg));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_TRUE(text.contains("<svg"));
    EXPECT_TRUE(text.contains("coffee beans"));
    EXPECT_TRUE(text.contains("group 0"));

    const std::string png = folder.Folder() + "map.png";
    ASSERT_TRUE(SaveLiveMap(png, map, QPalette(), QSize(640, 480), error)) << error;
    const QImage image(QString::fromStdString(png));
    EXPECT_EQ(image.size(), QSize(640, 480));

    EXPECT_FALSE(
        SaveLiveMap(folder.Folder() + "missing/map.png", map, QPalette(), QSize(64, 64), error));
    EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
}

} // namespace
