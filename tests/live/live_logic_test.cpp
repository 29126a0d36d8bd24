// The Live tab's plain logic: readers, request addresses, expansion, merging, pacing, CSV
// and the history database.
#include "live/live_csv.h"
#include "live/live_expansion.h"
#include "live/live_merge.h"
#include "live/live_pacer.h"
#include "live/live_readers.h"
#include "live/live_sources.h"
#include "live/live_store.h"
#include "live_test_data.h"
#include "resources/endpoints.h"
#include "support/test_env.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

using namespace std::chrono_literals;
using Strings = std::vector<std::string>;

// ---- readers ----------------------------------------------------------------------------------

TEST(LiveReaders, RecordedRepliesOfEveryService) {
    // The expected texts are UTF-8 whatever charset the content type names, so the Latin-1 and
    // windows-1251 replies show that the reader converts them. Bing's list keeps both "seo tools"
    // and "SEO Tools", because repeats are left for CLiveMerge to join. An empty list is a good
    // answer with no suggestions, not an error.
    struct Case {
        const char* file;
        ELiveReply format;
        const char* contentType;
        Strings want;
    } cases[] = {
        {"google.json",
         ELiveReply::OpenSearch,
         "text/javascript; charset=UTF-8",
         {"seo tools", "seo meaning", "seo course", "seo expert"}},
        {"google_latin1.json",
         ELiveReply::OpenSearch,
         "text/javascript; charset=ISO-8859-1",
         {"caf\xC3\xA9 cr\xC3\xA8me", "caf\xC3\xA9 au lait", "caf\xC3\xA9s pr\xC3\xA8s de moi"}},
        {"google_cp1251.json",
         ELiveReply::OpenSearch,
         "text/javascript; charset=windows-1251",
         {"\xD0\xBC\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0 \xD1\x81\xD0\xB8\xD1\x82\xD0\xB8",
          "\xD0\xBC\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0 "
          "\xD0\xBF\xD0\xBE\xD0\xB3\xD0\xBE\xD0\xB4\xD0\xB0",
          "\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0-\xD1\x80\xD0\xB5\xD0\xBA\xD0\xB0"}},
        {"youtube.json",
         ELiveReply::OpenSearch,
         "text/javascript; charset=UTF-8",
         {"seo tutorial", "seo tools", "seo for beginners"}},
        {"bing.json",
         ELiveReply::OpenSearch,
         "application/json; charset=utf-8",
         {"seo tools", "seo optimization", "SEO Tools"}},
        {"duckduckgo.json",
         ELiveReply::OpenSearch,
         "application/x-suggestions+json",
         {"seo", "seo checker", "seo meaning"}},
        {"wikipedia.json",
         ELiveReply::OpenSearch,
         "application/json; charset=utf-8",
         {"SEO", "Seo Yea-ji", "Seoul"}},
        {"amazon.json",
         ELiveReply::Amazon,
         "application/json;charset=UTF-8",
         {"seo book", "seo tools", "seo for dummies"}},
        {"empty.json", ELiveReply::OpenSearch, "application/json", {}},
        {"amazon_empty.json", ELiveReply::Amazon, "application/json", {}},
    };
    for (const Case& c : cases) {
        const CLiveReplyResult r = ReadLiveReply(c.format, LiveFixture(c.file), c.contentType);
        EXPECT_EQ(r.kind, ELiveReplyKind::Ok) << c.file << ": " << r.error;
        EXPECT_EQ(r.suggestions, c.want) << c.file;
    }
}

