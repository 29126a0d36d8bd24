#include "live/live_expansion.h"

#include "common/text.h"

#include <unordered_set>

namespace {

constexpr const char* kQuestions[] = {"who",   "what", "when", "where", "why", "how",
                                      "which", "can",  "is",   "are",   "does"};
constexpr const char* kPrepositions[] = {"for", "with", "without", "near",
                                         "to",  "vs",   "like",    "versus"};

} // namespace

ELiveExpansion ParseLiveExpansion(std::string_view setting) {
    // Going through the key makes " AZ " read the same as "az".
    const std::string s = LiveKeywordKey(setting);
    if (s == "az")
        return ELiveExpansion::AZ;
    if (s == "questions")
        return ELiveExpansion::Questions;
    if (s == "prepositions")
        return ELiveExpansion::Prepositions;
    if (s == "all")
        return ELiveExpansion::All;
    return ELiveExpansion::Seed;
}

const char* LiveExpansionSetting(ELiveExpansion mode) {
    switch (mode) {
    case ELiveExpansion::AZ:
        return "az";
    case ELiveExpansion::Questions:
        return "questions";
    case ELiveExpansion::Prepositions:
        return "prepositions";
    case ELiveExpansion::All:
        return "all";
    case ELiveExpansion::Seed:
        break;
    }
    return "seed";
}

std::string CollapseBlanks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // A space is written only when the next visible character arrives, so trailing blanks vanish
    // too: " a \t b " gives "a b".
    bool blank = true; // drops leading blanks
    for (const char c : text) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f') {
            blank = true;
            continue;
        }
        if (blank && !out.empty())
            out += ' ';
        blank = false;
        out += c;
    }
    return out;
}

std::string LiveKeywordKey(std::string_view text) {
    std::string key = CollapseBlanks(text);
    // Most keywords are ASCII: fold those bytes here and leave the others to the locale.
    for (char& c : key) {
        const auto u = static_cast<unsigned char>(c);
        // One byte outside ASCII sends the whole key to the locale; the letters already folded
        // before it are unaffected.
        if (u >= 0x80)
            return ToLowerLocale(key);
        if (u >= 'A' && u <= 'Z')
            c = static_cast<char>(u + 32);
    }
    return key;
}

std::vector<std::string> ExpandSeed(std::string_view rawSeed, ELiveExpansion mode) {
    const std::string seed = CollapseBlanks(rawSeed);
    std::vector<std::string> out;
    if (seed.empty())
        return out;
    std::unordered_set<std::string> seen;
    auto add = [&](std::string q) {
        // The key is taken before q is moved into the list. Repeats are judged by key, but the
        // query keeps its own capitals.
        if (seen.insert(LiveKeywordKey(q)).second)
            out.push_back(std::move(q));
    };
    add(seed);
    // With the seed itself, AZ gives 37 queries (26 letters, 10 digits), Questions 12,
    // Prepositions 9 and All 56. An empty seed gives none.
    const bool all = mode == ELiveExpansion::All;
    if (all || mode == ELiveExpansion::AZ) {
        for (char c = 'a'; c <= 'z'; ++c)
            add(seed + ' ' + c);
        for (char c = '0'; c <= '9'; ++c)
            add(seed + ' ' + c);
    }
    if (all || mode == ELiveExpansion::Questions)
        for (const char* w : kQuestions)
            add(std::string(w) + ' ' + seed);
    if (all || mode == ELiveExpansion::Prepositions)
        for (const char* w : kPrepositions)
            add(seed + ' ' + w);
    return out;
}

std::vector<std::string> LiveExpansionWords(ELiveExpansion mode) {
    std::vector<std::string> out;
    if (mode == ELiveExpansion::Questions || mode == ELiveExpansion::All)
        out.insert(out.end(), std::begin(kQuestions), std::end(kQuestions));
    if (mode == ELiveExpansion::Prepositions || mode == ELiveExpansion::All)
        out.insert(out.end(), std::begin(kPrepositions), std::end(kPrepositions));
    return out;
}
