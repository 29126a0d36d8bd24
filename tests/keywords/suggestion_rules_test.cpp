/*
 * Feeds small hand-written replies, stored pages and oversized input to the suggestion parsers and
 * compares what comes back with exact rows. A reply passes through a source's rules, which find a
 * marker, cut out a region and turn its markup into a text of count and word fields split at "|";
 * the pair splitter then makes the rows. The splitter is tested alone first, then the Lycos,
 * Overture and Teoma rules, then the dispatcher that takes the rules as an argument, and the
 * function that picks rules from a URL. Results go through two helpers, one that zips the parallel
 * vectors into rows and one that turns an outcome into text.
 */
#include "keywords/suggestion_rules.h"

#include "keyword_test_data.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using Rows = std::vector<std::pair<std::string, std::string>>; // (word, count)

// Zips the parallel words and counts into (word, count) rows, so that one comparison covers both
// vectors and their order. Note the swap: the text has the count first, the row has the word
// first, so "5|word" is expected as {"word", "5"}.
Rows RowsOf(const SuggestionResult& r) {
    EXPECT_EQ(r.words.size(), r.counts.size());
    Rows rows;
    // The size check above doesn't stop the function, so the loop also stops at the shorter
    // vector; otherwise a mismatch would read past the end of the other one.
    for (size_t i = 0; i < r.words.size() && i < r.counts.size(); ++i)
        rows.emplace_back(r.words[i], r.counts[i]);
    return rows;
}

// Gives outcomes a readable form for EXPECT_STREQ failures. A new enumerator needs its own case
// here: without one it falls through to "?", and two different unlisted outcomes would then
// compare as equal.
const char* Name(SuggestionOutcome o) {
    switch (o) {
    case SuggestionOutcome::Rows:
        return "Rows";
    case SuggestionOutcome::NoSuggestions:
        return "NoSuggestions";
    case SuggestionOutcome::ToolDown:
        return "ToolDown";
    case SuggestionOutcome::NoMessage:
        return "NoMessage";
    }
    return "?";
}

// One row of a rule table. The label is printed when the case fails, and the rows must match
// completely and in order. Lycos and Teoma rows carry "-" as their count, while Overture rows
// carry the number text as it stands in the reply, commas included.
struct RuleCase {
    const char* what;
    std::string reply;
    SuggestionOutcome outcome;
    Rows rows;
};

// Runs a table through one rule set, wrapped by the caller as a function of the reply alone. The
// function takes its string by value, so each call gets a copy it may move from while the table
// stays const. The checks are non-fatal, so one bad case does not hide the ones after it.
void RunCases(const std::vector<RuleCase>& cases,
              const std::function<SuggestionResult(std::string)>& rules) {
    for (const RuleCase& c : cases) {
        const SuggestionResult r = rules(c.reply);
        EXPECT_STREQ(Name(r.outcome), Name(c.outcome)) << c.what;
        EXPECT_EQ(RowsOf(r), c.rows) << c.what;
    }
}

