// Lookups on the four tabs against the fixture servers.
#include "keywords/big_list.h"
#include "keywords_ui_env.h"
#include "platform/http_session.h"
#include "platform/property_sheet.h"
#include "platform/settings_store.h"
#include "platform/worker_set.h"
#include "resources/cobrand.h"
#include "resources/endpoints.h"

#include <QComboBox>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <condition_variable>
#include <mutex>

namespace {

// Holds the fixture server's answer until the test lets it go.
class CGate {
public:
    // The predicate covers both a spurious wake-up and an Open that came before the Wait. Once
    // open, the gate stays open and later calls return at once.
    void Wait() {
        std::unique_lock lock(m_mutex);
        m_cv.wait(lock, [this] { return m_bOpen; });
    }
    // Wakes all handlers, as several tabs' requests may be held at the same time. Opening twice
    // does no harm, which TearDown relies on.
    void Open() {
        std::lock_guard lock(m_mutex);
        m_bOpen = true;
        m_cv.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_bOpen = false;
};

// One tab with the reply it is served and the counts expected from it. The page is a pointer to
// member because the table is built before any fixture, and so any tabs object, exists.
struct TabCase {
    CRecordingPage CKeywordTabs::*page;
    const char* source;
    bool uk;
    const char* path;
    const char* fixture;
    std::vector<std::string> counts;
};

// Each source's fixture page yields these same two words, so one expectation serves all four tabs.
const std::vector<std::string> kWords = {"cheap flights", "flights & hotels"};

// The two Overture tabs share path and page and differ only in the server they ask. Lycos and
// Teoma give no counts, which the list shows as "-".
const TabCase kTabs[] = {
    {&CKeywordTabs::overture, "Overture", false, kOverturePath, "overture.html", {"1520", "880"}},
    {&CKeywordTabs::overtureUk,
     "Overture UK",
     true,
     kOverturePath,
     "overture.html",
     {"1520", "880"}},
    {&CKeywordTabs::lycos, "Lycos", false, kLycosPath, "lycos.html", {"-", "-"}},
    {&CKeywordTabs::teoma, "Teoma", false, kTeomaPath, "teoma.html", {"-", "-"}},
};

struct KeywordLookup : KeywordUiFixture {
    CGate gate; // declared first: outlives the servers' handler threads

