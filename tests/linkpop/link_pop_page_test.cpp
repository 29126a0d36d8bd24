// The link popularity tab end to end: four engines on a fixture server, the cache file, the
// history, the Details menu and Wipe Cache.
#include "linkpop/link_pop.h"

#include "linkpop/link_pop_cache.h"
#include "net/messages.h"
#include "platform/settings_store.h"
#include "platform/worker_set.h"
#include "resources/endpoints.h"
#include "resources/menu_linkpop.h"
#include "support/fixture_server.h"
#include "support/gate.h"
#include "support/recording_opener.h"
#include "support/scripted_prompter.h"
#include "support/test_env.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <sys/stat.h>

namespace {

// The index is the engine number throughout: 0 Altavista, 1 Lycos, 2 MSN, 3 Google. The paths,
// fixtures, label ids, names and bGated must keep the same order.
const char* const kPaths[4] = {"/sites/search/web", "/default.asp", "/results.asp", "/search"};
const char* const kFixtures[4] = {"altavista.html", "lycos.html", "msn.html", "google.html"};
const int kCountIds[4] = {1039, 1041, 1043, 1044};
const std::vector<std::string> kNames = {"Altavista", "Lycos", "MSN", "Google"};

// A file that cannot be opened reads as an empty string, so emptiness is reported here with the
// file name and does not surface later as a puzzling count.
std::string ReadFixture(const std::string& name) {
    std::ifstream in(std::string(LEXORIA_TEST_DATA) + "/linkpop/" + name, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    EXPECT_FALSE(out.str().empty()) << name;
    return out.str();
}

// "LinkPop.lnp" bytes written out by hand: u16 entry count, then per entry u16 pair count
// 4, the site and the four name/count pairs, each string with a one-byte length.
std::string CacheFile(const std::vector<std::pair<std::string, std::vector<std::string>>>& e) {
    // The check keeps each text short enough for the single length byte.
    const auto str = [](const std::string& s) {
        EXPECT_LT(s.size(), 255u);
        return std::string(1, static_cast<char>(s.size())) + s;
    };
    // The braces make a string of two characters, the low byte of the entry count and a zero high
    // byte, so the helper suits only small numbers of entries.
    std::string out{static_cast<char>(e.size()), '\0'};
    for (const auto& [site, counts] : e) {
        out += std::string("\x04\x00", 2) + str(site);
        // at() throws when a row has fewer than four counts, so a badly written expectation cannot
        // pass as file bytes.
        for (size_t i = 0; i < 4; ++i)
            out += str(kNames[i]) + str(counts.at(i));
    }
    return out;
}

// A test writes its settings and cache file first, because the page reads them when it opens. Then
// it calls Open(), Go() and WaitIdle(), looks at the controls, and calls Close() when it needs the
// file saved at the end. Every engine is pointed at the local server, so no request leaves the
// machine.
struct LinkPopPage : ::testing::Test {
    CTempProgramFolder folder;
    CScriptedPrompter prompter;
    CGate gate; // declared before the server: outlives its handler threads
    // Looked up when a request arrives, not when the route is set, so a test sets the flags before
    // Go().
    bool bGated[4] = {false, false, false, false};
    // Gated replies that were answered: only after the gate opened or its limit passed.
    std::atomic<int> answered{0};
    CFixtureServer server;
    std::unique_ptr<CLinkPop> page;

    void SetUp() override {
        // The port is known only once the server member exists, so the endpoints are written here,
        // before any page is opened.
        PointEnginesAt("127.0.0.1:" + std::to_string(server.Port()));
        Serve({kFixtures[0], kFixtures[1], kFixtures[2], kFixtures[3]});
    }
    void TearDown() override {
        // Opened before closing so that no handler is still held when the server goes. Tests that
        // have already called Close() pass through it again with an empty page pointer, for which
        // reset() does nothing.
        gate.Open();
        Close();
    }
    // Also works with a page open: a test can move all four engines to another address between two
    // lookups.
    void PointEnginesAt(const std::string& host) {
        folder.WriteFile("endpoints.ini", "[linkpop]\naltavista = " + host + "\nlycos = " + host +
                                              "\nmsn = " + host + "\ngoogle = " + host + "\n");
        ReloadEndpoints();
    }
    void Serve(const std::vector<std::string>& fixtures) {
        for (int i = 0; i < 4; ++i) {
            const std::string body = ReadFixture(fixtures[static_cast<size_t>(i)]);
            // The body and index are copied into the handler, which runs long after the loop has
            // ended; only the fixture is reached through a pointer.
            server.On(kPaths[i], [this, i, body](const httplib::Request&, httplib::Response& res) {
                if (bGated[i]) {
                    // The limit of ten seconds keeps a test that never opens the gate from
                    // hanging. Counting after the wait lets a test tell whether any held reply was
                    // released.
                    gate.Wait(std::chrono::milliseconds(10000));
                    ++answered;
                }
                res.set_content(body, "text/html");
            });
        }
    }
    void Open() {
        page = std::make_unique<CLinkPop>();
        page->Create();
        page->show();
        ProcessEvents();
    }
    // As the program's end does it: the page goes (saving its cache), then every worker.
    void Close() {
        page.reset();
        AppWorkers().StopAndJoinAll();
    }
    // Goes through the real button, which aborts while a lookup runs. A test must therefore be
    // idle before it calls this for the next site.
    void Go(const std::string& address) {
        page->AddressBox()->setEditText(QString::fromStdString(address));
        page->GoButton()->click();
    }
    // Both conditions are needed: after an abort the page is no longer running while its workers
    // may still be waiting for replies.
    bool WaitIdle() {
        return WaitUntil([&] { return !page->IsRunning() && AppWorkers().Running() == 0; });
    }
    std::string Text(int id) const { return page->GetDlgItemText(id); }
    std::string Count(int engine) const { return Text(kCountIds[engine]); }
    int BarValue(int engine) const { return page->Bar(engine)->value(); }
};

TEST_F(LinkPopPage, GoShowsTheFourCountsAndBarsAndCachesThem) {
    Open();
    // Surrounding blanks, the scheme and capitals all have to go before the site is used: the
    // label, the requests and the cache key are "example.com".
    Go("  HTTP://Example.COM ");
    EXPECT_EQ(page->GoButton()->text(), "Abort!");
    ASSERT_TRUE(WaitIdle());

    EXPECT_EQ(Count(0), "1234");
    EXPECT_EQ(Count(1), "250");
    EXPECT_EQ(Count(2), "500");
    EXPECT_EQ(Count(3), "3400");
    EXPECT_EQ(Text(1030), "example.com");
    // Bar Range 1000: larger counts fill the bar.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(page->Bar(i)->maximum(), 1000);
    EXPECT_EQ(BarValue(0), 1000);
    EXPECT_EQ(BarValue(1), 250);
    EXPECT_EQ(BarValue(2), 500);
    EXPECT_EQ(BarValue(3), 1000);

    // The engines run side by side and their requests arrive in no fixed order, so the targets are
    // sorted and the expected list is in sorted order too.
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 4u);
    std::vector<std::string> targets;
    for (const auto& r : requests)
        targets.push_back(r.target);
    std::sort(targets.begin(), targets.end());
    EXPECT_EQ(targets, (std::vector<std::string>{
                           "/default.asp?lpv=1&loc=searchhp&query=link%3Aexample.com",
                           "/results.asp?q=linkdomain:example.com",
                           "/search?hl=en&lr=&safe=off&q=link:example.com",
                           "/sites/search/web?q=link:example.com%20-host:example.com&kl=XX"}));

    std::vector<std::string> names, counts;
    ASSERT_TRUE(page->Cache().Lookup("example.com", names, counts));
    EXPECT_EQ(names, kNames);
    EXPECT_EQ(counts, (std::vector<std::string>{"1234", "250", "500", "3400"}));
    // The defaults of 0 differ from the expected values, so these pass only if Go stored the bar
    // range and the history.
    EXPECT_EQ(Profile().GetProfileInt("Settings", "Chart Range", 0), 1000);
    EXPECT_EQ(Profile().GetProfileInt("Link Pop", "Count", 0), 1);

    // The file written at the end holds the entry, byte for byte as the cache has it.
    Close();
    EXPECT_EQ(folder.ReadFile(kLinkPopCacheFile),
              CacheFile({{"example.com", {"1234", "250", "500", "3400"}}}));
}

TEST_F(LinkPopPage, ButtonReadsGoOnlyAfterTheLastEngineEnded) {
    // Only Google is held back. The other three finish, which shows that the button follows the
    // whole lookup while HasJob follows a single engine.
    bGated[3] = true;
    Open();
    Go("example.com");
    ASSERT_TRUE(
        WaitUntil([&] { return Count(0) == "1234" && Count(1) == "250" && Count(2) == "500"; }));
    EXPECT_EQ(page->GoButton()->text(), "Abort!");
    EXPECT_TRUE(page->HasJob(3));
    EXPECT_FALSE(page->HasJob(0));
    gate.Open();
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(page->GoButton()->text(), "Go!");
    EXPECT_EQ(Count(3), "3400");
}

TEST_F(LinkPopPage, AbortShowsAbortedAtOnceAndLateRepliesChangeNothing) {
    for (bool& g : bGated)
        g = true;
    Open();
    Go("example.com");
    // The abort has to come when all four requests are at the server; otherwise there would be no
    // late replies to ignore.
    ASSERT_TRUE(WaitUntil([&] { return server.Requests().size() == 4; }));
    // The user edits the field before aborting: the entry stays the started site's.
    page->AddressBox()->setEditText("other.org");
    page->GoButton()->click();
    // Checked without processing events in between, so the click itself must set the texts, empty
    // the bars and drop the jobs.
    EXPECT_EQ(page->GoButton()->text(), "Go!");
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(Count(i), "Aborted!");
        EXPECT_EQ(BarValue(i), 0);
        EXPECT_FALSE(page->HasJob(i));
    }
    EXPECT_EQ(Text(1010), "aborted");

