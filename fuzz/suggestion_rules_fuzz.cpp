// fuzz-libs: keyword_logic common
// Runs the three reply rule sets and StripTags over arbitrary replies.
#include "common/strip_tags.h"
#include "keywords/suggestion_rules.h"

#include <clocale>
#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::setlocale(LC_ALL, "C.UTF-8");
    return 0;
}

namespace {

// Entry i of words pairs with entry i of counts, so unequal lengths trap before the loop indexes
// both.
void Check(const SuggestionResult& r) {
    if (r.words.size() != r.counts.size())
        __builtin_trap();
    for (size_t i = 0; i < r.words.size(); ++i) {
        // A count may be empty but a word may not; 255 bytes pass and 256 trap.
        if (r.words[i].empty() || r.words[i].size() > 255 || r.counts[i].size() > 255)
            __builtin_trap();
    }
}

// The rule StripTags must follow, one byte at a time.
std::string StripTagsSlowly(const std::string& in) {
    // For "a<b<c>d" the result is "ad": a second '<' inside a tag does not nest. An unclosed '<'
    // drops the rest, and a '>' outside a tag stays.
    std::string out;
    bool inTag = false;
    for (char c : in) {
        if (inTag)
            inTag = c != '>';
        else if (c == '<')
            inTag = true;
        else
            out += c;
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string reply(reinterpret_cast<const char*>(data), size);

    // StripTags edits in place, hence the copy; the calls below need the untouched reply.
    std::string stripped = reply;
    StripTags(stripped);
    if (stripped != StripTagsSlowly(reply))
        __builtin_trap();

    Check(ApplyLycosRules(reply));
    Check(ApplyOvertureRules(reply, "http://inventory.overture.com/d/?term=x"));
    Check(ApplyOvertureRules(reply, "https://secure.overture.com/s/?origTerm=x"));
    Check(ApplyTeomaRules(reply));
    Check(SplitSuggestionPairs(reply));
    return 0;
}
