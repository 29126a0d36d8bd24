// The four extraction routines and the order in which they share one text.
#include "linkpop/link_count_rules.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using Routine = std::optional<std::string> (*)(std::string&);

struct RuleCase {
    const char* name;
    // Takes the text by reference because a routine cuts it in place; what it leaves is the input
    // of the following one.
    Routine routine;
    std::string text;
    // No value means that no count was read, while "0" is a real report, made when the engine says
    // that nothing matched.
    std::optional<std::string> report;
    std::string textAfter; // what the next routine sees
};

// Must stay above the tables: objects in one source file are initialised in order of definition,
// and kRuleCases copies this one.
const std::optional<std::string> kNone;

// A routine can shorten the text even when it reports nothing: "12 page found.x" has no blank
// before the number, so there is no report, yet "12" is left. Number clean-up differs by rule.
// AltaVista's "found ... results" drops commas from the report but not from the text, its "page
// found." keeps them, Google drops periods from both, and Lycos and MSN keep commas. The Lycos
// "Web sites" rule looks at the ten bytes before its marker, so 1234567890 fills them and leaves
// no blank to start from.
const RuleCase kRuleCases[] = {
    {"AvFoundResultsCommasRemoved", ExtractAltavista, "x AltaVista found 1,234,567 results y",
     "1234567", "1,234,567 results y"},
    {"AvWeFoundAbout", ExtractAltavista, "We found about 812 results.", "812", "812 results."},
    {"AvWeFoundAboutWithoutResultsFallsToWeFound", ExtractAltavista,
     "We found about 5 pages. total 9 page found.", "9", "9"},
    {"AvWeFoundWithoutResultsStops", ExtractAltavista, "We found nothing. 9 page found.", kNone,
     "nothing. 9 page found."},
    {"AvFoundWithoutResultsGoesOn", ExtractAltavista, "AltaVista found many. 4 page found.", "4",
     "4"},
    {"AvPageFoundReportsLastWordUnchanged", ExtractAltavista, "Total: 1,200 page found. more",
     "1,200", "1,200"},
    {"AvPageFoundWithoutBlank", ExtractAltavista, "12 page found.x", kNone, "12"},
    {"AvNoDocument", ExtractAltavista, "AltaVista found no document matching your query. Try again",
     "0", "0"},
    {"AvNothing", ExtractAltavista, "Google Search 5 of about 9", kNone,
     "Google Search 5 of about 9"},
    {"AvResultsBeforeMarkerDoesNotCount", ExtractAltavista, "3 results AltaVista found ", kNone,
     ""},

    {"LycosShowingResults", ExtractLycos, "Showing Results 1-10 of ( 2,345 ) next", "2,345",
     "2,345"},
    {"LycosShowingResultsWithWords", ExtractLycos, "Showing Results 1-10 of 77 sites) x",
     "77 sites", "77 sites"},
    {"LycosShowingResultsWithoutOf", ExtractLycos, "Showing Results 1-10 (4) x", "1-10 4",
     "1-10 4"},
    {"LycosShowingResultsWithoutCloseGoesOn", ExtractLycos,
     "Showing Results 1 of 2&nbsp;3,456 Web sites were found in ", "3,456", "3,456"},
    {"LycosWebSitesFound", ExtractLycos, "Top&nbsp;12,345 Web sites were found in 0.2s", "12,345",
     "12,345"},
    {"LycosWebSitesFoundTenBytesNoBlank", ExtractLycos, "a 1234567890 Web sites were found in ",
     kNone, "1234567890"},
    {"LycosSorry", ExtractLycos, "Sorry, your search yielded no results.", "0", "0"},
    {"LycosNothing", ExtractLycos, "no markers", kNone, "no markers"},

    {"GoogleOfAboutPeriodsRemoved", ExtractGoogle,
     "Google Search Results 1 - 10 of about 1.234.567&nbsp;linking", "1234567", "1234567"},
    {"GoogleOfAboutLineFeed", ExtractGoogle, "Google Search of about 88\r\nfor", "88", "88"},
    {"GoogleOfAboutWithoutBlank", ExtractGoogle, "Google Search of about 88", kNone, "88"},
    {"GoogleNoResults", ExtractGoogle, "Google Search No results found. Please try", "0", "0"},
    {"GoogleDidNotMatch", ExtractGoogle, "Google Search: did not match any documents", "0", "0"},
    {"GoogleNeedsItsName", ExtractGoogle, "Results of about 5 did not match any documents", kNone,
     "Results of about 5 did not match any documents"},

    {"MsnOfAbout", ExtractMsn, "MSN Search 1-10 of about   4,321 results", "4,321", "4,321"},
    {"MsnOfAboutWithoutBlank", ExtractMsn, "MSN Search of about 4321", kNone, "4321"},
    {"MsnSorry", ExtractMsn, "MSN Search Sorry, no results were found for x", "0", "0"},
    {"MsnNeedsItsName", ExtractMsn, "msn search of about 5 results", kNone,
     "msn search of about 5 results"},
};