    // The gate opens first: a test that stopped at a failed ASSERT may have left a handler in
    // Wait, and nothing else would wake it while the fixture shuts down.
    void TearDown() override {
        gate.Open();
        KeywordUiFixture::TearDown();
    }
    // Resolves the member pointer against the tabs of the window now open, so it needs OpenWindow
    // first.
    CRecordingPage& PageOf(const TabCase& c) { return (*tabs).*(c.page); }
    CFixtureServer& ServerOf(const TabCase& c) { return c.uk ? ukServer : server; }
    // The seed box's entries from top to bottom, which is newest first.
    std::vector<std::string> History(CKeywordPage& page) {
        std::vector<std::string> out;
        for (int i = 0; i < page.SeedBox()->count(); ++i)
            out.push_back(page.SeedBox()->itemText(i).toStdString());
        return out;
    }
};

} // namespace

TEST_F(KeywordLookup, GoShowsNumberedRowsWithCountsAndTheHint) {
    OpenWindow();
    for (const TabCase& c : kTabs) {
        SCOPED_TRACE(c.source);
        ServerOf(c).Page(c.path, 200, ReadFixture(c.fixture));
        CRecordingPage& page = PageOf(c);
        Go(page, "cheap flights");
        // This check and the next belong before WaitIdle: they look at the lookup while it is
        // under way, when the same button serves to abort it.
        EXPECT_TRUE(page.IsRunning());
        EXPECT_EQ(page.GoButton()->text(), "Abort!");
        ASSERT_TRUE(WaitIdle(page));
        EXPECT_EQ(page.GoButton()->text(), "Go!");
        EXPECT_EQ(page.List()->Words(), kWords);
        EXPECT_EQ(page.List()->Counts(), c.counts);
        EXPECT_EQ(page.List()->GetItemCount(), 2);
        EXPECT_EQ(page.List()->Model().CellText(0, 0), "1");
        EXPECT_EQ(page.List()->Model().CellText(1, 0), "2");
        EXPECT_EQ(page.List()->Model().CellText(1, 2), c.counts[1]);
        // Control 1010 is the status line, and 1030 names the seed whose outcome the list is
        // showing.
        EXPECT_EQ(page.GetDlgItemText(1010), kKeywordHint);
        EXPECT_EQ(page.GetDlgItemText(1030), "cheap flights");
        EXPECT_EQ(History(page), std::vector<std::string>{"cheap flights"});

        // The seed goes out as typed (the blank is only encoded on the wire).
        const auto requests = ServerOf(c).Requests();
        // Exactly one request: a reply that does not call for a retry is fetched once.
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_NE(requests[0].target.find("cheap%20flights"), std::string::npos)
            << requests[0].target;
        // Connection phases and the progress reached the status line while it ran.
        const auto& texts = page.m_statusTexts;
        EXPECT_NE(std::find(texts.begin(), texts.end(), "Connecting to server"), texts.end());
        // The final progress text counts the bytes of the body, which is the size of the fixture
        // file.
        const std::string progress =
            std::to_string(ReadFixture(c.fixture).size()) + " bytes transferred";
        EXPECT_NE(std::find(texts.begin(), texts.end(), progress), texts.end());
        // Overture, Lycos and Teoma share one server, so the next tab's check for a single request
        // needs an empty log.
        ServerOf(c).ClearLog();
    }
    EXPECT_EQ(sheet->GetTitle(), "Lexoria [" + CobrandLabel() + "]");
}

// The cache key ignores letter case and surrounding blanks: "  CHEAP FLIGHTS " finds what "Cheap
// Flights" stored.
TEST_F(KeywordLookup, SeedInOtherLetterCaseComesFromTheCacheWithoutARequest) {
    OpenWindow();
    for (const TabCase& c : kTabs) {
        SCOPED_TRACE(c.source);
        ServerOf(c).Page(c.path, 200, ReadFixture(c.fixture));
        CRecordingPage& page = PageOf(c);
        Go(page, "Cheap Flights");
        ASSERT_TRUE(WaitIdle(page));
        // A second seed in between pushes the first one down the history, so the later check can
        // see it move back to the top.
        Go(page, "other");
        ASSERT_TRUE(WaitIdle(page));
        // Clears the two fetches made so far, so that an empty log afterwards proves the cache
        // answered.
        ServerOf(c).ClearLog();

        Go(page, "  CHEAP FLIGHTS ");
        // A cache hit starts no worker, so the page is idle as soon as Go returns.
        EXPECT_FALSE(page.IsRunning());
        // The rows still arrive through the event loop, hence the wait. The seed is shown trimmed,
        // in the case typed now.
        ASSERT_TRUE(WaitUntil([&] { return page.GetDlgItemText(1030) == "CHEAP FLIGHTS"; }));
        EXPECT_EQ(page.List()->Words(), kWords);
        EXPECT_EQ(page.List()->Counts(), c.counts);
        EXPECT_EQ(page.GetDlgItemText(1010), kKeywordHint);
        EXPECT_TRUE(ServerOf(c).Requests().empty());
        // The old spelling is replaced, not kept beside the new one: two entries, not three.
        EXPECT_EQ(History(page), (std::vector<std::string>{"CHEAP FLIGHTS", "other"}));
        // Stored again under the letter case typed now.
        EXPECT_EQ(page.Cache().Slot(0).at(0), "CHEAP FLIGHTS");
    }
}

TEST_F(KeywordLookup, AbortShowsAbortedKeepsTheRowsAndReportsNothingLater) {
    OpenWindow();
    for (const TabCase& c : kTabs) {
        SCOPED_TRACE(c.source);
        const std::string body = ReadFixture(c.fixture);
        // One handler serves both seeds of a path: "slow" is held at the gate, anything else is
        // answered at once. The body is captured by value because the handler runs after this loop
        // pass has ended.
        ServerOf(c).On(c.path, [this, body](const httplib::Request& req, httplib::Response& res) {
            if (req.target.find("slow") != std::string::npos)
                gate.Wait();
            res.set_content(req.target.find("slow") != std::string::npos ? "<html></html>" : body,
                            "text/html");
        });
    }
    std::vector<CRecordingPage*> pages;
    for (const TabCase& c : kTabs) {
        CRecordingPage& page = PageOf(c);
        pages.push_back(&page);
        Go(page, "cheap flights");
        // Earlier tabs' aborted workers are still held by the gate.
        ASSERT_TRUE(WaitUntil([&] { return !page.IsRunning(); }));
        ASSERT_EQ(page.List()->Words(), kWords);
        Go(page, "slow");
        const size_t before = ServerOf(c).Requests().size();
        // Waiting until the request has reached the server makes the abort hit a fetch in
        // progress, not one that has yet to start.
        ASSERT_TRUE(WaitUntil([&] { return ServerOf(c).Requests().size() > before; }));
        ASSERT_TRUE(page.IsRunning());
        page.GoButton()->click();
        // The button and status change within the click itself, without waiting for the worker,
        // which is still held at the gate.
        EXPECT_EQ(page.GoButton()->text(), "Go!");
        EXPECT_EQ(page.GetDlgItemText(1010), "aborted");
        EXPECT_EQ(page.List()->Words(), kWords);
        // The aborted seed stays in the history although the list still shows the rows of the one
        // before it.
        EXPECT_EQ(History(page), (std::vector<std::string>{"slow", "cheap flights"}));
    }
    // The four aborted workers read on and end without a word to their pages.
    for (CRecordingPage* page : pages)
        page->m_statusTexts.clear();
    // The recorded texts were emptied just before this, so whatever turns up from here on would
    // come from an aborted worker.
    gate.Open();
    // The order matters: first the workers end, then the events they may have posted are handled.
    // Checking sooner would pass while a late message was still in the queue.
    ASSERT_TRUE(WaitUntil([] { return AppWorkers().Running() == 0; }));
    ProcessEvents();
    for (CRecordingPage* page : pages) {
        EXPECT_TRUE(page->m_statusTexts.empty());
        EXPECT_EQ(page->GetDlgItemText(1010), "aborted");
        EXPECT_EQ(page->List()->Words(), kWords);
        // Still the seed of the rows kept, not "slow".
        EXPECT_EQ(page->GetDlgItemText(1030), "cheap flights");
    }
}

TEST_F(KeywordLookup, RefusedConnectionShowsTheToolDownTextOfEachSource) {
    // A port that refuses connections, used for both the main and the UK host, so that all four
    // lookups fail before any reply. The endpoints are set before the window opens.
    const std::string refused = "127.0.0.1:" + std::to_string(CFixtureServer::RefusedPort());
    PointEndpointsAt(folder, refused, refused);
    OpenWindow();
    for (const TabCase& c : kTabs) {
        SCOPED_TRACE(c.source);
        CRecordingPage& page = PageOf(c);
        Go(page, "cheap flights");
        ASSERT_TRUE(WaitIdle(page));
        // The tab's own text, then what failed.
        const std::string status = page.GetDlgItemText(1010);
        const std::string toolDown =
            std::string("The ") + c.source + " tool seems to be down! Please try after some time.";
        EXPECT_EQ(page.ToolDownText(), toolDown);
        // rfind with position 0 tests for a prefix: it yields 0 only if the status begins with
        // this text.
        EXPECT_EQ(status.rfind(toolDown + " Error: ", 0), 0u) << status;
        // What follows "Error: " is the transport's own wording, so only the word "connect" is
        // pinned.
        EXPECT_NE(status.find("connect"), std::string::npos) << status;
        EXPECT_EQ(page.List()->GetItemCount(), 0);
    }
}

TEST_F(KeywordLookup, ReplyWithoutMarkersShowsNoSuggestionsAndEmptiesTheList) {
    OpenWindow();
    for (const TabCase& c : kTabs) {
        SCOPED_TRACE(c.source);
        CRecordingPage& page = PageOf(c);
        // A good lookup comes first, so that there are rows for the second one to clear.
        ServerOf(c).Page(c.path, 200, ReadFixture(c.fixture));
        Go(page, "cheap flights");
        ASSERT_TRUE(WaitIdle(page));
        ASSERT_EQ(page.List()->GetItemCount(), 2);
        ServerOf(c).Page(c.path, 200, ReadFixture("no_markers.html"));
        // The blanks around the seed are trimmed before it is shown, so control 1030 reads
        // "nothing".
        Go(page, " nothing ");
        ASSERT_TRUE(WaitIdle(page));
        EXPECT_EQ(page.GetDlgItemText(1010), std::string("Sorry!, the ") + c.source +
                                                 " search engine has no suggestions for this "
                                                 "word(s)");
        EXPECT_EQ(page.GetDlgItemText(1030), "nothing");
        EXPECT_EQ(page.List()->GetItemCount(), 0);
        EXPECT_TRUE(page.List()->Words().empty());
    }
}

TEST_F(KeywordLookup, MarkersWithoutRowsShowNoSuggestions) {
    // The Overture table is never closed: markers found, no rows.
    server.Page(kOverturePath, 200,
                "<font>Search Term</font><tr><td>&nbsp;12</td><td>&nbsp;word</td></tr>");
    OpenWindow();
    CKeywordPage& page = tabs->overture;
    Go(page, "seed");
    ASSERT_TRUE(WaitIdle(page));
    EXPECT_EQ(page.GetDlgItemText(1010),
              "Sorry!, the Overture search engine has no suggestions for this word(s)");
    EXPECT_EQ(page.GetDlgItemText(1030), "seed");
    // A lookup that found no rows leaves nothing in the cache, so an empty result cannot later
    // stand in for a fetch.
    EXPECT_EQ(page.Cache().Count(), 0);
}

TEST_F(KeywordLookup, UseLocalChangesTheNoSuggestionsTextOnOvertureTabsOnly) {
    // Written before the window opens, so the pages find it however early they read their
    // settings.
    Profile().WriteProfileInt("Settings", "Use Local", 1);
    // Both tabs get the same reply without markers, so a difference between the two texts comes
    // from the tab, not from the reply.
    ServerOf(kTabs[0]).Page(kOverturePath, 200, ReadFixture("no_markers.html"));
    server.Page(kLycosPath, 200, ReadFixture("no_markers.html"));
    OpenWindow();
    Go(tabs->overture, "x");
    ASSERT_TRUE(WaitIdle(tabs->overture));
    EXPECT_EQ(tabs->overture.GetDlgItemText(1010),
              "Sorry!, no suggestions were found in the local database.");
    Go(tabs->lycos, "x");
    ASSERT_TRUE(WaitIdle(tabs->lycos));
    EXPECT_EQ(tabs->lycos.GetDlgItemText(1010),
              "Sorry!, the Lycos search engine has no suggestions for this word(s)");
}

// A reply saying the feature is unavailable earns one more fetch. If the second says the same, the
// lookup ends; there is no third.
TEST_F(KeywordLookup, FeatureUnavailableIsFetchedExactlyTwice) {
    ServeAll("overture_unavailable.html");
    OpenWindow();
    struct Case {
        CRecordingPage CKeywordTabs::*page;
        // A member of the base fixture, named through the derived one: the pointer converts, and
        // this->* then picks the server inside the loop.
        CFixtureServer KeywordLookup::*srv;
        const char* path;
        std::string status;
    };
    const Case cases[] = {
        {&CKeywordTabs::overture, &KeywordLookup::server, kOverturePath,
         "The Overture tool seems to be down! Please try after some time."},
        {&CKeywordTabs::overtureUk, &KeywordLookup::ukServer, kOverturePath,
         "The Overture UK tool seems to be down! Please try after some time."},
        // Every source retries; Lycos then finds none of its markers.
        {&CKeywordTabs::lycos, &KeywordLookup::server, kLycosPath,
         "Sorry!, the Lycos search engine has no suggestions for this word(s)"},
    };
    for (const Case& c : cases) {
        CRecordingPage& page = (*tabs).*(c.page);
        CFixtureServer& s = this->*(c.srv);
        // Overture and Lycos ask the same server, so each case starts from an empty log.
        s.ClearLog();
        Go(page, "busy");
        ASSERT_TRUE(WaitIdle(page));
        EXPECT_EQ(s.CountRequests(c.path), 2u) << page.SourceName();
        // The whole text is compared: with no transport error there is no " Error: " part, unlike
        // a refused connection.
        EXPECT_EQ(page.GetDlgItemText(1010), c.status);
    }
}

TEST_F(KeywordLookup, SecondFetchAnswersAfterTheFirstSaidUnavailable) {
    int n = 0;
    std::mutex m;
    // Handlers run on the server's threads, so the counter is changed under the mutex. The first
    // request sees n become 1 and gets the unavailable page, each later one the real page.
    server.On(kOverturePath, [&](const httplib::Request&, httplib::Response& res) {
        std::lock_guard lock(m);
        res.set_content(ReadFixture(++n == 1 ? "overture_unavailable.html" : "overture.html"),
                        "text/html");
    });
    OpenWindow();
    Go(tabs->overture, "cheap flights");
    ASSERT_TRUE(WaitIdle(tabs->overture));
    EXPECT_EQ(server.CountRequests(kOverturePath), 2u);
    // The rows come from the second reply, and the first leaves no trace in the list.
    EXPECT_EQ(tabs->overture.List()->Words(), kWords);
}

TEST_F(KeywordLookup, UkTabQueriesTheUkInventoryAndTheOvertureTabTheMainOne) {
    ServeAll("overture.html");
    OpenWindow();
    Go(tabs->overtureUk, "a b&c");
    ASSERT_TRUE(WaitIdle(tabs->overtureUk));
    ASSERT_EQ(ukServer.Requests().size(), 1u);
    EXPECT_TRUE(server.Requests().empty());
    // Only the blank is encoded. The ampersand goes out raw, so "a b&c" becomes "a%20b&c".
    EXPECT_EQ(ukServer.Requests()[0].target, std::string(kOverturePath) + "?term=a%20b&c");
    Go(tabs->overture, "a");
    ASSERT_TRUE(WaitIdle(tabs->overture));
    // The logs are not cleared in between: the main server goes from no request to one while the
    // UK server stays at its one.
    EXPECT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(ukServer.Requests().size(), 1u);
}

TEST_F(KeywordLookup, BackupSettingSendsOvertureToTheSecureServer) {
    // Only a TLS client gets a request line through to this server.
    CFixtureServer secure{CFixtureServer::Tls{}};
    const std::string path = "/s/dtc/center/sugKeywrd.jhtml;$sessionid$";
    secure.Page(path, 200, ReadFixture("overture_backup.html"));
    // The last argument is the backup host. The two plain hosts stay valid, so a lookup that
    // ignored the setting would be answered and show up in their logs.
    PointEndpointsAt(folder, server.HostPort(), ukServer.HostPort(), secure.HostPort());
    ServeAll("overture.html");
    Profile().WriteProfileInt("Settings", "GoTo Backup URL", 1);
    OpenWindow();
    {
        // Makes the fixture's certificate acceptable, but only inside this block. The lookup after
        // it needs the same server to be refused.
        SetDefaultHttpCaFile(CFixtureServer::CertificateFile());
        // A destructor undoes the setting because a failed ASSERT returns from the test at once.
        // The CA file is a default shared by the process and would otherwise stay set for later
        // tests.
        struct CSystemCertificatesAgain {
            ~CSystemCertificatesAgain() { SetDefaultHttpCaFile(std::string()); }
        } systemAgain;
        // Both tabs ask the one secure server, with the seed as typed (the blank encoded).
        for (CRecordingPage* page : {&tabs->overture, &tabs->overtureUk}) {
            SCOPED_TRACE(page->SourceName());
            Go(*page, "a b&c");
            ASSERT_TRUE(WaitIdle(*page));
            const auto requests = secure.Requests();
            // One request for each tab, which holds for the second only because the log is cleared
            // at the end of each pass.
            ASSERT_EQ(requests.size(), 1u);
            EXPECT_EQ(requests[0].method, "GET");
            EXPECT_EQ(requests[0].Header("Host"), secure.HostPort());
            EXPECT_EQ(requests[0].target,
                      path + "?function=search&width=610&origTerm=a%20b&c"
                             "&_D:origTerm=+&_DARGS=/s/dtc/center/sugKeywrd.jhtml.1");
            // The secure server's cells are read as its own layout.
            EXPECT_EQ(page->List()->Words(), kWords);
            EXPECT_EQ(page->List()->Counts(), (std::vector<std::string>{"1520", "880"}));
            secure.ClearLog();
        }
    }
    // The plain servers had a good page ready, so empty logs show that neither tab turned to them.
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_TRUE(ukServer.Requests().empty());

    // A certificate the system does not vouch for ends the lookup as the tool being down.
    Go(tabs->overture, "x");
    ASSERT_TRUE(WaitIdle(tabs->overture));
    // The handshake fails before a request line is sent, so the secure server logs nothing for
    // this lookup.
    EXPECT_TRUE(secure.Requests().empty());
    // Nor does the lookup fall back to the plain server when the secure one cannot be used.
    EXPECT_EQ(server.CountRequests(kOverturePath), 0u);
    EXPECT_EQ(tabs->overture.GetDlgItemText(1010).rfind(
                  "The Overture tool seems to be down! Please try after some time. Error: ", 0),
              0u)
        << tabs->overture.GetDlgItemText(1010);
}

TEST_F(KeywordLookup, RepliesAreReadInTheirDeclaredCharset) {
    // A page with two links in the cell the parser reads. The second, "plain", shows that an odd
    // byte in the first word does not damage the row after it.
    const auto reply = [](const std::string& head, const std::string& word) {
        return "<html><head>" + head +
               "</head><body><table><tr><td class=\"refinebox\">"
               "<a href=\"/r?q=x\">" +
               word + "</a><a href=\"/r?q=y\">plain</a></td></tr></table></body></html>";
    };
    struct Case {
        const char* name;
        std::string contentType;
        std::string body;
        std::string word; // as the list shows it, UTF-8
    };
    // The byte E9 is é in ISO-8859-1 and becomes C3 A9. With no charset declared the bytes are
    // read as windows-1252, where 93 and 94 are curly quotes and become E2 80 9C and E2 80 9D. In
    // a reply declared as UTF-8 a lone E9 is invalid and turns into the replacement character, EF
    // BF BD.
    const Case cases[] = {
        {"header", "text/html; charset=ISO-8859-1", reply("", "caf\xE9"), "caf\xC3\xA9"},
        {"meta", "text/html", reply("<meta charset=\"koi8-r\">", "\xD3\xC5\xCF"),
         "\xD1\x81\xD0\xB5\xD0\xBE"},
        {"http-equiv", "text/html",
         reply("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">",
               "\xEA\xEE\xF4\xE5"),
         "\xD0\xBA\xD0\xBE\xD1\x84\xD0\xB5"},
        {"nothing declared", "text/html", reply("", "\x93na\xEFve\x94"),
         "\xE2\x80\x9Cna\xC3\xAFve\xE2\x80\x9D"},
        {"utf-8", "text/html; charset=utf-8", reply("", "caf\xC3\xA9 cr\xC3\xA8me"),
         "caf\xC3\xA9 cr\xC3\xA8me"},
        {"broken utf-8", "text/html; charset=utf-8", reply("", "caf\xE9"), "caf\xEF\xBF\xBD"},
    };
    OpenWindow();
    CKeywordPage& page = tabs->lycos;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.Page(kLycosPath, 200, c.body, c.contentType);
        // The case's name is the seed, so each case has its own cache key: it is fetched anew, and
        // its words are still in the cache file at the end.
        Go(page, c.name);
        ASSERT_TRUE(WaitIdle(page));
        EXPECT_EQ(page.List()->Words(), (std::vector<std::string>{c.word, "plain"}));
    }
    // The cache file is written when the window closes, so it can only be read after this.
    CloseWindow();
    // The cache file holds what the list showed.
    const std::string cache = folder.ReadFile("Lycos.sfk");
    for (const Case& c : cases)
        EXPECT_NE(cache.find(c.word), std::string::npos) << c.name;
    // The raw byte was sent in the first and last cases. Its absence shows that the file holds
    // converted text, not the bytes of the reply.
    EXPECT_EQ(cache.find("caf\xE9"), std::string::npos);
}