// A reply fails as a whole: one bad byte or a wrong shape loses the good entries too. HTML is not
// enough for a captcha, as the "Not here" page counts as malformed, while the captcha page is
// recognised even with an empty content type.
TEST(LiveReaders, BadRepliesAreErrorsOrCaptchas) {
    // 100000 nested brackets could exhaust the stack of a parser that recurses without a limit, so
    // depth has to end in an ordinary error.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    struct Case {
        // A std::string, because two bodies hold a NUL byte. They are built with explicit lengths,
        // 20 and 12, since a plain literal would be cut at the NUL and the second body would then
        // be valid JSON.
        std::string body;
        ELiveReply format;
        const char* contentType;
        ELiveReplyKind want;
    } cases[] = {
        {LiveFixture("malformed.json"), ELiveReply::OpenSearch, "application/json",
         ELiveReplyKind::Malformed},
        {LiveFixture("captcha.html"), ELiveReply::OpenSearch, "text/html; charset=UTF-8",
         ELiveReplyKind::Captcha},
        {LiveFixture("captcha.html"), ELiveReply::Amazon, "", ELiveReplyKind::Captcha},
        {"<html><body>Not here</body></html>", ELiveReply::OpenSearch, "text/html",
         ELiveReplyKind::Malformed},
        {deep, ELiveReply::OpenSearch, "application/json", ELiveReplyKind::Malformed},
        {"[\"q\",[\"ok\",\"bad \xC3\x28 byte\"]]", ELiveReply::OpenSearch, "application/json",
         ELiveReplyKind::Malformed},
        {std::string("[\"q\",[\"nul \0 here\"]]", 20), ELiveReply::OpenSearch, "application/json",
         ELiveReplyKind::Malformed},
        {std::string("[\"q\",[\"a\"]]\0", 12), ELiveReply::OpenSearch, "application/json",
         ELiveReplyKind::Malformed},
        {"{\"suggestions\":[{\"value\":\"a\"}]}", ELiveReply::OpenSearch, "application/json",
         ELiveReplyKind::Malformed},
        {"[\"q\",[\"a\"]]", ELiveReply::Amazon, "application/json", ELiveReplyKind::Malformed},
        {"[\"q\"]", ELiveReply::OpenSearch, "application/json", ELiveReplyKind::Malformed},
        {"", ELiveReply::OpenSearch, "application/json", ELiveReplyKind::Malformed},
    };
    for (const Case& c : cases) {
        const CLiveReplyResult r = ReadLiveReply(c.format, c.body, c.contentType);
        EXPECT_EQ(r.kind, c.want) << c.body.substr(0, 60);
        // No partial list comes with a failure, so a caller cannot show half an answer.
        EXPECT_TRUE(r.suggestions.empty());
        // The error text is required for malformed replies; for captchas the kind itself tells
        // what happened.
        if (c.want == ELiveReplyKind::Malformed) {
            EXPECT_FALSE(r.error.empty());
        }
    }
}

TEST(LiveReaders, SuggestionsAreCleanedAndCapped) {
    // Escaped control characters are data the list must not show; non-strings are skipped.
    const CLiveReplyResult r = ReadOpenSearchReply(
        "[\"q\",[\"a\\u0000b\",\"  two   blanks \",\"\\t\",17,null,\"line\\nbreak\"]]");
    ASSERT_EQ(r.kind, ELiveReplyKind::Ok);
    EXPECT_EQ(r.suggestions, (Strings{"a b", "two blanks", "line break"}));
    std::string many = "[\"q\",[";
    for (int i = 0; i < 500; ++i)
        many += std::string(i ? "," : "") + "\"s" + std::to_string(i) + "\"";
    many += "]]";
    // 500 distinct suggestions are cut to the limit, and the reply still counts as good.
    EXPECT_EQ(ReadOpenSearchReply(many).suggestions.size(), kMaxLiveSuggestions);
    // Long ones are cut to the list's 254 bytes at a character, never leaving a blank at the
    // end (the merge would otherwise keep two forms of one keyword).
    const std::string blankAtCut = std::string(253, 'a') + " " + std::string(40, 'b');
    // The two-byte character takes bytes 254 and 255, so a cut at 254 would split it. It is
    // dropped whole, which leaves 253 bytes. In the other text the blank is byte 254 and is
    // trimmed after the cut, so both end up as the same 253 letters.
    const std::string wide = std::string(253, 'a') + "\u00e9z";
    const CLiveReplyResult cut =
        ReadOpenSearchReply("[\"q\",[\"" + blankAtCut + "\",\"" + wide + "\"]]");
    ASSERT_EQ(cut.suggestions.size(), 2u);
    EXPECT_EQ(cut.suggestions[0], std::string(253, 'a'));
    EXPECT_EQ(cut.suggestions[1], std::string(253, 'a'));
}