    gate.Open();
    ASSERT_TRUE(WaitUntil([&] { return AppWorkers().Running() == 0; }));
    // Lets anything the ended workers have posted reach the page; without it a late count could
    // arrive unseen after the checks.
    ProcessEvents();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Count(i), "Aborted!");
    std::vector<std::string> names, counts;
    ASSERT_TRUE(page->Cache().Lookup("example.com", names, counts));
    EXPECT_EQ(counts, (std::vector<std::string>(4, "Aborted!")));
    EXPECT_FALSE(page->Cache().Lookup("other.org", names, counts));

    // Aborted rows are looked up again.
    server.ClearLog();
    // With the flags off the handlers answer straight away. Four new requests then show that a
    // cached "Aborted!" does not count as a result.
    for (bool& g : bGated)
        g = false;
    Go("example.com");
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(server.Requests().size(), 4u);
    EXPECT_EQ(Count(2), "500");
}

TEST_F(LinkPopPage, PlainCachedCountsAreShownWithoutRequests) {
    // The first row holds four plain numbers, one with a thousands comma. The second mixes two
    // numbers with an abort mark and a leftover status text, neither of which may be taken for a
    // count.
    folder.WriteFile(kLinkPopCacheFile,
                     CacheFile({{"example.com", {"1,100", "20", "30", "40"}},
                                {"half.net", {"7", "Aborted!", "Lycos: 512 bytes", "9"}}}));
    Open();
    Go("Example.com");
    EXPECT_EQ(page->GoButton()->text(), "Go!");
    // The comma is dropped for display, and the 1100 then fills the bar, whose range is 1000.
    EXPECT_EQ(Count(0), "1100");
    EXPECT_EQ(Count(3), "40");
    EXPECT_EQ(BarValue(0), 1000);
    EXPECT_EQ(BarValue(1), 20);
    ProcessEvents();
    EXPECT_TRUE(server.Requests().empty());
    // A lookup answered from the cache still adds to the history and stores the bar range.
    EXPECT_EQ(Profile().GetProfileInt("Link Pop", "Count", 0), 1);
    EXPECT_EQ(Profile().GetProfileInt("Settings", "Chart Range", 0), 1000);

    // Only the rows without a number start again: 7 and 9 are taken from the cache, while Lycos
    // and MSN get jobs.
    Go("half.net");
    EXPECT_EQ(page->GoButton()->text(), "Abort!");
    EXPECT_EQ(Count(0), "7");
    EXPECT_TRUE(page->HasJob(1));
    EXPECT_TRUE(page->HasJob(2));
    EXPECT_FALSE(page->HasJob(3));
    ASSERT_TRUE(WaitIdle());
    // With two requests on these paths and two in total, the engines with cached numbers asked
    // nothing.
    EXPECT_EQ(server.CountRequests(kPaths[1]) + server.CountRequests(kPaths[2]), 2u);
    EXPECT_EQ(server.Requests().size(), 2u);
    EXPECT_EQ(Count(3), "9");
}

