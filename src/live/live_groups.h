#pragma once
// Groups of a run's keywords, so a long list reads as a few topics. Plain C++, any thread.
//
// Keywords that share a word other than the seed's fall in one group, named by that word's
// most common form among them ("seo tools", "best seo tool", "seo tools free" -> "tools").
// Words are compared by their Snowball stem in the tab's language (English when Snowball has
// none). A question word or preposition of the expansion is a group of its own ("what",
// "for"), since the user asked for exactly those; a keyword that shares no word is in
// "other". When a keyword shares several words, the word shared most widely among keywords
// not yet grouped wins (the earlier seen on a tie), and a shared word is a group only while
// two or more keywords are left to it.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

inline constexpr char kLiveOtherGroup[] = "other";

struct CLiveGroups {
    std::vector<std::string> names; // by size, largest first; "other" always last
    std::vector<size_t> counts;     // keywords per group, as names
    std::vector<size_t> groupOf;    // per keyword given, an index into names
};

// ownWords: the question words and prepositions the run's expansion asked (LiveExpansionWords).
CLiveGroups GroupKeywords(const std::vector<std::string>& keywords, std::string_view seed,
                          std::string_view lang, const std::vector<std::string>& ownWords);