// Fields are taken two at a time, and a pair with an empty half is still used up, which keeps
// later counts and words in step. Trimming comes in a fixed order: blanks are looked at before the
// 0xA0 byte, so in "\xA0 inner\xA0" the blank uncovered by removing 0xA0 remains. A word left
// empty by trimming drops its row, but a count of dots only leaves an empty count and keeps it.
TEST(SplitSuggestionPairs, ReadsPairsAndDropsEmptyFields) {
    struct Case {
        std::string text;
        Rows rows;
    };
    // These two lengths lie on either side of the size limit: 255 characters pass whole, while 300
    // are cut to 254, not to 255. The same cut applies to counts.
    const std::string w300(300, 'w'), w255(255, 'v');
    const std::vector<Case> cases = {
        {"", {}},
        {"no separator", {}},
        {"5|word", {{"word", "5"}}},
        {"5|word|", {{"word", "5"}}},
        {"1|a|2|b|3", {{"a", "1"}, {"b", "2"}}}, // a lone last field is no pair
        {"|x|y", {}},                            // empty first: the pair is consumed
        {"a||b|c", {{"c", "b"}}},                // empty second: consumed, nothing shifts
        {" \t1 \r| \v two\f |", {{"two", "1"}}},
        {"..12..|..word..", {{"word", "12"}}},
        {"7|\xA0nbsp\xA0\xA0", {{"nbsp", "7"}}},                // byte 0xA0 at both ends
        {"7|\xA0 inner\xA0", {{" inner", "7"}}},                // blanks go before 0xA0 does
        {"7|\xC2\xA0utf8 nbsp.\xC2\xA0", {{"utf8 nbsp", "7"}}}, // and its UTF-8 form
        {"7|voil\xC3\xA0", {{"voil\xC3\xA0", "7"}}},            // a letter ending in 0xA0 stays
        {"\xA0"
         "7|w",
         {{"w", "\xA0"
                "7"}}}, // a count keeps its 0xA0
        {"-|[|-|]|-|ok", {{"ok", "-"}}},
        {"-|   |-|ok", {{"ok", "-"}}},
        {"-|.|-|ok", {{"ok", "-"}}},
        {"...|word", {{"word", ""}}}, // a count of dots only becomes empty but the row stays
        {"-|" + w300, {{w300.substr(0, 254), "-"}}},
        {"-|" + w255, {{w255, "-"}}},
        {w300 + "|w", {{"w", w300.substr(0, 254)}}},
        {std::string("1|nul\0byte", 10), {{std::string("nul\0byte", 8), "1"}}},
    };
    for (const Case& c : cases) {
        const SuggestionResult r = SplitSuggestionPairs(c.text);
        // The splitter reports Rows even for an empty text or one without a separator. Telling "no
        // suggestions" apart from "no rows" is left to the rules that look for markers.
        EXPECT_EQ(r.outcome, SuggestionOutcome::Rows);
        EXPECT_EQ(RowsOf(r), c.rows) << "text: " << c.text;
    }
}

// The Lycos markers are tried in a fixed order, and the first kind found wins wherever it stands
// in the reply. The region runs from there to the next "</table>"; one that comes before the
// marker doesn't count, and without one the outcome is NoSuggestions. Each closing link tag ends a
// word and other tags vanish, so "<a>one</a><a>two</a>" gives two rows. Once a region is found the
// outcome is Rows, even if nothing in it survives.
TEST(LycosRules, MarkersAndCutting) {
    RunCases(
        {
            {"marker tried first wins even if later",
             "<div refinebox\" class=\"ls\"><a>early</a></table>"
             "<td class=\"refinebox\"><a>late one</a> <a>late two</a></td></table>",
             SuggestionOutcome::Rows,
             {{"late one", "-"}, {"late two", "-"}}},
            {"second marker",
             "<td refinebox\" class=\"ls\"><a>ls word</a></table>",
             SuggestionOutcome::Rows,
             {{"ls word", "-"}}},
            {"third marker",
             "<b>NARROW YOUR SEARCH:</b><a>narrow</a></table>",
             SuggestionOutcome::Rows,
             {{"narrow", "-"}}},
            {"markers are case-sensitive",
             "narrow your search:<a>x</a></table>",
             SuggestionOutcome::NoSuggestions,
             {}},
            {"no marker", "<html>nothing here</html>", SuggestionOutcome::NoSuggestions, {}},
            {"no table end after marker",
             "</table>refinebox\"><a>x</a>",
             SuggestionOutcome::NoSuggestions,
             {}},
            {"entities, breaks and tabs",
             "refinebox\">\r\n\t<a>fish &amp; chips</a>\n<a>&nbsp;tea&nbsp;</a></table>",
             SuggestionOutcome::Rows,
             {{"fish & chips", "-"}, {"tea", "-"}}},
            {"brackets dropped",
             "refinebox\"><a>[</a><a>kept</a><a>]</a></table>",
             SuggestionOutcome::Rows,
             {{"kept", "-"}}},
            {"markers present, nothing survives",
             "refinebox\"><a> </a></table>",
             SuggestionOutcome::Rows,
             {}},
            {"unclosed tag swallows the rest",
             "refinebox\"><a>one</a><b class=</table>",
             SuggestionOutcome::Rows,
             {{"one", "-"}}},
        },
        [](std::string reply) { return ApplyLycosRules(std::move(reply)); });
}