TEST_F(LinkPopPage, NotFoundPagesReportZeroAndFailuresKeepTheLastText) {
    // A page that reports no matches is a result like any other and shows as "0", unlike the
    // failures that follow.
    Serve({"altavista.html", "lycos.html", "msn.html", "google_none.html"});
    Open();
    Go("nobody.test");
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Count(3), "0");

    // The page stays open; the engines now point at a port that refuses connections, so all four
    // lookups fail.
    PointEnginesAt("127.0.0.1:" + std::to_string(CFixtureServer::RefusedPort()));
    Go("refused.test");
    ASSERT_TRUE(WaitIdle());
    // Each row's last text says what failed.
    for (int i = 0; i < 4; ++i) {
        // rfind with position 0 can match only at the start, so this checks the prefix.
        EXPECT_EQ(Count(i).rfind("Error: ", 0), 0u) << i << ": " << Count(i);
        EXPECT_NE(Count(i).find("connect"), std::string::npos) << i << ": " << Count(i);
        EXPECT_EQ(BarValue(i), 0);
    }
    std::vector<std::string> names, counts;
    // A lookup in which every engine failed leaves no cache entry, so error texts are not kept as
    // counts.
    EXPECT_FALSE(page->Cache().Lookup("refused.test", names, counts));
}