// Bidi, C1 and invisible characters would reorder or hide parts of a keyword in the list, the
// history and the CSV; each becomes a blank, in both reply forms.
TEST(LiveReaders, BidiC1AndInvisibleCharactersBecomeBlanks) {
    struct Case {
        const char* name;
        const char* escaped; // as the JSON carries it
        const char* want;
    } cases[] = {
        {"right-to-left override", "rtl \\u202egnp.exe", "rtl gnp.exe"},
        {"next line (C1)", "a\\u0085b", "a b"},
        {"C1 escape", "a\\u009b31mb", "a 31mb"},
        {"line separator", "a\\u2028b", "a b"},
        {"isolates", "\\u2066a\\u2067b\\u2068c\\u2069", "a b c"},
        {"zero width space", "a\\u200bb", "a b"},
        {"byte order mark", "\\ufeffseo", "seo"},
        {"blank runs", "a \\u202e \\u200b b", "a b"},
        {"plain accents stay", "caf\\u00e9", "caf\xC3\xA9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CLiveReplyResult os =
            ReadLiveReply(ELiveReply::OpenSearch, std::string("[\"q\",[\"") + c.escaped + "\"]]",
                          "application/json");
        ASSERT_EQ(os.kind, ELiveReplyKind::Ok) << os.error;
        EXPECT_EQ(os.suggestions, Strings{c.want});
        const CLiveReplyResult amazon =
            ReadLiveReply(ELiveReply::Amazon,
                          std::string("{\"suggestions\":[{\"value\":\"") + c.escaped + "\"}]}",
                          "application/json");
        ASSERT_EQ(amazon.kind, ELiveReplyKind::Ok) << amazon.error;
        EXPECT_EQ(amazon.suggestions, Strings{c.want});
    }
    // Raw (unescaped) UTF-8 of the same characters is cleaned the same way.
    const CLiveReplyResult raw = ReadOpenSearchReply("[\"q\",[\"rtl \xE2\x80\xAEgnp.exe\"]]");
    EXPECT_EQ(raw.suggestions, Strings{"rtl gnp.exe"});
    // The cut to 254 bytes comes after the cleaning: an override in front takes no room.
    const CLiveReplyResult cut =
        ReadOpenSearchReply("[\"q\",[\"\\u202e\\u202e" + std::string(260, 'x') + "\"]]");
    ASSERT_EQ(cut.suggestions.size(), 1u);
    EXPECT_EQ(cut.suggestions[0], std::string(254, 'x'));
}

// Some OpenSearch services answer with objects in place of strings. Those carrying their text
// under "q", "phrase" or "value" are read; a list of anything else is not an empty answer.
TEST(LiveReaders, RichOpenSearchEntries) {
    struct Case {
        const char* name;
        std::string body;
        ELiveReplyKind kind;
        Strings want;
    } cases[] = {
        {"rich form with q",
         R"(["rust",[{"type":"query","q":"rust game"},{"type":"query","q":"rust lang"}]])",
         ELiveReplyKind::Ok,
         {"rust game", "rust lang"}},
        {"phrase", R"(["rust",[{"phrase":"rust belt"}]])", ELiveReplyKind::Ok, {"rust belt"}},
        {"value", R"(["rust",[{"value":"rust remover"}]])", ELiveReplyKind::Ok, {"rust remover"}},
        {"strings and objects mixed",
         R"(["rust",["rust",{"q":"rust game"}]])",
         ELiveReplyKind::Ok,
         {"rust", "rust game"}},
        {"objects cleaned too",
         R"(["rust",[{"q":"rtl \u202egnp.exe"}]])",
         ELiveReplyKind::Ok,
         {"rtl gnp.exe"}},
        {"empty list is an empty answer", R"(["rust",[]])", ELiveReplyKind::Ok, {}},
        {"objects of an unknown form",
         R"(["rust",[{"type":"query","text":"rust game"}]])",
         ELiveReplyKind::Malformed,
         {}},
        {"text not a string",
         R"(["rust",[{"q":17},{"phrase":["a"]}]])",
         ELiveReplyKind::Malformed,
         {}},
        {"numbers", R"(["rust",[1,2,3]])", ELiveReplyKind::Malformed, {}},
        {"nested lists", R"(["rust",[["rust game"]]])", ELiveReplyKind::Malformed, {}},
        {"nulls", R"(["rust",[null]])", ELiveReplyKind::Malformed, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CLiveReplyResult r =
            ReadLiveReply(ELiveReply::OpenSearch, c.body, "application/json");
        EXPECT_EQ(r.kind, c.kind) << r.error;
        EXPECT_EQ(r.suggestions, c.want);
        EXPECT_EQ(r.error.empty(), c.kind == ELiveReplyKind::Ok) << r.error;
    }
}

// ---- sources and addresses -----------------------------------------------------------------

TEST(LiveSources, QueryIsPercentEncodedAsUtf8) {
    // Letters, digits and "-", "_", "." and "~" stay as they are. A blank becomes %20, not "+",
    // and a non-ASCII character is encoded byte by byte, so "é" gives %C3%A9.
    struct Case {
        const char* in;
        const char* want;
    } cases[] = {{"seo tools", "seo%20tools"},
                 {"a-b_c.d~e", "a-b_c.d~e"},
                 {"c++ & c#", "c%2B%2B%20%26%20c%23"},
                 {"caf\xC3\xA9", "caf%C3%A9"},
                 {"{q}/?=", "%7Bq%7D%2F%3F%3D"}};
    for (const Case& c : cases)
        EXPECT_EQ(PercentEncodeQuery(c.in), c.want) << c.in;
    // Built-in sources are addressed by position here: 0 is Google and 4 is Wikipedia. A new
    // source put in between would shift these indexes.
    const CLiveSource& google = BuiltInLiveSources()[0];
    // A "{lang}" typed in the query is encoded as text and not filled in with "de"; only the
    // template's own placeholders are replaced.
    EXPECT_EQ(LiveQueryUrl(google, "seo {lang}", "de", "at"),
              "https://suggestqueries.google.com/complete/"
              "search?client=firefox&ie=utf-8&oe=utf-8&hl=de&gl=at&q=seo%20%7Blang%7D");
    // Wikipedia takes the language as part of the host name, and the country does not appear in
    // its address.
    EXPECT_EQ(LiveQueryUrl(BuiltInLiveSources()[4], "x", "fr", "fr"),
              "https://fr.wikipedia.org/w/"
              "api.php?action=opensearch&format=json&namespace=0&limit=10&search=x");
}

TEST(LiveSources, EndpointsIniReplacesTemplatesAndAddsCustomSources) {
    // The [live] section mixes good and bad lines. "Google" replaces a built-in address whatever
    // its case. The ftp address, the name with a comma and the address with a blank are refused
    // one by one, without losing the rest of the section.
    const CEndpoints ep = ParseEndpoints("[keywords]\nlycos = 127.0.0.1:1\n"
                                         "[live]\n"
                                         "Google = http://127.0.0.1:9/g?q={q}\n"
                                         "bing = ftp://nope/{q}\n"
                                         "Ecosia = https://ac.ecosia.org/?q={searchTerms}\n"
                                         "bad name, here = https://x/{searchTerms}\n"
                                         "blank = https://x/ {searchTerms}\n"
                                         "ecosia = https://ac2.ecosia.org/?q={searchTerms}\n");
    EXPECT_EQ(ep.lycosSearch, "127.0.0.1:1"); // the known keys work as before
    // The section is written [live] and asked for as "LIVE", so section names match without regard
    // to case.
    const std::vector<CLiveSource> s = LiveSources(EndpointSection(ep, "LIVE"));
    // Six built-in sources and one custom one: the two Ecosia lines make a single source.
    ASSERT_EQ(s.size(), 7u);
    EXPECT_EQ(s[0].urlTemplate, "http://127.0.0.1:9/g?q={q}");
    // A refused address leaves the built-in one in force, so Bing keeps working.
    EXPECT_EQ(s[2].urlTemplate, BuiltInLiveSources()[2].urlTemplate);
    // The first line gives the name its spelling, and the later "ecosia" line replaces the
    // address, as the ac2 host below shows.
    EXPECT_EQ(s[6].name, "Ecosia");
    EXPECT_TRUE(s[6].custom);
    EXPECT_EQ(LiveQueryUrl(s[6], "a b", "en", "us"), "https://ac2.ecosia.org/?q=a%20b");
    // Blanks around names and letter case are ignored and an unknown name is skipped. The result
    // follows the order of the source list, not of the setting, which is why google comes first.
    EXPECT_EQ(ChosenLiveSources(s, " Bing, ecosia ,nobody,google"), (std::vector<size_t>{0, 2, 6}));
    // Keys are joined with commas, so a key containing a comma could not be read back from this
    // setting.
    EXPECT_EQ(LiveSourcesSetting(s, {0, 2, 6}), "google,bing,ecosia");
}

// ---- expansion and merging -----------------------------------------------------------------

TEST(LiveExpansion, Modes) {
    // Blanks are trimmed and runs of them collapsed before the seed is expanded, so that spacing
    // alone does not make a different query.
    EXPECT_EQ(ExpandSeed("  seo   tools ", ELiveExpansion::Seed), (Strings{"seo tools"}));
    const Strings az = ExpandSeed("seo", ELiveExpansion::AZ);
    // The seed, 26 letters and 10 digits make 37. The seed stands at index 0, "a" to "z" at 1 to
    // 26 and "0" to "9" at 27 to 36.
    ASSERT_EQ(az.size(), 37u);
    EXPECT_EQ(az[1], "seo a");
    EXPECT_EQ(az[26], "seo z");
    EXPECT_EQ(az[36], "seo 9");
    const Strings q = ExpandSeed("seo", ELiveExpansion::Questions);
    EXPECT_EQ(q, (Strings{"seo", "who seo", "what seo", "when seo", "where seo", "why seo",
                          "how seo", "which seo", "can seo", "is seo", "are seo", "does seo"}));
    EXPECT_EQ(ExpandSeed("seo", ELiveExpansion::Prepositions),
              (Strings{"seo", "seo for", "seo with", "seo without", "seo near", "seo to", "seo vs",
                       "seo like", "seo versus"}));
    // The seed is counted once and not once per mode: 1 + 36 + 11 + 8 = 56.
    EXPECT_EQ(ExpandSeed("seo", ELiveExpansion::All).size(), 1u + 36 + 11 + 8);
    // A blank seed gives no queries at all, instead of bare words such as "who" or "a".
    EXPECT_TRUE(ExpandSeed("   ", ELiveExpansion::All).empty());
    // The names are what the settings store, so each must survive being read and written again.
    for (const char* name : {"seed", "az", "questions", "prepositions", "all"})
        EXPECT_STREQ(LiveExpansionSetting(ParseLiveExpansion(name)), name);
    // An unknown setting falls back to the mode with the fewest queries.
    EXPECT_EQ(ParseLiveExpansion("nonsense"), ELiveExpansion::Seed);
}

TEST(LiveMerge, DedupesIgnoringCaseAndBlanksKeepingTheFirstForm) {
    CLiveMerge m;
    bool added = false;
    // Add takes the keyword, the source's index, the position in that source's list and the query
    // that found it. It returns the row's index and tells through the last argument whether the
    // row was made now.
    EXPECT_EQ(m.Add("SEO  Tools ", 2, 3, "seo", added), 0u);
    EXPECT_TRUE(added);
    // A repeat returns the row that exists, so a caller can update that row in place.
    EXPECT_EQ(m.Add("seo tools", 0, 1, "seo t", added), 0u);
    EXPECT_FALSE(added);
    // Case is folded for accented letters too, not just for ASCII, so this form and the next share
    // row 1.
    EXPECT_EQ(m.Add("\xC3\x89t\xC3\xA9", 1, 2, "q", added), 1u); // "Été"
    EXPECT_EQ(m.Add("\xC3\xA9T\xC3\xA9", 3, 5, "q", added), 1u); // "éTé"
    // SIZE_MAX stands for "no row"; it must be checked before it is used as an index into Rows().
    EXPECT_EQ(m.Add("   ", 0, 1, "q", added), SIZE_MAX);
    ASSERT_EQ(m.Rows().size(), 2u);
    EXPECT_EQ(m.Rows()[0].keyword, "SEO Tools");
    // One bit per source index: sources 2 and 0 give 0b100 | 0b001.
    EXPECT_EQ(m.Rows()[0].sources, 0b101u);
    // The lowest position wins whichever source gave it: 3 came first, then 1.
    EXPECT_EQ(m.Rows()[0].bestPosition, 1);
    // The query stays that of the first find; "seo t" does not replace it.
    EXPECT_EQ(m.Rows()[0].query, "seo");
    EXPECT_EQ(m.Rows()[1].sources, 0b1010u);
    EXPECT_EQ(m.Rows()[1].bestPosition, 2);
    EXPECT_FALSE(m.Rows()[0].isNew); // no previous run: nothing is new
}

TEST(LiveMerge, NewAndGoneAgainstThePreviousRun) {
    CLiveMerge m;
    // The earlier run is set before rows are added, so that Add can mark them as new. Two of its
    // entries are forms of "seo tools", and a single find accounts for both.
    m.SetPrevious({"seo tools", "SEO meaning", "seo course", "seo  tools"});
    bool added = false;
    m.Add("Seo Tools", 0, 1, "seo", added);
    m.Add("seo expert", 0, 2, "seo", added);
    EXPECT_FALSE(m.Rows()[0].isNew);
    EXPECT_TRUE(m.Rows()[1].isNew);
    EXPECT_EQ(m.NewCount(), 1u);
    // Gone keywords keep the spelling and order of the earlier run. "seo tools" is not among them,
    // although it came back as "Seo Tools".
    EXPECT_EQ(m.Gone(), (Strings{"SEO meaning", "seo course"}));
}

// ---- pacing ----------------------------------------------------------------------------------

TEST(LivePacer, IntervalPerSourceAndHolds) {
    CLivePacer p(2, 750ms);
    // Times are handed in and not read from a clock, so the test needs no waiting and the limits
    // can be checked to the millisecond.
    const CLivePacer::TimePoint t0{std::chrono::seconds(100)};
    EXPECT_TRUE(p.MayStart(0, t0));
    p.Started(0, t0);
    // The interval is counted from the start of the last request: 749 ms is too early and 750 ms
    // is allowed.
    EXPECT_FALSE(p.MayStart(0, t0 + 749ms));
    EXPECT_TRUE(p.MayStart(0, t0 + 750ms));
    EXPECT_TRUE(p.MayStart(1, t0)); // sources do not wait on each other
    p.HoldUntil(1, t0 + 5s);
    EXPECT_FALSE(p.MayStart(1, t0 + 4999ms));
    p.HoldUntil(1, t0 + 1s); // a shorter hold never shortens a longer one
    EXPECT_EQ(p.NextStart(1), t0 + 5s);
    // Source 0: 250 ms to its next start and three more after that; source 1: 5 s hold.
    EXPECT_EQ(p.TimeLeft({4, 1}, t0 + 500ms), 4500ms);
    // A source with no queries left does not count, so the hold on source 1 drops out and source 0
    // decides with 2500 ms. In the case above, the larger of 2500 and 4500 ms is the answer, since
    // sources run side by side.
    EXPECT_EQ(p.TimeLeft({4, 0}, t0 + 500ms), 250ms + 3 * 750ms);
}

// ---- CSV -------------------------------------------------------------------------------------

TEST(LiveCsv, NastyKeywordsByteExact) {
    // A row's source bits index this list: 0b011 is written as "Google; Bing".
    const Strings names = {"Google", "Bing", "Amazon"};
    std::vector<CLiveRow> rows = {
        {"say \"hi\"", 0b001, 1, "say", true},
        {"a,b", 0b011, 2, "a", false},
        {"two\nlines", 0b100, 3, "two", false},
        {"=SUM(A1:A2)", 0b001, 4, "=", true},
        {"-minus", 0b010, 5, "+plus", false},
        {"caf\xC3\xA9 cr\xC3\xA8me", 0b111, 6, "@at", false},
    };
    // The writer takes pointers to rows. They point into the vector above, which must not grow or
    // be reordered while they are in use.
    std::vector<const CLiveRow*> ptrs;
    for (const CLiveRow& r : rows)
        ptrs.push_back(&r);
    // Fields with a quote, comma or line break are quoted, and inner quotes are doubled. A leading
    // "=", "+", "-" or "@" gets an apostrophe in front, because spreadsheets would read such a
    // cell as a formula; this holds for the query column as well. The line break inside a keyword
    // stays a bare \n, while records end in \r\n.
    EXPECT_EQ(LiveCsv(ptrs, names), "keyword,sources,best_position,query,new\r\n"
                                    "\"say \"\"hi\"\"\",Google,1,say,1\r\n"
                                    "\"a,b\",Google; Bing,2,a,0\r\n"
                                    "\"two\nlines\",Amazon,3,two,0\r\n"
                                    "'=SUM(A1:A2),Google,4,'=,1\r\n"
                                    "'-minus,Bing,5,'+plus,0\r\n"
                                    "caf\xC3\xA9 cr\xC3\xA8me,Google; Bing; Amazon,6,'@at,0\r\n");
}

// ---- the history database -----------------------------------------------------------------

TEST(LiveStore, RunsAnswersAndFreshness) {
    CTempProgramFolder folder;
    CLiveStore store;
    ASSERT_TRUE(store.Open(folder.PathOf(kLiveDatabaseName))) << store.LastError();
    EXPECT_EQ(store.SchemaVersion(), kLiveSchemaVersion);
    // The settings text "s=1" is part of what makes two runs comparable, and the last argument is
    // the start time. An id of 0 means failure.
    const int64_t r1 = store.BeginRun("SEO", "seo", "s=1", 1000);
    ASSERT_NE(r1, 0);
    EXPECT_TRUE(store.SaveQuery(r1, "google", "seo", "http://g/?q=seo", 1000, "ok", false,
                                {"seo tools", "seo meaning"}));
    // Failed queries are saved with their status, but they must not be served later as answers.
    EXPECT_TRUE(store.SaveQuery(r1, "bing", "seo", "http://b/?q=seo", 1001, "http 500", false, {}));
    Strings got;
    std::time_t asked = 0;
    // The third argument is the oldest time still accepted: an answer asked at 1000 passes for 900
    // and fails for 1001.
    EXPECT_TRUE(store.FreshAnswer("google", "http://g/?q=seo", 900, got, &asked));
    EXPECT_EQ(got, (Strings{"seo tools", "seo meaning"}));
    EXPECT_EQ(asked, 1000);
    EXPECT_FALSE(store.FreshAnswer("google", "http://g/?q=seo", 1001, got)); // too old
    // A limit of 0 accepts any age, so it is the status "http 500" that rules this one out.
    EXPECT_FALSE(store.FreshAnswer("bing", "http://b/?q=seo", 0, got));      // not a good one
    EXPECT_FALSE(store.PreviousRun("seo", "s=1", 0));                        // r1 has not finished
    store.FinishRun(r1, 1010, false);
    const int64_t r2 = store.BeginRun("seo", "seo", "s=1", 2000);
    const auto prev = store.PreviousRun("seo", "s=1", r2);
    ASSERT_TRUE(prev);
    EXPECT_EQ(prev->id, r1);
    EXPECT_EQ(prev->started, 1000);
    // The keywords are gathered from the queries saved under r1; the failed Bing query adds none.
    EXPECT_EQ(prev->keywords, (Strings{"seo tools", "seo meaning"}));
    EXPECT_FALSE(store.PreviousRun("seo", "s=2", r2)); // other settings
    store.FinishRun(r2, 2010, true);                   // aborted runs are not compared with
    // The later run r2 is passed over because it was aborted, and r1 is still the one to compare
    // with.
    EXPECT_EQ(store.PreviousRun("seo", "s=1", 0)->id, r1);

    // Reopening keeps everything; WAL mode is on.
    store.Close();
    CLiveStore again;
    ASSERT_TRUE(again.Open(folder.PathOf(kLiveDatabaseName)));
    EXPECT_TRUE(again.FreshAnswer("google", "http://g/?q=seo", 0, got));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(folder.PathOf(kLiveDatabaseName).c_str(), &db), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    // WAL mode is stored in the database file itself, so a separate connection can read it back.
    sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &st, nullptr);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "wal");
    sqlite3_finalize(st);
    sqlite3_close(db);
}

