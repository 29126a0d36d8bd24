#include "keywords/suggestion_rules.h"

#include "keyword_test_data.h"

#include <gtest/gtest.h>

namespace {

using Rows = std::vector<std::pair<std::string, std::string>>; // (word, count)

Rows RowsOf(const SuggestionResult& r) {
    EXPECT_EQ(r.words.size(), r.counts.size());
    Rows rows;
    for (size_t i = 0; i < r.words.size() && i < r.counts.size(); ++i)
        rows.emplace_back(r.words[i], r.counts[i]);
    return rows;
}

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

struct RuleCase {
    const char* what;
    std::string reply;
    SuggestionOutcome outcome;
    Rows rows;
};

void RunCases(const std::vector<RuleCase>& cases,
              const std::function<SuggestionResult(std::string)>& rules) {
    for (const RuleCase& c : cases) {
        const SuggestionResult r = rules(c.reply);
        EXPECT_STREQ(Name(r.outcome), Name(c.outcome)) << c.what;
        EXPECT_EQ(RowsOf(r), c.rows) << c.what;
    }
}

TEST(SplitSuggestionPairs, ReadsPairsAndDropsEmptyFields) {
    struct Case {
        std::string text;
        Rows rows;
    };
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
        EXPECT_EQ(r.outcome, SuggestionOutcome::Rows);
        EXPECT_EQ(RowsOf(r), c.rows) << "text: " << c.text;
    }
}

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

TEST(OvertureRules, MarkersAndCells) {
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
    EXPECT_EQ(RowsOf(ApplyOvertureRules(reply, "HTTPS://secure.overture.com/")), Rows{});
}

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
        ASSERT_FALSE(reply.empty()) << c.file;
        const SuggestionResult r = ApplySuggestionRules(c.rules, reply, c.url);
        EXPECT_STREQ(Name(r.outcome), Name(c.outcome)) << c.file;
        EXPECT_EQ(RowsOf(r), c.rows) << c.file;
    }
    EXPECT_TRUE(OvertureUnavailable(KeywordFixture("overture_unavailable_reply.html")));
    EXPECT_FALSE(OvertureUnavailable(KeywordFixture("overture_reply.html")));
}

TEST(SuggestionRules, RecognitionOrder) {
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
    EXPECT_EQ(RulesForUrl("http://anything/", empty), SuggestionRules::None);
}

TEST(SuggestionRules, HostileRepliesEndInAnOutcome) {
    const std::string meg(1 << 20, 'x');
    const std::string bars(1 << 20, '|');
    std::string manyLinks;
    for (int i = 0; i < 50000; ++i)
        manyLinks += "<a>w</a>";
    const std::string nul = std::string("refinebox\">\0<a>n\0l</a>\0</table>", 32);
    const std::vector<std::string> replies = {
        meg,
        bars,
        "refinebox\">" + meg + "</table>",
        "refinebox\">" + bars + "</table>",
        "refinebox\"><" + meg + "</table>",
        "Search Term</font>" + bars + "</table>",
        "Search Term</font><td>" + meg,
        "resultsSectionHeadRefineText.gif<div class=\"txtBox\">" + manyLinks + "<table",
        "refinebox\">" + manyLinks + "</table>",
        nul,
        "refinebox\">\xff\xfe\xc3<a>\xc3\x28</a>\xa0\xa0|\xa0</table>",
        "</table>Search Term</font>refinebox\">resultsSectionHeadRefineText.gif",
    };
    for (const std::string& reply : replies) {
        for (SuggestionRules rules :
             {SuggestionRules::Lycos, SuggestionRules::Overture, SuggestionRules::Teoma}) {
            const SuggestionResult r = ApplySuggestionRules(rules, reply, "https://x/");
            EXPECT_EQ(r.words.size(), r.counts.size());
            EXPECT_NE(r.outcome, SuggestionOutcome::NoMessage);
        }
    }
    const SuggestionResult links = ApplyLycosRules("refinebox\">" + manyLinks + "</table>");
    EXPECT_EQ(links.words.size(), 50000u);
    const SuggestionResult nulRows = ApplyLycosRules(nul);
    // NUL is no white space: it stays in the words like any other byte.
    EXPECT_EQ(nulRows.words,
              (std::vector<std::string>{std::string("\0n\0l", 4), std::string(1, '\0')}));
}

} // namespace