// Over a plain address "&nbsp;" is what separates the fields, and the text up to the first
// separator is dropped. So "&nbsp;1,234</td><td>&nbsp;red shoes" becomes "1,234|red shoes", which
// is one pair. The unavailable text is looked for before anything else and wins over usable rows.
// Unlike Lycos, a marker without a following "</table>" gives Rows with no rows, not
// NoSuggestions.
TEST(OvertureRules, MarkersAndCells) {
    // The marker is the "Search Term</font>" inside this heading. The kept text starts 11
    // characters after the marker's start, just past "Search Term", so "</font>" is still in it
    // and is later removed as a tag.
    const std::string head = "<td><b>Search Term</font></b></td></tr>";
    RunCases(
        {
            {"rows",
             head + "<tr><td>&nbsp;1,234</td><td>&nbsp;red shoes</td></tr>"
                    "<tr><td>&nbsp;56</td><td>&nbsp;blue &amp; green</td></tr></table>",
             SuggestionOutcome::Rows,
             {{"red shoes", "1,234"}, {"blue & green", "56"}}},
            {"unavailable", std::string(kOvertureUnavailable), SuggestionOutcome::ToolDown, {}},
            {"unavailable wins over rows",
             head + "&nbsp;1&nbsp;x</table>" + std::string(kOvertureUnavailable),
             SuggestionOutcome::ToolDown,
             {}},
            {"no marker",
             "<table>Search term</font></table>",
             SuggestionOutcome::NoSuggestions,
             {}},
            {"no table end gives no rows",
             head + "&nbsp;1&nbsp;shoes",
             SuggestionOutcome::Rows,
             {}},
            {"text kept from 11 after the marker's start",
             "Search Term</font>|3|kept</table>",
             SuggestionOutcome::Rows,
             {{"kept", "3"}}},
            {"no bar: the whole text is no pair",
             head + "just text</table>",
             SuggestionOutcome::Rows,
             {}},
            {"cells are not separators over http",
             head + "<tr><td align=right>10</td><td>word</td></tr></table>",
             SuggestionOutcome::Rows,
             {}},
        },
        [](std::string reply) {
            return ApplyOvertureRules(std::move(reply), "http://inventory.overture.com/d/x?term=");
        });
}

TEST(OvertureRules, SecureBackupCellsBecomeSeparators) {
    const std::string reply = "<td>Search Term</font></td></tr>"
                              "<tr><td align=right>10</td><td>word one</td></tr>\r\n"
                              "<tr><td align=right>9</td><td>word two</td></tr></table>";
    const Rows expected = {{"word one", "10"}, {"word two", "9"}};
    EXPECT_EQ(RowsOf(ApplyOvertureRules(reply, "https://secure.overture.com/s/dtc?x")), expected);
    // "https://" anywhere in the URL counts, case-sensitively.
    EXPECT_EQ(RowsOf(ApplyOvertureRules(reply, "http://x/?u=https://y")), expected);
    // With the scheme in capitals the cells are treated as ordinary tags and removed. No separator
    // is left, hence no pair and no row.
    EXPECT_EQ(RowsOf(ApplyOvertureRules(reply, "HTTPS://secure.overture.com/")), Rows{});
}

// Teoma needs three things in order: the gif name, the "txtBox" div, and a "<table" that ends the
// region. A table before the gif is ignored, and a box that only starts after the ending table
// gives NoSuggestions. The "Show All Refinements" link must not appear as a word. Here "&nbsp;"
// becomes a blank inside the word, where the Overture rules would split at it.
TEST(TeomaRules, MarkersAndCutting) {
    const std::string gif = "<img src=\"resultsSectionHeadRefineText.gif\">";
    RunCases(
        {
            {"rows",
             gif + "<div class=\"txtBox\"><a>one</a><br>\n<a>two &amp; three</a>"
                   "<a>Show All Refinements</a></div><table>",
             SuggestionOutcome::Rows,
             {{"one", "-"}, {"two & three", "-"}}},
            {"no gif",
             "<div class=\"txtBox\"><a>x</a><table>",
             SuggestionOutcome::NoSuggestions,
             {}},
            {"no table after gif",
             "<table>" + gif + "<div class=\"txtBox\"><a>x</a>",
             SuggestionOutcome::NoSuggestions,
             {}},
            {"box only after the table",
             gif + "<table><div class=\"txtBox\"><a>x</a>",
             SuggestionOutcome::NoSuggestions,
             {}},
            {"comment text removed",
             gif + "<div class=\"txtBox\">for now -LSK --><a>w</a><table",
             SuggestionOutcome::Rows,
             {{"w", "-"}}},
            {"nbsp becomes a blank",
             gif + "<div class=\"txtBox\"><a>a&nbsp;b</a><table",
             SuggestionOutcome::Rows,
             {{"a b", "-"}}},
        },
        [](std::string reply) { return ApplyTeomaRules(std::move(reply)); });
}

