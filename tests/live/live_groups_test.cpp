#include "live/live_expansion.h"
#include "live/live_groups.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace {

struct CGroupCase {
    const char* name;
    std::string seed;
    std::string lang;
    ELiveExpansion expansion;
    std::vector<std::string> keywords;
    // keyword -> group name
    std::map<std::string, std::string> expected;
};

class LiveGroups : public ::testing::TestWithParam<CGroupCase> {};

TEST_P(LiveGroups, EveryKeywordGetsTheExpectedGroup) {
    const CGroupCase& c = GetParam();
    const CLiveGroups g =
        GroupKeywords(c.keywords, c.seed, c.lang, LiveExpansionWords(c.expansion));
    ASSERT_EQ(g.groupOf.size(), c.keywords.size());
    ASSERT_EQ(g.names.size(), g.counts.size());
    size_t total = 0;
    for (size_t n : g.counts)
        total += n;
    EXPECT_EQ(total, c.keywords.size());
    for (size_t k = 0; k < c.keywords.size(); ++k) {
        ASSERT_LT(g.groupOf[k], g.names.size());
        EXPECT_EQ(g.names[g.groupOf[k]], c.expected.at(c.keywords[k])) << c.keywords[k];
    }
    for (size_t i = 0; i + 1 < g.counts.size(); ++i) {
        if (g.names[i + 1] != kLiveOtherGroup) {
            EXPECT_GE(g.counts[i], g.counts[i + 1]) << "groups by size, largest first";
        }
    }
    const auto other = std::find(g.names.begin(), g.names.end(), kLiveOtherGroup);
    if (other != g.names.end()) {
        EXPECT_EQ(other + 1, g.names.end()) << "\"other\" comes last";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sets, LiveGroups,
    ::testing::Values(
        // The stem joins "tools" and "tool"; the name is the commoner form.
        CGroupCase{
            "stems_and_surface_form",
            "seo",
            "en",
            ELiveExpansion::Seed,
            {"seo tools", "best seo tool", "seo tools free", "seo audit", "seo audits", "seo"},
            {{"seo tools", "tools"},
             {"best seo tool", "tools"},
             {"seo tools free", "tools"},
             {"seo audit", "audit"},
             {"seo audits", "audit"},
             {"seo", "other"}}},
        // A word only one keyword holds is no group; the seed's words never are.
        CGroupCase{"unshared_words_are_other",
                   "rust game",
                   "en",
                   ELiveExpansion::AZ,
                   {"rust game", "rust game engine", "rust games list", "rust game server",
                    "rust game servers"},
                   {{"rust game", "other"},
                    {"rust game engine", "other"},
                    {"rust games list", "other"},
                    {"rust game server", "server"},
                    {"rust game servers", "server"}}},
        // Question words and prepositions the expansion asked are groups of their own, even
        // when the keyword also shares another word; the word they share is then left to
        // one keyword, which makes no group.
        CGroupCase{"expansion_words_first",
                   "coffee",
                   "en",
                   ELiveExpansion::All,
                   {"what coffee beans", "coffee beans for espresso", "coffee beans",
                    "what is coffee", "coffee for beginners"},
                   {{"what coffee beans", "what"},
                    {"coffee beans for espresso", "for"},
                    {"coffee beans", "other"},
                    {"what is coffee", "what"},
                    {"coffee for beginners", "for"}}},
        // Without the question expansion, "what" is a word like any other.
        CGroupCase{
            "expansion_words_only_when_asked",
            "coffee",
            "en",
            ELiveExpansion::Seed,
            {"what coffee", "what coffee beans", "coffee beans"},
            {{"what coffee", "what"}, {"what coffee beans", "what"}, {"coffee beans", "other"}}},
        // The widest-shared word takes its keywords first, leaving "women" to one keyword;
        // case and blanks do not split a group; English little words never name one.
        CGroupCase{"widest_word_wins",
                   "shoes",
                   "en",
                   ELiveExpansion::Seed,
                   {"the running shoes", "Running  Shoes women", "shoes women", "trail running",
                    "the shoes sale"},
                   {{"the running shoes", "running"},
                    {"Running  Shoes women", "running"},
                    {"shoes women", "other"},
                    {"trail running", "running"},
                    {"the shoes sale", "other"}}},
        // German stems: "Schuhe"/"Schuh" meet (a tie of words goes to the earlier one, a tie
        // of forms to the first seen); an unknown language falls back to English.
        CGroupCase{"german_stems",
                   "kaufen",
                   "de",
                   ELiveExpansion::Seed,
                   {"schuhe kaufen", "schuh kaufen online", "kaufen online"},
                   {{"schuhe kaufen", "schuhe"},
                    {"schuh kaufen online", "schuhe"},
                    {"kaufen online", "other"}}},
        CGroupCase{"unknown_language_is_english",
                   "x",
                   "tlh",
                   ELiveExpansion::Seed,
                   {"x tools", "x tool"},
                   {{"x tools", "tools"}, {"x tool", "tools"}}},
        CGroupCase{"empty", "seo", "en", ELiveExpansion::All, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
