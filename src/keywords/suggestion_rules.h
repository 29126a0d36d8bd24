#pragma once
// Reply rules of the suggestion sources: they cut the suggestion region out of a reply by
// fixed, case-sensitive marker texts and read it as rows (word, count). Plain C++, no state,
// safe on any thread; every rule is linear in the reply's length, whatever the reply holds.
//
// Usage (the keyword worker, after FetchPage said "Download complete"):
//   SuggestionResult r = ApplySuggestionRules(RulesForUrl(url, recognition), reply, url);
//   switch (r.outcome) {
//   case SuggestionOutcome::Rows:          page words = r.words, counts = r.counts; WM_USER+1
//   case SuggestionOutcome::NoSuggestions: WM_USER+4
//   case SuggestionOutcome::ToolDown:      WM_USER+5
//   case SuggestionOutcome::NoMessage:     nothing (the URL matched no source)
//   }
// Rows may be empty (markers found but no pair survived); the page then shows its
// no-suggestions text. words and counts always have the same length.
#include <string>
#include <string_view>
#include <vector>

// The retry test of the worker (and the Overture rules' tool-down test).
inline constexpr std::string_view kOvertureUnavailable =
    "That feature of Overture is currently not available.";
bool OvertureUnavailable(std::string_view reply);

enum class SuggestionOutcome {
    Rows,          // WM_USER+1: words/counts hold the rows (possibly none)
    NoSuggestions, // WM_USER+4: the reply lacks the source's markers
    ToolDown,      // WM_USER+5: the source says its tool is unavailable
    NoMessage,     // the URL belongs to no known source: report nothing
};

struct SuggestionResult {
    SuggestionOutcome outcome = SuggestionOutcome::NoMessage;
    std::vector<std::string> words;  // the suggestions, in reply order
    std::vector<std::string> counts; // their counts; "-" for sources without counts
};

enum class SuggestionRules { None, Lycos, Overture, Teoma };

// Texts by which a query URL is recognised (from the endpoint configuration), looked for in
// its scheme, host and path only (the query holds the seed). A URL is
// Lycos if it contains any lycos text, else Overture if any overture text, else Teoma if
// any teoma text, else None. Empty texts never match.
struct SuggestionRecognition {
    std::vector<std::string> lycos;    // the Lycos domain name
    std::vector<std::string> overture; // the inventory host's first label and dot, GoTo and
                                       // Overture domain names
    std::vector<std::string> teoma;    // the Teoma domain name
};
SuggestionRules RulesForUrl(std::string_view url, const SuggestionRecognition& recognition);

// The rule sets. url is the job's address (the Overture rules treat "https://" as the
// secure backup server's cell layout).
SuggestionResult ApplyLycosRules(std::string reply);
SuggestionResult ApplyOvertureRules(std::string reply, std::string_view url);
SuggestionResult ApplyTeomaRules(std::string reply);
// Dispatch; None gives NoMessage.
SuggestionResult ApplySuggestionRules(SuggestionRules rules, std::string reply,
                                      std::string_view url);

// Reads a "|"-separated list as pairs (first, second): first goes to counts, second to
// words. Both fields lose surrounding white space, first loses dots at its ends, second
// dots and 0xA0 bytes; fields of 256 bytes or more are cut to 254; pairs whose second is
// empty, "[" or "]" are dropped. The result's outcome is always Rows.
SuggestionResult SplitSuggestionPairs(std::string_view text);