TEST(SuggestionRules, FixtureReplies) {
    struct Case {
        const char* file;
        SuggestionRules rules;
        const char* url;
        SuggestionOutcome outcome;
        Rows rows;
    };
    // The page without markers is read with all three rule sets. The last row gives a good Lycos
    // page to SuggestionRules::None and expects NoMessage, so that outcome comes from the missing
    // rules and not from the page.
    const Case cases[] = {
        {"lycos_reply.html",
         SuggestionRules::Lycos,
         "http://search.lycos.com/",
         SuggestionOutcome::Rows,
         {{"digital camera reviews", "-"},
          {"digital camera prices", "-"},
          {"canon digital camera", "-"},
          {"digital camera batteries", "-"},
          {"sony & nikon cameras", "-"},
          {"used digital camera", "-"}}},
        {"overture_reply.html",
         SuggestionRules::Overture,
         "http://inventory.overture.com/",
         SuggestionOutcome::Rows,
         {{"digital camera", "183274"},
          {"digital camera review", "25671"},
          {"canon digital camera", "19820"},
          {"sony & nikon digital camera", "8011"},
          {"digital camera battery", "432"}}},
        {"overture_backup_reply.html",
         SuggestionRules::Overture,
         "https://secure.overture.com/",
         SuggestionOutcome::Rows,
         {{"digital camera", "183274"},
          {"digital camera review", "25671"},
          {"sony & nikon digital camera", "8011"}}},
        {"teoma_reply.html",
         SuggestionRules::Teoma,
         "http://s.teoma.com/",
         SuggestionOutcome::Rows,
         {{"Digital Camera Reviews", "-"},
          {"Digital Camera Comparison", "-"},
          {"Cheap Digital Cameras", "-"},
          {"Camera & Photo", "-"}}},
        {"overture_unavailable_reply.html",
         SuggestionRules::Overture,
         "http://x/",
         SuggestionOutcome::ToolDown,
         {}},
        {"no_marker_reply.html",
         SuggestionRules::Lycos,
         "http://x/",
         SuggestionOutcome::NoSuggestions,
         {}},
        {"no_marker_reply.html",
         SuggestionRules::Overture,
         "http://x/",
         SuggestionOutcome::NoSuggestions,
         {}},
        {"no_marker_reply.html",
         SuggestionRules::Teoma,
         "http://x/",
         SuggestionOutcome::NoSuggestions,
         {}},
        {"lycos_reply.html", SuggestionRules::None, "http://x/", SuggestionOutcome::NoMessage, {}},
    };
    for (const Case& c : cases) {
        const std::string reply = KeywordFixture(c.file);
        // A fatal check, because an empty text holds no marker either: the NoSuggestions cases
        // could pass without any page having been read.
        ASSERT_FALSE(reply.empty()) << c.file;
        const SuggestionResult r = ApplySuggestionRules(c.rules, reply, c.url);
        EXPECT_STREQ(Name(r.outcome), Name(c.outcome)) << c.file;
        EXPECT_EQ(RowsOf(r), c.rows) << c.file;
    }
    // The detector is also called directly, on one page of each kind, since the dispatcher cases
    // above see it only through the ToolDown outcome.
    EXPECT_TRUE(OvertureUnavailable(KeywordFixture("overture_unavailable_reply.html")));
    EXPECT_FALSE(OvertureUnavailable(KeywordFixture("overture_reply.html")));
}