TEST_F(KeywordLookup, RowsSurviveARestartThroughTheCacheFile) {
    ServeAll("lycos.html");
    OpenWindow();
    Go(tabs->lycos, "cheap flights");
    ASSERT_TRUE(WaitIdle(tabs->lycos));
    CloseWindow();
    EXPECT_TRUE(folder.Exists("Lycos.sfk"));
    // Tabs never shown wrote nothing.
    EXPECT_FALSE(folder.Exists("Teoma.sfk"));
    EXPECT_FALSE(folder.Exists("Overture UK.sfk"));

    // Drops the fetch of the first run, so that the empty log at the end speaks for the second run
    // alone.
    server.ClearLog();
    // A second window on the same folder: what it shows can come only from the file the first one
    // wrote.
    OpenWindow();
    sheet->SetActivePage(&tabs->lycos);
    // The most recent seed is in the box and its cached rows show at once.
    ASSERT_TRUE(WaitUntil([&] { return tabs->lycos.List()->GetItemCount() == 2; }));
    EXPECT_EQ(tabs->lycos.SeedBox()->currentText(), "cheap flights");
    EXPECT_EQ(tabs->lycos.List()->Words(), kWords);
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(KeywordLookup, ATabNeverShownLeavesItsCacheFileAsItWas) {
    // The length is given because the text contains zero bytes, at the first of which a plain
    // literal would end. 5 bytes and "old" make 8.
    const std::string junk("\x01\x00\x00\x00\x03old", 8);
    folder.WriteFile("Teoma.sfk", junk);
    OpenWindow();
    CloseWindow();
    // Saving the cache of an unopened tab would have replaced these bytes with an empty cache.
    EXPECT_EQ(folder.ReadFile("Teoma.sfk"), junk);
}

TEST_F(KeywordLookup, DamagedCacheFileIsReportedOnceAndDeleted) {
    // Both files are too short to read, but only the Lycos tab is opened. The Teoma file shows
    // that the damage is noticed when a tab is shown, not when the window opens.
    folder.WriteFile("Lycos.sfk", "");
    folder.WriteFile("Teoma.sfk", std::string("\x05\x00", 2));
    OpenWindow();
    sheet->SetActivePage(&tabs->lycos);
    ProcessEvents();
    ASSERT_EQ(prompter.m_messages.size(), 1u);
    EXPECT_EQ(prompter.m_messages[0],
              "An attempt was made to access an unnamed file past its end.");
    EXPECT_FALSE(folder.Exists("Lycos.sfk"));
    // Still there, since its tab has not been shown and nothing has tried to read it.
    EXPECT_TRUE(folder.Exists("Teoma.sfk"));
    // The file is read the first time the tab is shown, so activating it again brings no second
    // message.
    sheet->SetActivePage(&tabs->lycos);
    EXPECT_EQ(prompter.m_messages.size(), 1u);
}

TEST_F(KeywordLookup, HistoryKeepsOneMoreEntryThanTheCache) {
    // Limits the cache to three seeds, so that five lookups overflow both it and the history.
    Profile().WriteProfileInt("Settings", "History Size", 3);
    ServeAll("lycos.html");
    OpenWindow();
    for (const char* seed : {"s1", "s2", "s3", "s4", "s5"}) {
        Go(tabs->lycos, seed);
        ASSERT_TRUE(WaitIdle(tabs->lycos));
    }
    // Four entries for a size of 3: s1 fell out when s5 came in. s2 is still offered here although
    // its rows have already left the cache.
    EXPECT_EQ(History(tabs->lycos), (std::vector<std::string>{"s5", "s4", "s3", "s2"}));
    // The slots are used in a ring: s1, s2 and s3 fill 0, 1 and 2, then s4 overwrites s1 and s5
    // overwrites s2, which leaves s3 in slot 2.
    EXPECT_EQ(tabs->lycos.Cache().Count(), 3);
    // s4 and s5 took slots 0 and 1.
    EXPECT_EQ(tabs->lycos.Cache().Slot(0).at(0), "s4");
    EXPECT_EQ(tabs->lycos.Cache().Slot(1).at(0), "s5");
    EXPECT_EQ(tabs->lycos.Cache().Slot(2).at(0), "s3");
}

// The seed is trimmed to nothing. The request still goes out with an empty query value, but the
// history gets no blank entry.
TEST_F(KeywordLookup, EmptySeedIsQueriedButNotRemembered) {
    ServeAll("lycos.html");
    OpenWindow();
    Go(tabs->lycos, "   ");
    ASSERT_TRUE(WaitIdle(tabs->lycos));
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_NE(server.Requests()[0].target.find("query=&x=0"), std::string::npos);
    EXPECT_TRUE(History(tabs->lycos).empty());
}

// The second lookup starts without waiting for the first. The two replies differ, rows against no
// markers, so a report delivered to the wrong page would show in either list.
TEST_F(KeywordLookup, TwoTabsLookingUpAtOnceEachGetTheirOwnRows) {
    ServeAll("lycos.html");
    server.Page(kTeomaPath, 200, ReadFixture("no_markers.html"));
    OpenWindow();
    Go(tabs->lycos, "a");
    Go(tabs->teoma, "b");
    ASSERT_TRUE(WaitIdle(tabs->lycos));
    ASSERT_TRUE(WaitIdle(tabs->teoma));
    EXPECT_EQ(tabs->lycos.List()->Words(), kWords);
    EXPECT_EQ(tabs->teoma.List()->GetItemCount(), 0);
    EXPECT_EQ(tabs->teoma.GetDlgItemText(1030), "b");
    EXPECT_EQ(tabs->lycos.GetDlgItemText(1030), "a");
}

TEST_F(KeywordLookup, ClosingTheWindowDuringALookupEndsItQuietly) {
    server.On(kLycosPath, [this](const httplib::Request&, httplib::Response& res) {
        gate.Wait();
        res.set_content("<html></html>", "text/html");
    });
    OpenWindow();
    Go(tabs->lycos, "slow");
    // The handler is now held at the gate, so the window closes in the middle of a fetch.
    ASSERT_TRUE(WaitUntil([&] { return server.Requests().size() == 1; }));
    // The worker is stopped and joined, and never reaches the pages.
    CloseWindow();
    // Opened only after the close has returned: a close that waited for the server's answer would
    // hang before this line.
    gate.Open();
    // Checked without waiting, since the close itself must have ended the worker.
    EXPECT_EQ(AppWorkers().Running(), 0u);
}

TEST_F(KeywordLookup, HostileRepliesEndInRowsNoSuggestionsOrToolDown) {
    const std::string marker = "<td class=\"refinebox\">";
    // The length keeps the part after the zero byte: 3 + 1 + 4 = 8.
    const std::string nulWord = std::string("nul\0byte", 8);
    // Each reply has one right outcome: rows (with exactly these words, count "-") or the
    // no-suggestions text (empty words).
    struct Case {
        const char* name;
        std::string body;
        std::vector<std::string> words;
    };
    // The end marker counts only after the start marker, so the reply with the two reversed has
    // nothing between them. In the windows-1252 case C3 reads as Ã, 28 as an opening bracket, FF
    // as ÿ and FE as þ, which in UTF-8 are C3 83, 28, C3 BF and C3 BE. Separators with nothing
    // between them make no rows, not empty ones.
    const Case cases[] = {
        // No end marker: nothing to read.
        {"unclosed tags", marker + "<a href=\"x\">one</a><b <i <u never closed", {}},
        {"markers out of order", "</table>" + marker + "<a>w</a>", {}},
        // One word, cut to the longest word the list keeps.
        {"megabytes without a separator",
         marker + std::string(2 * 1024 * 1024, 'x') + "</table>",
         {std::string(254, 'x')}},
        // A NUL ends the text of its piece, end marker included.
        {"NUL bytes", marker + "<a>" + nulWord + "</a></table>", {}},
        // A reply that declares no charset is windows-1252.
        {"invalid UTF-8",
         marker + "<a>caf\xC3\x28 \xFF\xFE</a></table>",
         {"caf\xC3\x83( \xC3\xBF\xC3\xBE"}},
        {"only separators", marker + std::string(100000, '|') + "</table>", {}},
    };
    OpenWindow();
    CKeywordPage& page = tabs->lycos;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.Page(kLycosPath, 200, c.body);
        Go(page, c.name);
        ASSERT_TRUE(WaitIdle(page));
        const std::string status = page.GetDlgItemText(1010);
        // Each reply must end in one of these two texts. The tool-down text would be wrong here,
        // as every fetch succeeded.
        EXPECT_EQ(status, c.words.empty() ? page.NoSuggestionsText() : std::string(kKeywordHint));
        EXPECT_EQ(page.List()->Words(), c.words);
        // One "-" for each word, so words and counts stay the same length. With no words both are
        // empty.
        EXPECT_EQ(page.List()->Counts(), std::vector<std::string>(c.words.size(), "-"));
    }
    // The tab still works afterwards.
    server.Page(kLycosPath, 200, ReadFixture("lycos.html"));
    Go(page, "cheap flights");
    ASSERT_TRUE(WaitIdle(page));
    EXPECT_EQ(page.List()->Words(), kWords);
}

