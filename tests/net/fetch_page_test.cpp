/*
 * Runs page fetches against servers inside the test process and checks what comes out: the final
 * status text, the collected body, the requests the server saw and the texts the page was shown.
 * CFixtureServer answers well-formed HTTP and logs its requests, while CRawServer writes bytes by
 * hand so that a reply can be broken, silent or endless. A test builds a CTestPage, starts a fetch
 * for it and compares once the fetch is done. RunFetch serves where no bound on the wait matters;
 * StartRecorded with WaitUntil serves where time itself is under test. Time-outs and proxy
 * variables are set before the fetch they are meant for.
 */
#include "net_fixture.h"
#include "support/fixture_server.h"
#include "support/gate.h"
#include "support/raw_server.h"
#include "support/scripted_prompter.h"

#include <algorithm>
#include <set>

namespace {

// Compared byte for byte with the header the server received, on a first request, on the retry
// after a 401 and on a request through a proxy.
const std::string kUserAgent =
    "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; Q312461; .NET CLR 1.0.3705)";

// Makes text whose letters depend on their position, so a lost or repeated piece shows up in a
// comparison. A piece of 512 bytes is 19 alphabets and 18 letters, so dropping one shifts the rest
// by 18. The text holds no NUL byte, which would cut a piece short.
std::string Pattern(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>('a' + i % 26);
    return s;
}

using FetchPageTest = NetTest;

TEST_F(FetchPageTest, SendsExactlyTheProgramsHeaderLines) {
    CFixtureServer server;
    server.Page("/h", 200, "ok");
    CTestPage page;
    auto outcome = RunFetch(page, server.BaseUrl() + "/h");
    EXPECT_EQ(outcome->strStatus, "Download complete");
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& r = requests[0];
    std::set<std::string> names;
    // The httplib server adds entries such as REMOTE_ADDR and LOCAL_PORT to the headers it hands
    // out. They were not sent by the client, so they are left out of the comparison.
    for (const auto& [name, value] : r.headers)
        if (name.rfind("REMOTE_", 0) != 0 && name.rfind("LOCAL_", 0) != 0)
            names.insert(name);
    EXPECT_EQ(names, (std::set<std::string>{"Host", "Accept", "User-Agent"}));
    // The set above swallows repeats, so the counts are what shows that neither header went out
    // twice.
    EXPECT_EQ(r.CountHeader("User-Agent"), 1u);
    EXPECT_EQ(r.Header("User-Agent"), kUserAgent);
    EXPECT_EQ(r.CountHeader("Accept"), 1u);
    EXPECT_EQ(r.Header("Accept"), "*/*");
    EXPECT_EQ(r.method, "GET");
}

// The status code of a direct answer does not decide success: an error page is delivered with its
// body like a normal one. This differs from the answer after a redirect, where a 404 ends in
// "Error: Bad status code". The codes 401 and 3xx are not in the list because they start a
// password request or a redirect.
TEST_F(FetchPageTest, EveryPlainStatusIsReadAsAPage) {
    CFixtureServer server;
    for (const int status : {200, 404, 500, 403}) {
        const std::string body = "<html>status " + std::to_string(status) + "</html>";
        server.Page("/s" + std::to_string(status), status, body);
        CTestPage page;
        auto outcome = RunFetch(page, server.BaseUrl() + "/s" + std::to_string(status));
        EXPECT_EQ(outcome->strStatus, "Download complete") << status;
        EXPECT_EQ(outcome->strBody, body) << status;
        EXPECT_TRUE(outcome->bReported);
    }
}

TEST_F(FetchPageTest, FollowsOneRedirectAndReportsEachFailure) {
    CFixtureServer server;
    const std::string base = server.BaseUrl();
    // Registers a redirect answer. An empty location leaves the header out altogether, which is a
    // different case from a header with an empty value.
    auto redirect = [&](const std::string& path, int status, const std::string& location) {
        // Status and location are captured by value because the handler runs later, when the
        // arguments of this call are gone.
        server.On(path, [status, location](const httplib::Request&, httplib::Response& res) {
            res.status = status;
            if (!location.empty())
                res.set_header("Location", location);
            // Redirect answers have a body of their own, so the empty bodies expected below also
            // show that "moved" is not kept as the result.
            res.set_content("moved", "text/html");
        });
    };
    server.Page("/target", 200, "the target page");
    server.Page("/missing-target", 404, "gone");
    // Nothing has to listen at these two targets: the expected status names the scheme, not a
    // failed connection.
    redirect("/to-https", 302, "https://127.0.0.1:1/x");
    redirect("/to-ftp", 302, "ftp://127.0.0.1/file");
    // The chain /twice, /again, /target would end at a good page, but the second answer is itself
    // a redirect and so counts as a bad status.
    redirect("/twice", 301, base + "/again");
    redirect("/again", 302, base + "/target");
    // The same rule ends a loop: the second answer is a 301 again, and no third request follows.
    redirect("/loop", 301, base + "/loop");
    redirect("/no-location", 302, "");
    // The bracket of the IPv6 address is never closed, so the address has no valid host part.
    redirect("/bad-target", 302, "http://[::1");
    redirect("/relative", 302, "/target");
    redirect("/to-target", 302, base + "/target");
    redirect("/see-other", 303, base + "/target");
    redirect("/moved", 301, base + "/target");
    redirect("/to-404", 302, base + "/missing-target");
    redirect("/to-fragment", 302, base + "/target#top");
    redirect("/to-query-fragment", 301, base + "/target?a=1#x#y");
    // Content-Location alone must not be taken for Location, although its name ends in the same
    // word. The expected outcome is the one for a redirect without any target.
    server.On("/content-location", [base](const httplib::Request&, httplib::Response& res) {
        res.status = 302;
        res.set_header("Content-Location", base + "/elsewhere");
        res.set_content("moved", "text/html");
    });

    struct Case {
        const char* path;
        std::string status;
        std::string body;
    };
    const std::string complete = "Download complete";
    // A failed redirect leaves the body empty, whether the target was refused before a request or
    // answered badly. A Location that is only a path, as in /relative, counts as one that cannot
    // be parsed and is not joined to the address of the first request.
    const Case cases[] = {
        {"/to-https", "Error: the redirected URL does not reference a HTTP resource.", ""},
        {"/to-ftp", "Error: the redirected URL does not reference a HTTP resource.", ""},
        {"/twice", "Error: Bad status code", ""},
        {"/loop", "Error: Bad status code", ""},
        {"/to-404", "Error: Bad status code", ""},
        {"/no-location", "Error: Site redirects with no new location", ""},
        {"/content-location", "Error: Site redirects with no new location", ""},
        {"/bad-target", "Error: the redirected URL could not be parsed.", ""},
        {"/relative", "Error: the redirected URL could not be parsed.", ""},
        {"/to-target", complete, "the target page"},
        {"/see-other", complete, "the target page"},
        {"/moved", complete, "the target page"},
        // A fragment of the Location is never sent.
        {"/to-fragment", complete, "the target page"},
        {"/to-query-fragment", complete, "the target page"},
    };
    for (const auto& c : cases) {
        CTestPage page;
        auto outcome = RunFetch(page, base + c.path);
        EXPECT_EQ(outcome->strStatus, c.status) << c.path;
        EXPECT_EQ(outcome->strBody, c.body) << c.path;
    }
    // Empties the log of the cases above, so that exactly the redirect and its target remain to be
    // counted.
    server.ClearLog();
    CTestPage page;
    RunFetch(page, base + "/to-query-fragment");
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    // The Location "/target?a=1#x#y" is cut at its first '#', so the query stays and both later
    // parts go.
    EXPECT_EQ(requests[1].target, "/target?a=1");
}

TEST_F(FetchPageTest, RedirectTargetCarriesNoLineEnd) {
    // The Location line ends in CR LF; the request for the target must not carry either.
    CRawServer target([](CRawConnection& c) {
        c.ReadRequest();
        c.Write("HTTP/1.1 200 OK\r\nContent-Length: 4\r\nConnection: close\r\n\r\nhere");
    });
    // The handler reads the address of target, so target has to be built first. Being declared
    // first, it is also destroyed last.
    CRawServer origin([&](CRawConnection& c) {
        c.ReadRequest();
        c.Write("HTTP/1.1 302 Found\r\nLocation: " + target.BaseUrl() +
                "/next?a=1\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    });
    CTestPage page;
    auto outcome = RunFetch(page, origin.BaseUrl() + "/start");
    EXPECT_EQ(outcome->strStatus, "Download complete");
    EXPECT_EQ(outcome->strBody, "here");
    // A search that may only match at position 0 is a test for how the request starts. The
    // expected text runs through the version and its line end, so a stray CR or LF behind "a=1"
    // would break the match.
    EXPECT_EQ(target.LastRequest().rfind("GET /next?a=1 HTTP/1.1\r\n", 0), 0u)
        << target.LastRequest();
}

TEST_F(FetchPageTest, ByteLimitEndsWithThePieceThatCrossesIt) {
    CFixtureServer server;
    const std::string big = Pattern(100000);
    server.Page("/big", 200, big);
    // An answer that never ends: only the limit stops it.
    server.On("/endless", [](const httplib::Request&, httplib::Response& res) {
        // The provider never calls sink.done(), so httplib keeps asking for chunks until a write
        // fails because the client has closed the connection.
        res.set_chunked_content_provider("text/html", [](size_t, httplib::DataSink& sink) {
            const std::string chunk(4096, 'e');
            return sink.write(chunk.data(), chunk.size());
        });
    });
    struct Case {
        const char* path;
        int32_t limit;
        size_t expected;
    };
    // The body arrives in pieces of 512 bytes, and the limit is checked against whole pieces. With
    // 48000, 93 pieces give 47616 and the 94th reaches 48128; with 511 the first piece is already
    // enough; with 20000 the 40th reaches 20480. A limit of 0 means no limit, and 100000 is met by
    // a last, shorter piece of 160 bytes.
    for (const Case& c :
         {Case{"/big", 48000, 48128}, Case{"/big", 0, 100000}, Case{"/big", 100000, 100000},
          Case{"/big", 511, 512}, Case{"/endless", 20000, 20480}}) {
        CTestPage page;
        auto outcome = RunFetch(page, server.BaseUrl() + c.path, c.limit);
        EXPECT_EQ(outcome->strStatus, "Download complete") << c.path << " " << c.limit;
        ASSERT_EQ(outcome->strBody.size(), c.expected) << c.path << " " << c.limit;
        // The path is wrapped in a string so that its characters are compared and not two
        // pointers. The endless answer has no reference text, so only its size is checked.
        if (c.path == std::string("/big")) {
            EXPECT_EQ(outcome->strBody, big.substr(0, c.expected));
        }
        const auto texts = page.Texts();
        // Searched for anywhere in the list, because the texts about closing the connection come
        // after the last progress text.
        EXPECT_NE(std::find(texts.begin(), texts.end(),
                            std::to_string(c.expected) + " bytes transferred"),
                  texts.end());
    }
}

TEST_F(FetchPageTest, NulByteEndsThatPiecesText) {
    CFixtureServer server;
    // The first 512 bytes are 100 letters, the NUL and 411 letters 'x'; the next 512 are all 'B',
    // and "tail" is a third piece of 4 bytes. The NUL therefore drops the 'x' part of its own
    // piece and leaves the later pieces untouched.
    std::string body =
        std::string(100, 'A') + '\0' + std::string(411, 'x') + std::string(512, 'B') + "tail";
    server.Page("/nul", 200, body, "application/octet-stream");
    CTestPage page;
    auto outcome = RunFetch(page, server.BaseUrl() + "/nul");
    EXPECT_EQ(outcome->strStatus, "Download complete");
    EXPECT_EQ(outcome->strBody, std::string(100, 'A') + std::string(512, 'B') + "tail");
    const auto texts = page.Texts();
    // Progress counts the bytes received, 512 + 512 + 4, and not the 616 characters that end up in
    // the body.
    EXPECT_NE(std::find(texts.begin(), texts.end(), "1028 bytes transferred"), texts.end());
}

TEST_F(FetchPageTest, PhaseAndProgressTextsInOrder) {
    CFixtureServer server;
    // Exactly two pieces of 512 bytes, so two progress texts are expected and no third one for the
    // end of the body.
    server.Page("/p", 200, Pattern(1024));
    const std::vector<std::string> phases = {"Looking up server",
                                             "Server located",
                                             "Connecting to server",
                                             "Connected to server",
                                             "Sending request to server",
                                             "Request sent to server",
                                             "Receiving response from server",
                                             "Received response from server"};
    struct Case {
        std::string format;
        std::string prefix;
        std::string progress1, progress2;
    };
    // A format serves twice: its beginning, "Lycos: ", is put before each phase text, and the
    // whole of it makes the progress texts. An empty format gives no prefix and the built-in
    // progress wording.
    for (const Case& c :
         {Case{"", "", "512 bytes transferred", "1024 bytes transferred"},
          Case{"Lycos: %d bytes transferred.", "Lycos: ", "Lycos: 512 bytes transferred.",
               "Lycos: 1024 bytes transferred."}}) {
        CTestPage page;
        auto outcome = RunFetch(page, server.BaseUrl() + "/p", 0, c.format);
        EXPECT_EQ(outcome->strStatus, "Download complete");
        std::vector<std::string> expected;
        for (const auto& p : phases)
            expected.push_back(c.prefix + p);
        expected.push_back(c.progress1);
        expected.push_back(c.progress2);
        expected.push_back(c.prefix + "Closing connection");
        expected.push_back(c.prefix + "Connection closed");
        // The whole list is compared, so an additional, missing or swapped text fails as well as a
        // wrong one.
        EXPECT_EQ(page.Texts(), expected) << c.format;
    }
}

TEST_F(FetchPageTest, PasswordRequestRetriesOnceWithTheAnswer) {
    CFixtureServer server;
    // "user:secret" in Basic form.
    const std::string good = "Basic dXNlcjpzZWNyZXQ=";
    server.On("/members", [good](const httplib::Request& req, httplib::Response& res) {
        if (req.get_header_value("Authorization") == good) {
            res.set_content("members only", "text/html");
            return;
        }
        res.status = 401;
        res.set_header("WWW-Authenticate", "Basic realm=\"Members\"");
        res.set_content("denied page", "text/html");
    });
    // What the user answers and what must follow. An empty answer stands for a cancelled prompt:
    // it ends the fetch after one request, and the page sent with the 401 is not kept.
    struct Case {
        std::optional<CCredentials> answer;
        std::string status;
        std::string body;
        size_t requests;
    };
    const Case cases[] = {
        {std::nullopt, "Access denied: Invalid password", "", 1},
        {CCredentials{"user", "secret"}, "Download complete", "members only", 2},
        // A second 401 is read like any other page.
        {CCredentials{"user", "wrong"}, "Download complete", "denied page", 2},
    };
    for (const auto& c : cases) {
        server.ClearLog();
        // Each case gets a new prompter with a single queued answer, so the list of sites asked
        // for starts empty.
        CScriptedPrompter prompter;
        prompter.QueueCredentials(c.answer);
        CTestPage page;
        auto outcome = RunFetch(page, server.BaseUrl() + "/members");
        EXPECT_EQ(outcome->strStatus, c.status);
        EXPECT_EQ(outcome->strBody, c.body);
        // One entry means that the user was asked once, even when the answer was wrong. The site
        // is named by host and port.
        EXPECT_EQ(prompter.m_credentialSites,
                  std::vector<std::string>{"127.0.0.1:" + std::to_string(server.Port())});
        const auto requests = server.Requests();
        ASSERT_EQ(requests.size(), c.requests);
        // The first request goes out without credentials, also in the last case, which follows a
        // successful login. An answer is thus not carried over from one fetch to the next.
        EXPECT_EQ(requests[0].CountHeader("Authorization"), 0u);
        if (c.requests == 2) {
            // Only the scheme is checked here; that the encoded part is right shows in the body,
            // since the server gives "members only" for the exact value alone.
            EXPECT_EQ(requests[1].Header("Authorization").rfind("Basic ", 0), 0u);
            EXPECT_EQ(requests[1].Header("User-Agent"), kUserAgent);
        }
        // Status texts are visible to the user, so neither the password nor its encoded form may
        // appear in them. The encoded form is searched for without its final '=', which finds it
        // with or without padding.
        for (const auto& text : page.Texts()) {
            EXPECT_EQ(text.find("secret"), std::string::npos) << text;
            EXPECT_EQ(text.find("dXNlcjpzZWNyZXQ"), std::string::npos) << text;
            EXPECT_EQ(text.find("wrong"), std::string::npos) << text;
        }
    }
}

TEST_F(FetchPageTest, PasswordRequestCountsAsCancelledWhenThePageIsGone) {
    CFixtureServer server;
    server.On("/members", [](const httplib::Request&, httplib::Response& res) {
        res.status = 401;
        res.set_content("denied page", "text/html");
    });
    CScriptedPrompter prompter;
    prompter.QueueCredentials(CCredentials{"user", "secret"});
    CTestPage page;
    // The link is closed before the fetch starts. The request is still made and reaches the 401,
    // but without a page the user is not asked: the queued answer stays unused and the status is
    // the one for a cancelled prompt.
    page.m_link->Close();
    auto outcome = RunFetch(page, server.BaseUrl() + "/members");
    EXPECT_EQ(outcome->strStatus, "Access denied: Invalid password");
    EXPECT_TRUE(prompter.m_credentialSites.empty());
    EXPECT_FALSE(outcome->bReported);
}

// These failures come from the HTTP client and not from the checks on the answer, so each case
// looks for one telling word and not for the full wording.
TEST_F(FetchPageTest, ClientFailuresEndInTheClientsText) {
    struct Case {
        std::string url;
        std::string contains;
    };
    // The four cases fail at different stages: connecting, looking up the host, judging the scheme
    // and reading the address.
    const Case cases[] = {
        {"http://127.0.0.1:" + std::to_string(CFixtureServer::RefusedPort()) + "/", "connect"},
        // A label longer than 63 characters is refused by the resolver without a query.
        {"http://" + std::string(70, 'q') + ".invalid/", "resolve"},
        {"htp://127.0.0.1/", "not supported"},
        {"no address at all", "URL"},
    };
    for (const auto& c : cases) {
        CTestPage page;
        auto outcome = RunFetch(page, c.url);
        EXPECT_NE(outcome->strStatus, "Download complete") << c.url;
        EXPECT_FALSE(outcome->strStatus.empty()) << c.url;
        // Keeps the client's text within 1023 characters.
        EXPECT_LE(outcome->strStatus.size(), 1023u);
        EXPECT_NE(outcome->strStatus.find(c.contains), std::string::npos)
            << c.url << ": " << outcome->strStatus;
        EXPECT_TRUE(outcome->strBody.empty());
    }
}

TEST_F(FetchPageTest, ServerThatStopsAnsweringTimesOut) {
    // The connect time-out is far beyond the bound, so only the receive time-out can end these.
    CHttpTimeouts t;
    t.connect = std::chrono::milliseconds(20000);
    // The lower bound checked below is this value, and the wait allows 5000 ms. That leaves room
    // for a slow machine, yet stays far below the 20000 ms for connecting.
    t.receive = std::chrono::milliseconds(300);
    SetDefaultHttpTimeouts(t);
    struct Case {
        const char* name;
        std::string reply; // written, then the connection is held silent
        std::string body;
    };
    // What arrived before the silence is kept: of 5000 announced bytes only "abc" came, and the
    // body holds just that although the fetch failed. Part of a header gives no body.
    const Case cases[] = {
        {"never answers", "", ""},
        {"stops inside the headers", "HTTP/1.1 200 OK\r\nX-Part: 1\r\n", ""},
        {"stops mid-body", "HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\nabc", "abc"},
    };
    for (const auto& c : cases) {
        CRawServer server([&](CRawConnection& conn) {
            conn.ReadRequest();
            conn.Write(c.reply);
            // Holding the connection open is what makes this a time-out; returning here would
            // close it and give the client a different failure.
            conn.Hold();
        });
        CTestPage page;
        const auto start = std::chrono::steady_clock::now();
        auto outcome = StartRecorded(MakeJob(page, server.BaseUrl() + "/", 20000));
        // The wait has a bound of its own, so a fetch that hangs fails the test under the name of
        // its case.
        ASSERT_TRUE(
            WaitUntil([&] { return outcome->done.load(); }, std::chrono::milliseconds(5000)))
            << c.name;
        // An earlier end would mean that the fetch failed for another reason than waiting out the
        // receive time-out.
        EXPECT_GE(std::chrono::steady_clock::now() - start, t.receive) << c.name;
        EXPECT_NE(outcome->strStatus.find("timed out"), std::string::npos)
            << c.name << ": " << outcome->strStatus;
        EXPECT_EQ(outcome->strBody, c.body) << c.name;
    }
}

TEST_F(FetchPageTest, BadAnswersEndInAStatusText) {
    struct Case {
        const char* name;
        std::string reply; // empty: close at once
        bool complete;
        std::string body;
    };
    // One header line the client must accept and one it must refuse: 8000 letters pass, 200000 do
    // not.
    const std::string longHeader = "X-Long: " + std::string(8000, 'h') + "\r\n";
    const std::string hugeHeader = "X-Huge: " + std::string(200000, 'h') + "\r\n";
    // A failed transfer keeps the body bytes that came before the failure, as the 3000 of 10000
    // announced bytes show. In the last case "zz" is no hexadecimal chunk size, so no byte of the
    // body counts as received.
    const Case cases[] = {
        {"empty reply", "", false, ""},
        {"garbage status", "garbage\r\n\r\nbody", false, ""},
        {"status without code", "HTTP/1.1\r\n\r\n", false, ""},
        {"closes mid-body",
         "HTTP/1.1 200 OK\r\nContent-Length: 10000\r\n\r\n" + std::string(3000, 'm'), false,
         std::string(3000, 'm')},
        {"long header line",
         "HTTP/1.1 200 OK\r\n" + longHeader + "Content-Length: 2\r\nConnection: close\r\n\r\nok",
         true, "ok"},
        {"huge header line", "HTTP/1.1 200 OK\r\n" + hugeHeader + "Content-Length: 2\r\n\r\nok",
         false, ""},
        {"bad chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nabc\r\n", false,
         ""},
    };
    for (const auto& c : cases) {
        // The handler returns after its one write, which closes the connection. With an empty
        // reply the client sees a close and nothing else.
        CRawServer server([&](CRawConnection& conn) {
            conn.ReadRequest();
            conn.Write(c.reply);
        });
        CTestPage page;
        auto outcome = RunFetch(page, server.BaseUrl() + "/");
        if (c.complete) {
            EXPECT_EQ(outcome->strStatus, "Download complete") << c.name;
        } else {
            // Only failure as such is required here; the wording differs with the kind of damage.
            EXPECT_NE(outcome->strStatus, "Download complete") << c.name;
        }
        EXPECT_FALSE(outcome->strStatus.empty()) << c.name;
        EXPECT_EQ(outcome->strBody, c.body) << c.name;
    }
}

TEST_F(FetchPageTest, ProxyFromTheEnvironmentGetsTheAbsoluteAddress) {
    CFixtureServer proxy;
    proxy.Fallback([](const httplib::Request&, httplib::Response& res) {
        res.set_content("via proxy", "text/html");
    });
    // Names under .invalid never resolve, so the fetch below can only succeed by handing the
    // address to the proxy. The last argument replaces a value that the environment may already
    // hold.
    setenv("http_proxy", proxy.BaseUrl().c_str(), 1);
    CTestPage page;
    auto outcome = RunFetch(page, "http://lexoria.invalid/path?q=a%20b&x=1");
    EXPECT_EQ(outcome->strStatus, "Download complete");
    EXPECT_EQ(outcome->strBody, "via proxy");
    const auto requests = proxy.Requests();
    ASSERT_EQ(requests.size(), 1u);
    // A proxy is sent the full address with scheme and host, where a server gets only the path.
    // The escapes in the query are passed on unchanged.
    EXPECT_EQ(requests[0].target, "http://lexoria.invalid/path?q=a%20b&x=1");
    EXPECT_EQ(requests[0].Header("User-Agent"), kUserAgent);

    // no_proxy names hosts reached directly.
    CFixtureServer direct;
    direct.Page("/d", 200, "direct");
    // The proxy now points at a port that refuses connections, so a fetch that still used it would
    // fail. Getting "direct" shows that no_proxy was obeyed.
    setenv("http_proxy",
           ("http://127.0.0.1:" + std::to_string(CFixtureServer::RefusedPort())).c_str(), 1);
    setenv("no_proxy", "127.0.0.1", 1);
    auto bypass = RunFetch(page, direct.BaseUrl() + "/d");
    EXPECT_EQ(bypass->strStatus, "Download complete");
    EXPECT_EQ(bypass->strBody, "direct");
}

TEST_F(FetchPageTest, AddressIsEncodedOnlyWhereARequestLineNeedsIt) {
    CFixtureServer server;
    server.Fallback([](const httplib::Request&, httplib::Response& res) {
        res.set_content("ok", "text/html");
    });
    struct Case {
        std::string built;
        std::string sent;
    };
    // Blanks, tabs, '#' and bytes beyond ASCII are escaped byte by byte, so the two bytes C3 A9
    // become "%C3%A9". A '%' stays as it is, even in "%zz", because escaping it again would change
    // addresses that are already encoded. A '#' becomes "%23" here, while in a Location it cuts
    // off the rest. Dot segments are not folded.
    const Case cases[] = {
        {"/q?kw=blue widgets", "/q?kw=blue%20widgets"},
        {"/q?kw=salt&pepper=1", "/q?kw=salt&pepper=1"},
        {"/q?kw=100%25&x=%zz", "/q?kw=100%25&x=%zz"},
        {"/q?kw=caf\xC3\xA9", "/q?kw=caf%C3%A9"},
        {"/q?kw=a\tb", "/q?kw=a%09b"},
        {"/q?kw=c# tips&n=1", "/q?kw=c%23%20tips&n=1"},
        {"/a/../b", "/a/../b"},
    };
    for (const auto& c : cases) {
        server.ClearLog();
        CTestPage page;
        auto outcome = RunFetch(page, server.BaseUrl() + c.built);
        EXPECT_EQ(outcome->strStatus, "Download complete") << c.built;
        const auto requests = server.Requests();
        ASSERT_EQ(requests.size(), 1u) << c.built;
        EXPECT_EQ(requests[0].target, c.sent);
    }
}

TEST_F(FetchPageTest, AFailedFetchEndsWithATextSayingWhatFailed) {
    CFixtureServer server;
    server.On("/nowhere", [](const httplib::Request&, httplib::Response& res) {
        res.status = 302;
        res.set_content("moved", "text/html");
    });
    const std::string refused =
        "http://127.0.0.1:" + std::to_string(CFixtureServer::RefusedPort()) + "/";
    // The expected last text is given as its start and a word inside it. An empty word is found in
    // every text, so the last case rests on its start alone.
    struct Case {
        std::string url;
        std::string format;
        std::string prefix;
        std::string starts; // how the last text starts
        std::string contains;
    };
    const Case cases[] = {
        {refused, "", "", "Error: ", "connect"},
        {refused, "Google: %d bytes transferred.", "Google: ", "Google: Error: ", "connect"},
        {"http://" + std::string(70, 'q') + ".invalid/", "", "", "Error: ", "resolve"},
        {server.BaseUrl() + "/nowhere", "MSN: %d",
         "MSN: ", "MSN: Error: Site redirects with no new location", ""},
    };
    for (const auto& c : cases) {
        CTestPage page;
        auto outcome = RunFetch(page, c.url, 0, c.format);
        ASSERT_NE(outcome->strStatus, "Download complete") << c.url;
        const auto texts = page.Texts();
        ASSERT_FALSE(texts.empty()) << c.url;
        // The page's last text is built from the final status, so what the user reads and what the
        // fetch returns cannot drift apart.
        EXPECT_EQ(texts.back(), c.prefix + FailureText(outcome->strStatus));
        EXPECT_EQ(texts.back().rfind(c.starts, 0), 0u) << texts.back();
        EXPECT_NE(texts.back().find(c.contains), std::string::npos) << texts.back();
    }
    // A fetch that worked ends as before.
    server.Page("/ok", 200, "ok");
    CTestPage page;
    RunFetch(page, server.BaseUrl() + "/ok");
    ASSERT_FALSE(page.Texts().empty());
    // After a success no closing text is added: the list ends with the last phase.
    EXPECT_EQ(page.Texts().back(), "Connection closed");
    // FailureText puts "Error: " before a plain client text. It leaves "Access denied: ..." alone,
    // and a status that already starts with "Error: " does not get a second one, as the redirect
    // case above shows.
    EXPECT_EQ(FailureText("Access denied: Invalid password"), "Access denied: Invalid password");
    EXPECT_EQ(FailureText("Could not resolve host: a.test"),
              "Error: Could not resolve host: a.test");
}

TEST_F(FetchPageTest, EndlessReplyStopsAtTheHardCap) {
    // Counted on the server's thread and read by the test, hence atomic.
    std::atomic<long long> written{0};
    CRawServer server([&](CRawConnection& conn) {
        conn.ReadRequest();
        const std::string block(64 * 1024, 'x');
        // Without a Content-Length the body lasts until the connection closes, so the client
        // cannot refuse it by an announced size. The loop ends when a write fails because the
        // client has gone.
        if (conn.Write("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n"))
            while (conn.Write(block))
                written += static_cast<long long>(block.size());
    });
    CTestPage page;
    auto outcome = RunFetch(page, server.BaseUrl() + "/");
    EXPECT_EQ(outcome->strStatus, kTooLarge);
    // The cap is noticed in whole pieces, so the body may miss it by up to one piece on either
    // side.
    EXPECT_LE(outcome->strBody.size(), static_cast<size_t>(kReplyHardCap) + kPieceSize);
    EXPECT_GT(outcome->strBody.size(), static_cast<size_t>(kReplyHardCap) - kPieceSize);
    // The server may have written more than the client read, because sockets buffer data. Twice
    // the cap leaves room for that and still shows that reading stopped.
    EXPECT_LT(written.load(), 2 * kReplyHardCap);
}

TEST_F(FetchPageTest, SlowlyTrickledReplyEndsAtTheDeadline) {
    // Each byte comes well within the receive time-out; only the overall deadline ends it.
    CHttpTimeouts t;
    t.connect = std::chrono::milliseconds(3000);
    t.receive = std::chrono::milliseconds(3000);
    // A byte comes every 50 ms, so the receive time-out of 3000 ms never runs out; 600 ms in all
    // allows about a dozen bytes.
    t.total = std::chrono::milliseconds(600);
    SetDefaultHttpTimeouts(t);
    // Trickles once in the body and once inside a header line that never ends, since the deadline
    // must cover both stages.
    for (const bool inHeaders : {false, true}) {
        CRawServer server([&](CRawConnection& conn) {
            conn.ReadRequest();
            conn.Write(inHeaders ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 200 OK\r\n\r\n");
            // Ends as soon as the pause or the write reports failure, so the handler does not
            // outlive the connection.
            while (conn.Pause(std::chrono::milliseconds(50)) && conn.Write(inHeaders ? "X" : "t"))
                continue;
        });
        CTestPage page;
        const auto start = std::chrono::steady_clock::now();
        auto outcome = StartRecorded(MakeJob(page, server.BaseUrl() + "/"));
        ASSERT_TRUE(
            WaitUntil([&] { return outcome->done.load(); }, std::chrono::milliseconds(10000)));
        // The client's clock starts a little later than ours and is coarser.
        EXPECT_GE(std::chrono::steady_clock::now() - start, t.total / 2);
        EXPECT_NE(outcome->strStatus.find("timed out"), std::string::npos) << outcome->strStatus;
    }
}

TEST_F(FetchPageTest, BodyAndContentTypeComeThroughWhole) {
    CFixtureServer server;
    // The additional 77 bytes make the size odd, so the transfer cannot end on a full piece.
    const std::string big = Pattern(1024 * 1024 + 77);
    server.Page("/big", 200, big, "text/html; charset=ISO-8859-1");
    CTestPage page;
    auto job = MakeJob(page, server.BaseUrl() + "/big");
    std::string contentType;
    auto outcome = std::make_shared<CFetchOutcome>();
    // Starts the worker directly because the content type has to be copied from the job while the
    // worker still runs.
    StartLookup(job, [outcome, &contentType](CLookupJob& j) {
        FetchPage(j);
        contentType = j.m_strContentType;
        outcome->strStatus = j.m_strStatus;
        outcome->strBody = j.m_strBody;
        // Set last: the strings above are plain fields, and the test reads them only after it has
        // seen this flag.
        outcome->done = true;
    });
    ASSERT_TRUE(WaitUntil([&] { return outcome->done.load(); }));
    EXPECT_EQ(outcome->strStatus, "Download complete");
    EXPECT_EQ(outcome->strBody, big);
    EXPECT_EQ(contentType, "text/html; charset=ISO-8859-1");
    const auto texts = page.Texts();
    EXPECT_NE(
        std::find(texts.begin(), texts.end(), std::to_string(big.size()) + " bytes transferred"),
        texts.end());
}

} // namespace