TEST_F(LinkPopPage, HostileRepliesNeverHangOrCrash) {
    // A count beyond any integer, then far more than the byte limit.
    std::string huge = "<html>AltaVista found 99999999999999999999 results ";
    // Each round adds ten bytes and another unclosed tag until the body reaches 200000 bytes.
    while (huge.size() < 200000)
        huge += "filler <b>";
    // The length 24 covers ten characters, the NUL and the thirteen after it. Without it the
    // string would end at the NUL and the case would be lost.
    const std::string nul = std::string("MSN Search\0 of about 5 x", 24);
    const std::string bodies[4] = {
        huge, "Showing Results <unclosed Sorry, your search yielded no results", nul,
        "Google Search of about -1 x"};
    for (int i = 0; i < 4; ++i)
        server.Page(kPaths[i], 200, bodies[i]);
    Open();
    Go("hostile.test");
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(page->GoButton()->text(), "Go!");
    // Twenty nines do not fit in 64 bits. The count is kept as text, so all digits are shown, and
    // the bar is simply full.
    EXPECT_EQ(Count(0), "99999999999999999999");
    EXPECT_EQ(BarValue(0), 1000);
    // An open tag hides the rest of that reply; a NUL ends it.
    EXPECT_NE(Count(1), "0");
    EXPECT_EQ(BarValue(1), 0);
    EXPECT_EQ(BarValue(2), 0);
    // "-1" from a reply is an abort mark; its row shows "Aborted!".
    EXPECT_EQ(Count(3), "Aborted!");
}