// The recognition texts are searched for as substrings of the address up to its query or fragment,
// so the path counts as well as the host. The sources are tried in the order Lycos, Overture,
// Teoma, and the first match decides.
TEST(SuggestionRules, RecognitionOrder) {
    // The table is given here instead of being read from the configuration, so the results do not
    // depend on any settings. Each source can have several texts, and one match is enough:
    // "inventory." alone claims "inventory.example".
    const SuggestionRecognition rec{
        {"lycos.com"}, {"inventory.", "goto.com", "overture.com"}, {"teoma.com"}};
    struct Case {
        const char* url;
        SuggestionRules rules;
    };
    const Case cases[] = {
        {"http://search.lycos.com/main/default.asp?query=x", SuggestionRules::Lycos},
        {"http://inventory.uk.overture.com/d/?term=x", SuggestionRules::Overture},
        {"http://inventory.example/d/?term=x", SuggestionRules::Overture},
        {"https://secure.goto.com/s/?origTerm=x", SuggestionRules::Overture},
        {"http://s.teoma.com/search?q=x", SuggestionRules::Teoma},
        // Lycos is tested first, whatever else the address holds.
        {"http://lycos.com.teoma.com/search?q=x", SuggestionRules::Lycos},
        {"http://overture.com/teoma.com/?q=x", SuggestionRules::Overture},
        // The query (the seed) and a fragment never choose the rules.
        {"http://s.teoma.com/search?q=lycos.com", SuggestionRules::Teoma},
        {"http://s.teoma.com/search?q=www.lycos.com&qcat=1", SuggestionRules::Teoma},
        {"http://overture.com/?q=teoma.com", SuggestionRules::Overture},
        {"http://127.0.0.1:1/?q=inventory.", SuggestionRules::None},
        {"http://127.0.0.1:1/#lycos.com", SuggestionRules::None},
        {"http://LYCOS.COM/", SuggestionRules::None}, // case-sensitive
        {"http://127.0.0.1:1/", SuggestionRules::None},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RulesForUrl(c.url, rec), c.rules) << c.url;

    // Empty texts never match anything.
    const SuggestionRecognition empty{{""}, {"", ""}, {""}};
    // Searching a string for an empty text succeeds at position 0, so blank entries have to be
    // skipped; otherwise they would match this address and any other.
    EXPECT_EQ(RulesForUrl("http://anything/", empty), SuggestionRules::None);
}