TEST_F(KeywordLookup, AbortDuringTheFirstOfTwoFetchesPreventsTheSecond) {
    // Holds the reply that would normally bring on the second fetch, so that the abort comes
    // before it is read.
    server.On(kOverturePath, [this](const httplib::Request&, httplib::Response& res) {
        gate.Wait();
        res.set_content(ReadFixture("overture_unavailable.html"), "text/html");
    });
    OpenWindow();
    CKeywordPage& page = tabs->overture;
    Go(page, "busy");
    ASSERT_TRUE(WaitUntil([&] { return server.CountRequests(kOverturePath) == 1; }));
    // The worker is waiting for its first reply at this point. It gets that reply only when the
    // gate opens, and has to notice the abort before fetching again.
    page.GoButton()->click();
    gate.Open();
    // Only when no worker is left is the request count final. An earlier check could miss a second
    // fetch still to come.
    ASSERT_TRUE(WaitUntil([] { return AppWorkers().Running() == 0; }));
    EXPECT_EQ(server.CountRequests(kOverturePath), 1u);
    EXPECT_EQ(page.GetDlgItemText(1010), "aborted");
}

TEST_F(KeywordLookup, ClearCacheAtStartKeepsTheOldFileUntilTheEndOfTheRun) {
    CSuggestionCache old;
    // Built with the cache class itself, so the file is one the tab could load: an empty cache
    // after opening is then due to the setting, not to a damaged file.
    old.Initialise(20);
    old.Store("old seed", {"old word"}, {"-"});
    const std::string oldBytes = old.Serialize();
    folder.WriteFile("Lycos.sfk", oldBytes);
    folder.WriteFile("Teoma.sfk", oldBytes);
    // The setting has to be in place before the tab is first shown, because that is when the cache
    // file would be loaded.
    Profile().WriteProfileInt("Settings", "Clear Cache at Start", 1);
    ServeAll("lycos.html");
    OpenWindow();
    sheet->SetActivePage(&tabs->lycos);
    EXPECT_EQ(tabs->lycos.Cache().Count(), 0);
    // The old seed is not known: it is fetched.
    Go(tabs->lycos, "old seed");
    ASSERT_TRUE(WaitIdle(tabs->lycos));
    EXPECT_EQ(server.CountRequests(kLycosPath), 1u);
    // The cache was emptied in memory only. Even after a new result the file keeps its old bytes
    // until the window closes.
    EXPECT_EQ(folder.ReadFile("Lycos.sfk"), oldBytes);
    CloseWindow();

    // The opened tab's file holds this run's entries alone; the unopened tab's is as it was.
    CSuggestionCache now;
    // The expected file, built the same way: the same seed with the fetched words. Comparing all
    // the bytes also proves that no "old word" entry was carried over.
    now.Initialise(20);
    now.Store("old seed", kWords, {"-", "-"});
    EXPECT_EQ(folder.ReadFile("Lycos.sfk"), now.Serialize());
    EXPECT_EQ(folder.ReadFile("Teoma.sfk"), oldBytes);
}