TEST_F(LinkPopPage, ResultMessagesAndBarRanges) {
    Open();
    // Sends the message a worker would send, with the engine number and the text "count&site", so
    // the parsing can be checked without a server reply.
    const auto result = [&](intptr_t engine, const std::string& text) {
        page->SendMessage(CPageMessage{WM_LINKPOP_COUNT, engine, 0, text});
    };
    result(0, "1,234&a.com");
    EXPECT_EQ(Count(0), "1234");
    EXPECT_EQ(BarValue(0), 1000);
    result(1, "250 pages&a.com");
    // The text is shown whole, while the bar uses the number at its front.
    EXPECT_EQ(Count(1), "250 pages");
    EXPECT_EQ(BarValue(1), 250);
    // Without a separator no count can be told apart from a site, so the row goes blank.
    result(2, "no ampersand");
    EXPECT_EQ(Count(2), "");
    // There is no engine 7 and so no row to fill, but the site label still follows the message.
    result(7, "5&b.com");
    EXPECT_EQ(Text(1030), "b.com");

    // 70000 - 65536 = 4464, which becomes the maximum, and the count of 5000 is cut to it.
    page->Item<QLineEdit>(1040)->setText("70000"); // low 16 bits: 4464
    result(2, "5000&a.com");
    EXPECT_EQ(page->Bar(2)->maximum(), 4464);
    EXPECT_EQ(BarValue(2), 4464);
    // A range of zero is accepted; the bar stays at 0 and nothing is divided by it or reported.
    page->Item<QLineEdit>(1040)->setText("0");
    result(2, "5000&a.com");
    EXPECT_EQ(BarValue(2), 0);

    // A range that is no number is reported to the user, but the count itself is still shown.
    page->Item<QLineEdit>(1040)->setText("x");
    result(3, "9&a.com");
    EXPECT_EQ(prompter.m_messages.back(), "Please enter an integer.");
    EXPECT_EQ(Count(3), "9");
}

