// New and gone between two runs, counting only the queries both really answered.
#include "live/live_compare.h"

#include <gtest/gtest.h>

namespace {

using Strings = std::vector<std::string>;

CLiveStoredQuery Q(const std::string& source, const std::string& query, const std::string& status,
                   Strings suggestions = {}) {
    return CLiveStoredQuery{source, query, status, false, std::move(suggestions)};
}

struct CCase {
    const char* name;
    std::vector<CLiveStoredQuery> older, newer;
    Strings added, gone;
    bool partial;
};

TEST(LiveCompare, CountsOnlyWhatBothRunsAnswered) {
    const std::vector<CCase> cases = {
        {"both answered everything",
         {Q("google", "seo", "ok", {"seo tools", "seo audit"})},
         {Q("google", "seo", "ok", {"SEO  tools", "seo news"})},
         {"seo news"},
         {"seo audit"},
         false},
        {"a source paused in the newer run hides none of its keywords as gone",
         {Q("google", "seo", "ok", {"seo tools"}), Q("bing", "seo", "ok", {"bing only"})},
         {Q("google", "seo", "ok", {"seo tools"}), Q("bing", "seo", "http 429")},
         {},
         {},
         true},
        {"a source that failed in the older run makes nothing new",
         {Q("google", "seo", "ok", {"seo tools"}), Q("bing", "seo", "timed out")},
         {Q("google", "seo", "ok", {"seo tools"}), Q("bing", "seo", "ok", {"bing only"})},
         {},
         {},
         true},
        {"a keyword another query still finds is not gone",
         {Q("google", "seo", "ok", {"seo tools"}), Q("bing", "seo", "failed")},
         {Q("google", "seo", "ok", {}), Q("bing", "seo", "ok", {"seo tools"})},
         {},
         {},
         true},
        {"a query only one run asked is not compared",
         {Q("google", "seo", "ok", {"a"})},
         {Q("google", "seo", "ok", {"a"}), Q("google", "seo b", "ok", {"b"})},
         {},
         {},
         true},
        {"queries match ignoring case and blanks",
         {Q("google", "SEO  a", "ok", {"x"})},
         {Q("google", "seo a", "ok", {"y"})},
         {"y"},
         {"x"},
         false},
    };
    for (const CCase& c : cases) {
        const CLiveChange ch = CompareLiveRuns(c.older, c.newer);
        EXPECT_EQ(ch.added, c.added) << c.name;
        EXPECT_EQ(ch.gone, c.gone) << c.name;
        EXPECT_EQ(ch.partial, c.partial) << c.name;
        EXPECT_EQ(LiveChangeNote(ch).empty(), !c.partial) << c.name;
        for (const std::string& a : c.added)
            EXPECT_EQ(ch.addedKeys.count(a), 1u) << c.name;
    }
}

TEST(LiveCompare, SaysHowMuchWasCompared) {
    const CLiveChange ch =
        CompareLiveRuns({Q("google", "seo", "ok", {"a"}), Q("bing", "seo", "ok", {"b"})},
                        {Q("google", "seo", "ok", {"a"}), Q("bing", "seo", "http 503")});
    EXPECT_EQ(ch.compared, 1u);
    EXPECT_EQ(ch.leftOut, 1u);
    EXPECT_EQ(LiveChangeNote(ch), "compared on 1 queries; 1 query was not answered in both runs");
}

} // namespace