// Gives the same reply to every rule set with inputs that strain them: megabytes without
// structure, unclosed tags, tens of thousands of rows, NUL bytes and broken UTF-8. The outcome and
// the rows are compared exactly, so surviving the input is not enough to pass.
TEST(SuggestionRules, HostileRepliesGiveTheirExactOutcome) {
    // What each source's rules make of a reply; a Rows outcome lists every row.
    struct Expect {
        SuggestionOutcome outcome;
        Rows rows;
    };
    struct Case {
        const char* what;
        std::string reply;
        Expect lycos;
        Expect overtureSecure; // read with the secure backup server's address
        Expect teoma;
        // Over the plain inventory address; the same as overtureSecure when not given.
        std::optional<Expect> overturePlain = std::nullopt;
    };
    // Two different kinds of "nothing": here the source found no usable region, while noRows below
    // means the region was accepted but produced no pair. Overture also gives the second kind when
    // its region has no end.
    const Expect none{SuggestionOutcome::NoSuggestions, {}};
    const Expect noRows{SuggestionOutcome::Rows, {}};

    const std::string meg(1 << 20, 'x');
    const std::string bars(1 << 20, '|');
    std::string manyLinks, manyCells, manyPairs;
    // The three texts are 50,000 repeats of the smallest unit that yields one row: a link, a
    // "&nbsp;" pair, and a table row whose cells split only over a secure address. None has its
    // region's marker or end yet; the cases add those.
    for (int i = 0; i < 50000; ++i) {
        manyLinks += "<a>w</a>";
        manyPairs += "&nbsp;1&nbsp;w";
        manyCells += "<tr><td align=right>1<td>w</tr>";
    }
    // Parentheses matter here: they select the constructor that makes 50,000 copies of one pair.
    const Rows linkRows(50000, {"w", "-"});
    const Rows cellRows(50000, {"w", "1"});
    const std::string head = "Search Term</font>";
    const std::string gifBox = "resultsSectionHeadRefineText.gif<div class=\"txtBox\">";
    // The literal's own terminating NUL is part of the reply too.
    const std::string nul = std::string("refinebox\">\0<a>n\0l</a>\0</table>", 32);

    const std::vector<Case> cases = {
        {"a megabyte of one letter", meg, none, none, none},
        {"a megabyte of separators", bars, none, none, none},
        {"a megabyte-long word without a separator",
         "refinebox\">" + meg + "</table>",
         {SuggestionOutcome::Rows, {{std::string(254, 'x'), "-"}}},
         none,
         none},
        // "-|" then only empty fields: every pair is consumed, none kept.
        {"a megabyte of separators after the Lycos marker", "refinebox\">" + bars + "</table>",
         noRows, none, none},
        {"an unclosed tag swallows a megabyte", "refinebox\"><" + meg + "</table>", noRows, none,
         none},
        {"a megabyte of separators after the Overture marker", head + bars + "</table>", none,
         noRows, none},
        {"an Overture region that never ends", head + "<td>" + meg, none, noRows, none},
        {"fifty thousand Overture pairs without the region's end", head + manyPairs, none, noRows,
         none},
        {"fifty thousand Teoma links",
         gifBox + manyLinks + "<table",
         none,
         none,
         {SuggestionOutcome::Rows, linkRows}},
        {"fifty thousand Lycos links",
         "refinebox\">" + manyLinks + "</table>",
         {SuggestionOutcome::Rows, linkRows},
         none,
         none},
        // NUL is no white space: it stays in the words like any other byte.
        {"NUL bytes",
         nul,
         {SuggestionOutcome::Rows, {{std::string("\0n\0l", 4), "-"}, {std::string(1, '\0'), "-"}}},
         none,
         none},
        // Bytes that are no UTF-8 stay as they are; the 0xA0 bytes alone are no word.
        {"invalid UTF-8",
         "refinebox\">\xff\xfe\xc3<a>\xc3\x28</a>\xa0\xa0|\xa0</table>",
         {SuggestionOutcome::Rows, {{"\xff\xfe\xc3\xc3\x28", "-"}}},
         none,
         none},
        {"every marker, each after its region's end",
         "</table>Search Term</font>refinebox\">resultsSectionHeadRefineText.gif", none, noRows,
         none},
        {"fifty thousand Overture cells",
         head + manyCells + "</table>",
         none,
         {SuggestionOutcome::Rows, cellRows},
         none,
         noRows},
        {"an unclosed cell swallows a megabyte of the Overture region",
         head + "&nbsp;5&nbsp;ok<td align=right" + meg + "</table>",
         none,
         {SuggestionOutcome::Rows, {{"ok", "5"}}},
         none},
        // A trailing 0xA0 that ends a UTF-8 letter stays, a stray one goes.
        {"invalid UTF-8 in the Overture region",
         head + "&nbsp;\xff\xc3&nbsp;\xc3\xa0\xa0</table>",
         none,
         {SuggestionOutcome::Rows, {{"\xc3\xa0", "\xff\xc3"}}},
         none},
        {"NUL bytes in the Overture region",
         head + std::string("&nbsp;1\0&nbsp;n\0l</table>", 25),
         none,
         {SuggestionOutcome::Rows, {{std::string("n\0l", 3), std::string("1\0", 2)}}},
         none},
        {"an unclosed tag swallows a megabyte of the Teoma region",
         gifBox + "<a>one</a><b class=" + meg + "<table",
         none,
         none,
         {SuggestionOutcome::Rows, {{"one", "-"}}}},
    };
    // Names both the case and the rule set in a failure, since each reply is checked four times
    // and the case label alone would not tell which reading went wrong.
    const auto check = [](const char* what, const char* rules, const SuggestionResult& r,
                          const Expect& want) {
        EXPECT_STREQ(Name(r.outcome), Name(want.outcome)) << what << ", " << rules;
        EXPECT_EQ(RowsOf(r), want.rows) << what << ", " << rules;
    };
    for (const Case& c : cases) {
        check(c.what, "Lycos", ApplySuggestionRules(SuggestionRules::Lycos, c.reply, "http://x/"),
              c.lycos);
        check(c.what, "Overture, secure",
              ApplySuggestionRules(SuggestionRules::Overture, c.reply,
                                   "https://secure.overture.com/s/dtc/center/sugKeywrd.jhtml"),
              c.overtureSecure);
        // Same rules and reply as the call above with only the address changed. When a case gives
        // no plain expectation, value_or falls back to the secure one, which asserts that the
        // scheme makes no difference for that reply.
        check(c.what, "Overture, plain",
              ApplySuggestionRules(SuggestionRules::Overture, c.reply,
                                   "http://inventory.overture.com/d/searchinventory/suggestion/"),
              c.overturePlain.value_or(c.overtureSecure));
        check(c.what, "Teoma", ApplySuggestionRules(SuggestionRules::Teoma, c.reply, "http://x/"),
              c.teoma);
    }
}

} // namespace