TEST_F(LinkPopPage, HistoryIsStoredAndComesBackWithItsCachedCounts) {
    Open();
    Go("first.com");
    ASSERT_TRUE(WaitIdle());
    Go("second.com ");
    ASSERT_TRUE(WaitIdle());
    // A cache hit writes the normalised address back before it goes to the history.
    Go("FIRST.com");
    ASSERT_TRUE(WaitIdle());
    // Three lookups leave two entries: the repeated site moves to the front under its normalised
    // spelling and is not listed twice.
    EXPECT_EQ(Profile().GetProfileInt("Link Pop", "Count", 0), 2);
    EXPECT_EQ(Profile().GetProfileString("Link Pop", "1", ""), "first.com");
    EXPECT_EQ(Profile().GetProfileString("Link Pop", "2", ""), "second.com");
    Close();
    // Cleared before the page opens again, so the empty log at the end proves that everything the
    // second page shows came from the cache file.
    server.ClearLog();

    Open();
    QComboBox* box = page->AddressBox();
    ASSERT_EQ(box->count(), 2);
    EXPECT_EQ(box->currentText(), "first.com");
    // The first entry's cached counts appear at once.
    ASSERT_TRUE(WaitUntil([&] { return Count(2) == "500"; }));
    EXPECT_EQ(Text(1030), "first.com");

    // Puts a false count and label on the page. The return of 1234 and second.com then shows that
    // the choice really loaded the cached row and did not just leave the old texts.
    page->SendMessage(CPageMessage{WM_LINKPOP_COUNT, 0, 0, "77&x"});
    box->setCurrentIndex(1);
    // Qt emits activated only for a choice by the user, not for setCurrentIndex(), so the signal
    // is sent by hand.
    emit box->activated(1);
    ASSERT_TRUE(WaitUntil([&] { return Text(1030) == "second.com"; }));
    EXPECT_EQ(Count(0), "1234");
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(LinkPopPage, BlankAddressDoesNothing) {
    Open();
    Go("   ");
    EXPECT_EQ(page->GoButton()->text(), "Go!");
    // The default -1 tells a value that was never written from a stored zero.
    EXPECT_EQ(Profile().GetProfileInt("Link Pop", "Count", -1), -1);
    EXPECT_EQ(Profile().GetProfileInt("Settings", "Chart Range", -1), -1);
    ProcessEvents();
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(LinkPopPage, DetailsMenuOpensTheEnginesResultPages) {
    CRecordingOpener opener(folder);
    Open();
    // With no address there is nothing to open, so the menu appears with all its entries disabled.
    page->OnCommand(1006);
    ASSERT_TRUE(page->OpenMenu());
    for (QAction* a : page->OpenMenu()->actions())
        EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
    page->OpenMenu()->close();

    page->AddressBox()->setEditText(" Http://Example.com");
    // The menu has to be opened anew after the address changes; this time its entries are enabled.
    page->OnCommand(1006);
    QMenu* menu = page->OpenMenu();
    ASSERT_TRUE(menu);
    std::vector<std::string> order;
    for (QAction* a : menu->actions()) {
        EXPECT_TRUE(a->isEnabled());
        order.push_back(a->text().toStdString());
    }
    // The menu has its own order, which is not the engine order, so an entry is found by its
    // command id and not by its position.
    EXPECT_EQ(order, (std::vector<std::string>{"&Lycos", "&Altavista", "&Google", "&MSN"}));
    for (QAction* a : menu->actions())
        if (a->data().toInt() == ID_LINKPOP_GOOGLE)
            a->trigger();
    // Google goes through the menu entry and Altavista through the command directly. Both must
    // reach the opener, in the order they were given.
    page->OnCommand(ID_LINKPOP_ALTAVISTA);
    const std::string host = "http://127.0.0.1:" + std::to_string(server.Port());
    ASSERT_TRUE(WaitUntil([&] { return opener.Opened().size() == 2; }));
    EXPECT_EQ(opener.Opened(),
              (std::vector<std::string>{
                  host + "/search?hl=en&lr=&safe=off&q=link:example.com",
                  host + "/sites/search/web?q=link:example.com%20-host:example.com&kl=XX"}));
    EXPECT_EQ(page->DetailsUrl(1),
              host + "/default.asp?lpv=1&loc=searchhp&query=link%3Aexample.com");
    EXPECT_EQ(page->DetailsUrl(2), host + "/results.asp?q=linkdomain:example.com");

    // An address typed already encoded opens and is looked up with its escape as it is.
    page->AddressBox()->setEditText("example.com/%7Ejo");
    // The whole address is put in lower case, so %7E becomes %7e. The percent sign is not encoded
    // a second time, which would give %257e.
    EXPECT_EQ(page->DetailsUrl(2), host + "/results.asp?q=linkdomain:example.com/%7ejo");
    Go("example.com/%7Ejo");
    ASSERT_TRUE(WaitIdle());
    // Just one request: the Details pages above went to the opener or were only built as text, so
    // the server saw nothing from them.
    EXPECT_EQ(server.CountRequests("/results.asp"), 1u);
    std::vector<std::string> targets;
    for (const auto& r : server.Requests())
        targets.push_back(r.target);
    EXPECT_NE(std::find(targets.begin(), targets.end(),
                        "/search?hl=en&lr=&safe=off&q=link:example.com/%7ejo"),
              targets.end());
}

TEST_F(LinkPopPage, WipeCacheAsksAndEmptiesTheCacheAndTheList) {
    Open();
    Go("example.com");
    ASSERT_TRUE(WaitIdle());

    // Answering No must leave both the cache and the address list as they are.
    prompter.QueueAnswer(IDNO);
    page->OnCommand(1016);
    EXPECT_EQ(prompter.m_messages.back(), "Clear all cache?");
    EXPECT_EQ(page->Cache().Count(), 1);
    EXPECT_EQ(page->AddressBox()->count(), 1);

    // With the setting at 0 a wipe empties the cache but keeps the addresses in the list.
    Profile().WriteProfileInt("Settings", "Clear Link Pop DDL", 0);
    prompter.QueueAnswer(IDYES);
    page->OnCommand(1016);
    EXPECT_EQ(page->Cache().Count(), 0);
    EXPECT_EQ(page->AddressBox()->count(), 1);

    // With the setting at 1 the list goes as well, together with its stored count. The second
    // lookup first refills the cache, so there is again something to wipe.
    Profile().WriteProfileInt("Settings", "Clear Link Pop DDL", 1);
    Go("second.com");
    ASSERT_TRUE(WaitIdle());
    prompter.QueueAnswer(IDYES);
    page->OnCommand(1016);
    EXPECT_EQ(page->Cache().Count(), 0);
    EXPECT_EQ(page->AddressBox()->count(), 0);
    EXPECT_EQ(Profile().GetProfileInt("Link Pop", "Count", -1), 0);

    // The file at the end holds only what was stored after the wipe: nothing.
    Close();
    EXPECT_EQ(folder.ReadFile(kLinkPopCacheFile), std::string("\x00\x00", 2));
}

TEST_F(LinkPopPage, CacheFileAtStartAndEnd) {
    // Damaged: reported once, deleted, and rewritten at the end.
    folder.WriteFile(kLinkPopCacheFile, std::string("\x03\x00\x04\x00\x05", 5));
    Open();
    EXPECT_EQ(
        prompter.m_messages,
        std::vector<std::string>{"An attempt was made to access an unnamed file past its end."});
    // Opening the page already deletes the damaged file, so a crash before the end would not bring
    // the same message back at the next start.
    EXPECT_FALSE(folder.Exists(kLinkPopCacheFile));
    Close();
    EXPECT_EQ(folder.ReadFile(kLinkPopCacheFile), std::string("\x00\x00", 2));

    // "Clear Cache at Start": the file is not read, and replaced at the end.
    folder.WriteFile(kLinkPopCacheFile, CacheFile({{"old.com", {"1", "2", "3", "4"}}}));
    // The file is intact this time, so an empty cache can only come from the setting.
    Profile().WriteProfileInt("Settings", "Clear Cache at Start", 1);
    Open();
    EXPECT_EQ(page->Cache().Count(), 0);
    Close();
    EXPECT_EQ(folder.ReadFile(kLinkPopCacheFile), std::string("\x00\x00", 2));

    // A page never shown leaves the file alone.
    folder.WriteFile(kLinkPopCacheFile, "untouched");
    { CLinkPop never; }
    // These bytes are no valid cache, so a save by the destructor of a page that was never created
    // would show at once.
    EXPECT_EQ(folder.ReadFile(kLinkPopCacheFile), "untouched");
}

TEST_F(LinkPopPage, LeavingThePageStoresTheBarRange) {
    Profile().WriteProfileInt("Settings", "Chart Range", 500);
    Open();
    // The stored range reaches the field when the page opens, so the 2500 stored later comes from
    // the edit.
    EXPECT_EQ(Text(1040), "500");
    page->Item<QLineEdit>(1040)->setText("2500");
    EXPECT_TRUE(page->OnKillActive());
    EXPECT_EQ(Profile().GetProfileInt("Settings", "Chart Range", 0), 2500);
    page->Item<QLineEdit>(1040)->setText("abc");
    // Refusing to leave keeps the user on the page with the bad text. A single message in all
    // means that the valid range before it was accepted silently.
    EXPECT_FALSE(page->OnKillActive());
    EXPECT_EQ(prompter.m_messages.size(), 1u);
}

TEST_F(LinkPopPage, ClosingDuringALookupEndsItQuietly) {
    for (bool& g : bGated)
        g = true;
    Open();
    Go("example.com");
    // Closing earlier could stop workers that had not sent anything yet; here each of the four is
    // waiting for a held reply.
    ASSERT_TRUE(WaitUntil([&] { return server.Requests().size() == 4; }));
    Close();
    EXPECT_EQ(AppWorkers().Running(), 0u);
    // The close did not wait for the replies: a close that waits for its workers returns only
    // after the server's gate limit let them answer.
    EXPECT_EQ(answered.load(), 0);
    // Nothing was reported or stored for the unfinished lookup.
    EXPECT_TRUE(prompter.m_messages.empty());
    // The page still saves as it closes, but the cache has no entry for the lookup that was cut
    // off.
    EXPECT_EQ(folder.ReadFile(kLinkPopCacheFile), std::string("\x00\x00", 2));
}

TEST_F(LinkPopPage, ARestartedEngineNeverCachesTheLastSitesCount) {
    // Altavista and Google have plain numbers in this row, while Lycos and MSN must be asked
    // again.
    folder.WriteFile(kLinkPopCacheFile,
                     CacheFile({{"half.net", {"7", "Aborted!", "Lycos: 512 bytes", "9"}}}));
    Open();
    Go("first.com");
    ASSERT_TRUE(WaitIdle());
    // Makes sure that MSN's row really shows a count of first.com, which is the text that could
    // leak into the next site's entry.
    ASSERT_EQ(Count(2), "500");

    // Nothing has run on the UI thread since the click: a result that arrives before any
    // status text of the other engines finds their rows blank, not showing first.com's.
    Go("half.net");
    EXPECT_EQ(Count(0), "7");
    EXPECT_EQ(Count(1), "");
    EXPECT_EQ(Count(2), "");
    EXPECT_EQ(Count(3), "9");
    // The value 2 equals the number of characters before the ampersand, as the 1 does for "3"
    // further down. The page stores its rows when this message arrives, while MSN still has no
    // result.
    page->SendMessage(CPageMessage{WM_LINKPOP_COUNT, 1, 2, "11&half.net"});
    std::vector<std::string> names, counts;
    ASSERT_TRUE(page->Cache().Lookup("half.net", names, counts));
    // MSN's place is an empty text. Had its row kept the old display, 500 from first.com would now
    // be cached for half.net.
    EXPECT_EQ(counts, (std::vector<std::string>{"7", "11", "", "9"}));
    ASSERT_TRUE(WaitIdle());

    // The same with no cached row at all.
    Go("fresh.org");
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Count(i), "") << i;
    page->SendMessage(CPageMessage{WM_LINKPOP_COUNT, 3, 1, "3&fresh.org"});
    ASSERT_TRUE(page->Cache().Lookup("fresh.org", names, counts));
    // Storing on the first result must leave the three unanswered engines blank, not fill them
    // with the counts of half.net.
    EXPECT_EQ(counts, (std::vector<std::string>{"", "", "", "3"}));
}

TEST_F(LinkPopPage, ACountHoldingAnAmpersandKeepsItsSite) {
    // Both replies yield a count that itself contains an ampersand, and so does the site, so no
    // single ampersand in "count&site" is a sure border. In "&nbsp;250&a&b.example.com" the first
    // would leave an empty count and the last would cut the site to "b.example.com".
    server.Page(kPaths[1], 200, "<html>Lycos Showing Results <b>1-10</b> of&nbsp;250) more</html>");
    server.Page(kPaths[2], 200,
                "<html>MSN Search Results 1-10 of about 4,321&nbsp;results for "
                "x</html>");
    Open();
    Go("a&b.example.com");
    ASSERT_TRUE(WaitIdle());
    // The counts are shown as the rules read them; the label and the cache key stay the site.
    EXPECT_EQ(Count(1), "&nbsp;250");
    EXPECT_EQ(Count(2), "4321&nbsp;results");
    // The bar takes the leading 4321 and is cut to the range of 1000, although more text follows
    // the number.
    EXPECT_EQ(BarValue(2), 1000);
    EXPECT_EQ(Text(1030), "a&b.example.com");
    // In automatic mode a QLabel may treat a text as markup. Plain text makes it show "&nbsp;" and
    // anything else from a reply letter by letter.
    for (int id : {1030, 1039, 1041, 1043, 1044, 1010})
        EXPECT_EQ(page->Item<QLabel>(id)->textFormat(), Qt::PlainText) << id;
    // One entry under the full site: a wrong split would have stored a second one under a
    // shortened name.
    ASSERT_EQ(page->Cache().Count(), 1);
    EXPECT_EQ(page->Cache().Slot(0).at(0), "a&b.example.com");
    std::vector<std::string> names, counts;
    ASSERT_TRUE(page->Cache().Lookup("a&b.example.com", names, counts));
    EXPECT_EQ(counts, (std::vector<std::string>{"1234", "&nbsp;250", "4321&nbsp;results", "3400"}));
    Close();
    EXPECT_EQ(folder.ReadFile(kLinkPopCacheFile),
              CacheFile({{"a&b.example.com", {"1234", "&nbsp;250", "4321&nbsp;results", "3400"}}}));
}

} // namespace
