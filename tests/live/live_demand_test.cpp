#include "live/live_demand.h"

#include <gtest/gtest.h>

namespace {

// A real-shaped answer of the query API: one title normalised, one redirected after its
// normalisation, one missing, one invalid, one a page outside the articles.
constexpr char kTitlesAnswer[] = R"json({"batchcomplete":"","query":{
  "normalized":[{"from":"seo tools","to":"Seo tools"},{"from":"rust lang","to":"Rust lang"},
                {"from":"talk:seo","to":"Talk:Seo"}],
  "redirects":[{"from":"Rust lang","to":"Rust (programming language)"}],
  "pages":{
    "-1":{"ns":0,"title":"Seo tools","missing":""},
    "123":{"pageid":123,"ns":0,"title":"Rust (programming language)"},
    "456":{"pageid":456,"ns":0,"title":"Search engine optimization"},
    "789":{"pageid":789,"ns":1,"title":"Talk:Seo"},
    "-2":{"title":"a|b","invalidreason":"bad","invalid":""}}}})json";

TEST(WikiTitles, NormalisationAndRedirectsAreFollowedAndMissingTitlesGetNoFigure) {
    std::map<std::string, std::optional<std::string>> titles;
    std::string error;
    const std::vector<std::string> asked = {"seo tools", "rust lang", "Search engine optimization",
                                            "talk:seo", "not asked back"};
    ASSERT_TRUE(ReadWikiTitles(kTitlesAnswer, asked, titles, error)) << error;
    EXPECT_EQ(titles.at("seo tools"), std::nullopt) << "missing: no guess";
    EXPECT_EQ(titles.at("rust lang"), "Rust (programming language)");
    EXPECT_EQ(titles.at("Search engine optimization"), "Search engine optimization");
    EXPECT_EQ(titles.at("talk:seo"), std::nullopt) << "not an article";
    EXPECT_EQ(titles.at("not asked back"), std::nullopt);
}

TEST(WikiTitles, AnswersThatAreNotTheQueryApiAreErrors) {
    for (const char* bad :
         {"", "[]", "<html>", R"({"error":{"code":"badtitle"}})", R"({"query":[]})"}) {
        std::map<std::string, std::optional<std::string>> titles;
        std::string error;
        EXPECT_FALSE(ReadWikiTitles(bad, {"x"}, titles, error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
}

TEST(WikiTitles, BatchesHoldFiftyDistinctTitlesAndNoSeparator) {
    std::vector<std::string> keywords;
    for (int i = 0; i < 120; ++i)
        keywords.push_back("kw " + std::to_string(i % 110));
    keywords.push_back("a|b");
    keywords.push_back("  ");
    const auto batches = WikiTitleBatches(keywords);
    ASSERT_EQ(batches.size(), 3u);
    EXPECT_EQ(batches[0].size(), 50u);
    EXPECT_EQ(batches[1].size(), 50u);
    EXPECT_EQ(batches[2].size(), 10u);
    EXPECT_EQ(batches[0][0], "kw 0");
}

TEST(WikiTitles, AddressJoinsEncodedTitles) {
    EXPECT_EQ(WikiTitlesUrl(kDefaultWikiTitlesUrl, "de", {"seo tools", "caf\xC3\xA9&co"}),
              "https://de.wikipedia.org/w/api.php?action=query&format=json&redirects=1&titles="
              "seo%20tools%7Ccaf%C3%A9%26co");
}

struct CMonthsCase {
    std::time_t now;
    const char* first;
    const char* last;
    const char* start;
    const char* end;
};

TEST(WikiPageviews, TheTwelveFullMonthsBeforeTheCurrentOneInUtc) {
    const CMonthsCase cases[] = {
        // 2027-01-01 00:00:00 UTC: December 2026 is the last full month.
        {1798761600, "2026-01", "2026-12", "20260101", "20261231"},
        // 2026-03-15: a leap-free February ends on the 28th.
        {1773532800, "2025-03", "2026-02", "20250301", "20260228"},
        // 2024-03-01: February 2024 has 29 days.
        {1709251200, "2023-03", "2024-02", "20230301", "20240229"},
    };
    for (const CMonthsCase& c : cases) {
        const auto months = LastFullMonths(c.now);
        ASSERT_EQ(months.size(), 12u);
        EXPECT_EQ(months.front(), c.first);
        EXPECT_EQ(months.back(), c.last);
        EXPECT_EQ(WikiPageviewsUrl("{project}/{article}/{start}/{end}", "en.wikipedia",
                                   "AC/DC fan club", months),
                  std::string("en.wikipedia/AC%2FDC_fan_club/") + c.start + "/" + c.end);
    }
}

TEST(WikiPageviews, MonthsWithoutDataAreAbsentAndBadItemsSkipped) {
    constexpr char kAnswer[] = R"({"items":[
      {"project":"en.wikipedia","article":"Rust","granularity":"monthly","timestamp":"2026010100",
       "access":"all-access","agent":"user","views":1200},
      {"timestamp":"2026030100","views":900},
      {"timestamp":"2026040100","views":-5},
      {"timestamp":"x","views":3},
      {"timestamp":"2026050100"}]})";
    std::map<std::string, int64_t> views;
    std::string error;
    ASSERT_TRUE(ReadWikiPageviews(kAnswer, views, error)) << error;
    EXPECT_EQ(views, (std::map<std::string, int64_t>{{"2026-01", 1200}, {"2026-03", 900}}));
    EXPECT_FALSE(ReadWikiPageviews(R"({"type":"not found"})", views, error));
}

TEST(WikiProject, OnlyPlainLanguageCodesMakeAProject) {
    EXPECT_EQ(WikiProject("en"), "en.wikipedia");
    EXPECT_EQ(WikiProject("PT-br"), "pt-br.wikipedia");
    EXPECT_EQ(WikiProject("e"), "");
    EXPECT_EQ(WikiProject("en/../x"), "");
}

TEST(LiveScore, AgreementAndPlaceBothCount) {
    EXPECT_DOUBLE_EQ(LiveScore({1}), 1.0);
    EXPECT_DOUBLE_EQ(LiveScore({1, 2, 4}), 1.75);
    EXPECT_DOUBLE_EQ(LiveScore({}), 0.0);
    EXPECT_GT(LiveScore({2, 2, 2}), LiveScore({1})) << "three sources at second beat one at first";
}

} // namespace