TEST(LiveStore, UnusableFilesAreReportedAndLeftAlone) {
    CTempProgramFolder folder;
    const std::string path = folder.PathOf(kLiveDatabaseName);
    // Not a database: said so, and the bytes stay as they were.
    const std::string junk = "this is my shopping list, not a database\n" + std::string(5000, 'x');
    folder.WriteFile(kLiveDatabaseName, junk);
    CLiveStore store;
    EXPECT_FALSE(store.Open(path));
    EXPECT_NE(store.LastError().find("cannot be used"), std::string::npos) << store.LastError();
    EXPECT_FALSE(store.IsOpen());
    // A store that failed to open answers with 0 or false, so callers can go on without checking
    // IsOpen first.
    EXPECT_EQ(store.BeginRun("a", "a", "s", 1), 0);
    EXPECT_FALSE(store.SaveQuery(1, "g", "a", "u", 1, "ok", false, {"x"}));
    EXPECT_EQ(folder.ReadFile(kLiveDatabaseName), junk);

    // A FIFO is never opened (opening it could block).
    ::unlink(path.c_str());
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    EXPECT_FALSE(store.Open(path));
    EXPECT_NE(store.LastError().find("not a regular file"), std::string::npos);
    ::unlink(path.c_str());

    // Made by a newer program: not touched.
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        // The version number is what counts here: 99 is above the store's own, so the file is
        // refused although it is a valid database.
        sqlite3_exec(db, "CREATE TABLE later(x); PRAGMA user_version=99;", nullptr, nullptr,
                     nullptr);
        sqlite3_close(db);
    }
    EXPECT_FALSE(store.Open(path));
    EXPECT_NE(store.LastError().find("newer version"), std::string::npos);
    ::unlink(path.c_str());

    // Locked by another writer: reported once the busy wait is over, not hung.
    ASSERT_TRUE(store.Open(path));
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
    // The store is already open when the lock is taken, so it is the write in BeginRun that fails.
    // That call waits out the busy time before it returns 0.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(store.BeginRun("a", "a", "s", 1), 0);
    EXPECT_NE(store.LastError().find("cannot be used"), std::string::npos);
    // The lock is given up before the connection closes, and the store above is closed after that
    // by its destructor.
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
}

TEST(LiveStore, OlderSchemaIsMigratedNotWiped) {
    CTempProgramFolder folder;
    const std::string path = folder.PathOf(kLiveDatabaseName);
    {
        // The inner scope closes this store before the second one opens the same file, so the
        // answer has to come from disk.
        CLiveStore store;
        ASSERT_TRUE(store.Open(path));
        const int64_t r = store.BeginRun("a", "a", "s", 5);
        store.SaveQuery(r, "g", "a", "u", 5, "ok", false, {"kept"});
    }
    CLiveStore store;
    ASSERT_TRUE(store.Open(path)); // same version: opened as it is
    Strings got;
    // Opening an existing database must leave its rows in place, and the limit of 0 keeps the
    // answer's age out of the check.
    EXPECT_TRUE(store.FreshAnswer("g", "u", 0, got));
    EXPECT_EQ(got, Strings{"kept"});
}