class RuleTable : public ::testing::TestWithParam<RuleCase> {};

TEST_P(RuleTable, ReportsAndLeavesTheTextForTheNextRoutine) {
    const RuleCase& c = GetParam();
    // Works on a copy, since the parameter is const and the routine changes its argument.
    std::string text = c.text;
    EXPECT_EQ(c.routine(text), c.report);
    // Checked for cases without a report as well, because a wrong cut here would change what later
    // routines find.
    EXPECT_EQ(text, c.textAfter);
}

// The case name becomes part of the test name, so it must be unique in its table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(LinkCountRules, RuleTable, ::testing::ValuesIn(kRuleCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct ReplyCase {
    const char* name;
    std::string body;
    // Reports in the order the routines ran; empty when none of them found a count.
    std::vector<LinkCountReport> reports;
};

// Tags are removed before the routines run, so "of about <b>3.400</b>&nbsp;" is read as one phrase
// and gives 3400. An unclosed tag swallows everything after it, including the count. Where a reply
// holds markers of two engines, the earlier routine wins: the AltaVista "no document" rule leaves
// just "0", so the Google phrase behind it is gone. The NUL case gives its length, 26, so that the
// string really contains the bytes after the NUL.
const ReplyCase kReplyCases[] = {
    {"AltavistaPage",
     "<html><b>AltaVista found </b>1,234,567 results</html>",
     {{kEngineAltavista, "1234567"}}},
    // The AltaVista rule answers whichever engine sent the text.
    {"WeFoundAboutInAnyReply",
     "<p>Google Search</p>We found about 812 results",
     {{kEngineAltavista, "812"}}},
    // "We found " without " results": the later routines see only what follows it.
    {"WeFoundCutsForTheOthers", "Google Search We found it: of about 5 links", {}},
    {"NoDocumentLeavesZeroForTheRest",
     "AltaVista found no document matching your query. Google Search did not match any documents",
     {{kEngineAltavista, "0"}}},
    {"LycosPage", "Showing Results <b>1-10</b> of <b>2,000</b>)", {{kEngineLycos, "2,000"}}},
    {"GooglePage",
     "<title>Google Search: link:x</title> Results 1 - 10 of about <b>3.400</b>&nbsp;",
     {{kEngineGoogle, "3400"}}},
    {"MsnPage", "<title>MSN Search</title> Page 1 of about 56 results", {{kEngineMsn, "56"}}},
    {"GoogleBeforeMsn",
     "MSN Search Google Search No results found. Please Sorry, no results were found ",
     {{kEngineGoogle, "0"}}},
    {"NulEndsTheReply", std::string("Google Search\0 of about 5 x", 26), {}},
    {"OpenTagRemovesTheRest", "MSN Search <b of about 5 x", {}},
    {"Empty", "", {}},
};

class ReplyTable : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(ReplyTable, RoutinesRunInOrderOnTheStrippedReply) {
    // Compares the whole list, so an extra report or a changed order fails as well as a wrong
    // number.
    EXPECT_EQ(ReadLinkCounts(GetParam().body), GetParam().reports);
}

INSTANTIATE_TEST_SUITE_P(LinkCountRules, ReplyTable, ::testing::ValuesIn(kReplyCases),
                         [](const auto& info) { return std::string(info.param.name); });

// AltaVista cuts after its first marker and reports 1, leaving text that starts with "1 results
// Showing Results of 2)". Lycos reports 2 from that and leaves only "2", so Google and MSN find no
// marker, although the body held fifty of each. The result is two reports, not four and not a
// hundred.
TEST(LinkCountRules, EachRoutineReportsAtMostOnceOnAReplyFullOfMarkers) {
    std::string body;
    for (int i = 0; i < 50; ++i)
        body += "AltaVista found 1 results Showing Results of 2) Google Search of about 3 "
                "MSN Search of about 4 ";
    const auto reports = ReadLinkCounts(body);
    // An ASSERT, because the lines below index the first two elements.
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0], (LinkCountReport{kEngineAltavista, "1"}));
    EXPECT_EQ(reports[1], (LinkCountReport{kEngineLycos, "2"}));
}

} // namespace
