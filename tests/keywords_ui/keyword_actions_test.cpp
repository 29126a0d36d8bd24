/*
 * Checks the functions behind the keyword list's commands on plain values, with no window and no
 * server. A command id selects a path template, the chosen word replaces its %s, and a host from
 * the endpoints file goes in front; the tests take these steps in that order. The endpoint table
 * is shared by the whole process, so the test that points it at made-up hosts has to reload it
 * before it ends. The remaining tests pin the options menu, item by item, and the way a finished
 * fetch is turned into a window message.
 */
#include "keywords/keyword_actions.h"
#include "keywords/keyword_worker.h"
#include "net/messages.h"
#include "resources/endpoints.h"
#include "resources/menu_options.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

// Only a count that is exactly "-" is left blank: "--" goes out as it is. The comma and the CR LF
// stay even when the count is empty, so each row keeps two fields, as in "b,\r\n".
TEST(KeywordActions, ListTextLeavesOutDashCounts) {
    struct Case {
        std::vector<std::string> words, counts;
        std::string expected;
    };
    const Case cases[] = {
        {{"a", "b"}, {"10", "-"}, "a,10\r\nb,\r\n"},
        {{}, {}, ""},
        {{"x y"}, {"--"}, "x y,--\r\n"},
        {{"w"}, {""}, "w,\r\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ListText(c.words, c.counts), c.expected);
}

// The template is not a printf format. It carries escapes such as %3D and %26, which a formatting
// call would take for conversions, so only %s may be replaced.
TEST(KeywordActions, FormatSearchUrlKeepsTheTemplatesEscapesAndTheWordRaw) {
    struct Case {
        std::string tmpl, word, expected;
    };
    // The last case has a lone percent sign at the end: "%s%" with "w" gives "w%". In the marker
    // case "a~!@#b" comes out as "a%b", so the marker is turned into a percent sign in the
    // inserted word as well as in the template's part. A template without %s drops the word.
    const Case cases[] = {
        {"/search?q=%s&meta=lr%3D%26hl%3Den&btnG=Google+Search", "cheap flights",
         "/search?q=cheap flights&meta=lr%3D%26hl%3Den&btnG=Google+Search"},
        // The word is not escaped and not formatted again.
        {"/bin/search?p=%s", "100% & %s %d", "/bin/search?p=100% & %s %d"},
        // The protection marker inside a word becomes "%".
        {"/bin/search?p=%s", "a~!@#b", "/bin/search?p=a%b"},
        {"/none", "w", "/none"},
        {"%s%", "w", "w%"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatSearchUrl(c.tmpl, c.word), c.expected) << c.tmpl << " / " << c.word;
}

// These are the raw templates, with %s still in place. A command that opens no site, such as
// ID_COPY_LIST, has an empty path.
TEST(KeywordActions, EveryOpenCommandHasItsPath) {
    struct Case {
        int id;
        const char* path;
    };
    const Case cases[] = {
        {ID_OPEN_OVERTURE, "/d/search/?type=home&Keywords=%s"},
        {ID_OPEN_LYCOS, "/main/default.asp?lpv=1&loc=searchhp&query=%s&x=0&y=0"},
        {ID_OPEN_TEOMA, "/search?q=%s&qcat=1&qsrc=0&search.x=1&search.y=1"},
        {ID_OPEN_ALTAVISTA, "/cgi-bin/query?pg=q&sc=on&hl=on&act=2006&par=0&q=%s&kl=XX&stype="
                            "stext&search.x=30&search.y=14"},
        {ID_OPEN_DMOZ, "/cgi-bin/search?search=%s"},
        {ID_OPEN_EXCITE, "/search.gw?search=%s"},
        {ID_OPEN_GOOGLE, "/search?q=%s&meta=lr%3D%26hl%3Den&btnG=Google+Search"},
        {ID_OPEN_LOOKSMART, "/r_search?look=&key=%s"},
        {ID_OPEN_YAHOO, "/bin/search?p=%s"},
        {ID_COPY_LIST, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SearchSitePath(c.id), c.path) << c.id;
}

// Each "Open in" command goes to its own site: a host given to the wrong command is caught.
TEST(KeywordActions, EveryOpenCommandGoesToItsOwnHost) {
    {
        // The inner block ends the folder's life before the last ReloadEndpoints, so that the
        // reload no longer finds this endpoints.ini.
        CTempProgramFolder folder;
        // Each key gets a host of its own, so a mix-up shows in the URL. Lycos and Teoma take
        // theirs from [keywords], the others from [open_in].
        folder.WriteFile("endpoints.ini", "[keywords]\nlycos = lycos.test\nteoma = teoma.test\n"
                                          "[open_in]\noverture = ov.test\n"
                                          "overture_uk = ovuk.test\naltavista = av.test\n"
                                          "dmoz = dmoz.test\nexcite = excite.test\n"
                                          "google = google.test\nlooksmart = ls.test\n"
                                          "yahoo = yahoo.test\n");
        // The file was written after the process started, so it has to be read again before a URL
        // is built from it.
        ReloadEndpoints();
        // The uk flag matters to Overture alone, which has two hosts. Teoma, DMOZ and Google are
        // run with it set and still go to their one host. The blank in "a b" stays raw in the URL.
        const struct {
            int id;
            bool uk;
            std::string url;
        } cases[] = {
            {ID_OPEN_OVERTURE, false, "http://ov.test/d/search/?type=home&Keywords=a b"},
            {ID_OPEN_OVERTURE, true, "http://ovuk.test/d/search/?type=home&Keywords=a b"},
            {ID_OPEN_LYCOS, false,
             "http://lycos.test/main/default.asp?lpv=1&loc=searchhp&query=a b&x=0&y=0"},
            {ID_OPEN_TEOMA, true,
             "http://teoma.test/search?q=a b&qcat=1&qsrc=0&search.x=1&search.y=1"},
            {ID_OPEN_ALTAVISTA, false,
             "http://av.test/cgi-bin/query?pg=q&sc=on&hl=on&act=2006&par=0&q=a b&kl=XX&stype="
             "stext&search.x=30&search.y=14"},
            {ID_OPEN_DMOZ, true, "http://dmoz.test/cgi-bin/search?search=a b"},
            {ID_OPEN_EXCITE, false, "http://excite.test/search.gw?search=a b"},
            {ID_OPEN_GOOGLE, true,
             "http://google.test/search?q=a b&meta=lr%3D%26hl%3Den&btnG=Google+Search"},
            {ID_OPEN_LOOKSMART, false, "http://ls.test/r_search?look=&key=a b"},
            {ID_OPEN_YAHOO, false, "http://yahoo.test/bin/search?p=a b"},
        };
        for (const auto& c : cases)
            EXPECT_EQ(SearchSiteUrl(c.id, "a b", c.uk), c.url) << c.id << " " << c.uk;
    }
    // Puts the shared table back, or later tests in this process would look up the .test hosts.
    ReloadEndpoints();
}

// The ids are written as numbers, not as the ID_ constants, so that renumbering a constant fails
// here. An entry with id 0 and no text is a separator.
TEST(KeywordActions, OptionsMenuItemsInOrder) {
    const MenuDef& m = OptionsMenu();
    const std::vector<std::pair<int, std::string>> expected = {
        {32776, "&Copy the List"},
        {32777, "Copy &Selection"},
        {32793, "Copy to &kPad"},
        {32794, "Copy All to kPad"},
        {0, ""},
        {32785, "Open in &Overture"},
        {0, ""},
        {32780, "Open in &Lycos"},
        {0, ""},
        {32795, "Open in Teoma"},
        {0, ""},
        {32779, "Open in &Altavista"},
        {32782, "Open in &DMOZ"},
        {32792, "Open in &Excite"},
        {32781, "Open in &Google"},
        {32784, "Open in Looks&mart"},
        {32783, "Open in &Yahoo"},
    };
    // Must be an ASSERT: the loop indexes the menu by the expected size and would run past the end
    // of a shorter one.
    ASSERT_EQ(m.items.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(m.items[i].id, expected[i].first) << i;
        EXPECT_EQ(m.items[i].text, expected[i].second) << i;
    }
    // These two work on the whole list, so they are usable with no row selected. The eleven ids
    // below act on the selected word. Together they cover each of the thirteen entries that are
    // not separators.
    for (int id : {32776, 32794})
        EXPECT_FALSE(OptionsItemNeedsSelection(id));
    for (int id : {32777, 32793, 32785, 32780, 32795, 32779, 32782, 32792, 32781, 32784, 32783})
        EXPECT_TRUE(OptionsItemNeedsSelection(id));
}

// The status text decides first, then the URL. Success is the exact text "Download complete",
// capital letter included; with other texts the body is not considered.
TEST(KeywordWorkerReport, FailedFetchIsToolDownAndUnknownUrlsReportNothing) {
    CKeywordReport r =
        KeywordReportFor("Couldn't connect to server", "http://h/search?q=a&qcat=1", "a", "<html>");
    EXPECT_EQ(r.message, WM_KEYWORD_TOOL_DOWN);
    // The seed travels with the report, so the receiver knows which lookup failed.
    EXPECT_EQ(r.strKey, "a");
    // Not the exact success text: a failure, whatever the body holds.
    r = KeywordReportFor("download complete", "http://h/search?q=a&qcat=1", "a", "<html>");
    EXPECT_EQ(r.message, WM_KEYWORD_TOOL_DOWN);
    r = KeywordReportFor("Download complete", "http://unknown.invalid/x?y", "a", "<html>");
    // Message 0 means there is nothing to report: the fetch succeeded, but the URL belongs to no
    // known source, so no parser fits the body.
    EXPECT_EQ(r.message, 0u);
}
