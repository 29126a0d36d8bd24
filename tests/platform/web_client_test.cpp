#include "platform/web_client.h"
#include "support/fixture_server.h"
#include "support/gate.h"
#include "support/raw_server.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace std::chrono_literals;

namespace {

std::string Gzip(const std::string& plain) {
    std::string out;
    httplib::detail::gzip_compressor z;
    z.compress(plain.data(), plain.size(), true, [&](const char* p, size_t n) {
        out.append(p, n);
        return true;
    });
    return out;
}

CWebRequest Get(const CFixtureServer& server, const std::string& path) {
    CWebRequest req;
    req.strUrl = server.BaseUrl() + path;
    req.strUserAgent = WebUserAgent();
    req.timeout = 5000ms;
    return req;
}

} // namespace

TEST(WebClient, DecodesGzipAndReadsTheAnswersHeaders) {
    CFixtureServer server;
    const std::string plain(20000, 'x');
    server.On("/z", [&](const httplib::Request&, httplib::Response& res) {
        res.set_header("Content-Encoding", "gzip");
        res.set_header("Retry-After", "7");
        res.set_header("Last-Modified", "Wed, 21 Oct 2026 07:28:00 GMT");
        res.set_content(Gzip(plain), "application/json; charset=ISO-8859-1");
    });
    const CWebResponse res = WebGet(Get(server, "/z"));
    ASSERT_TRUE(res.Ok()) << res.strError;
    EXPECT_EQ(res.nStatus, 200);
    EXPECT_EQ(res.strBody, plain);
    EXPECT_EQ(res.ContentType(), "application/json; charset=ISO-8859-1");
    EXPECT_EQ(res.RetryAfter(), "7");
    EXPECT_EQ(res.LastModified(), "Wed, 21 Oct 2026 07:28:00 GMT");
    EXPECT_GT(res.ContentLength(), 0);
    EXPECT_LT(res.ContentLength(), 20000);
    const auto sent = server.Requests().at(0);
    EXPECT_NE(sent.Header("Accept-Encoding").find("gzip"), std::string::npos);
    EXPECT_EQ(sent.Header("User-Agent"), "Lexoria/1.0 (+https://www.fennimore.example/lexoria/)");
}

TEST(WebClient, ErrorStatusIsAnAnswerNotAFailure) {
    CFixtureServer server;
    server.Page("/missing", 429, "slow down", "text/plain");
    const CWebResponse res = WebGet(Get(server, "/missing"));
    EXPECT_TRUE(res.Ok());
    EXPECT_EQ(res.nStatus, 429);
    EXPECT_EQ(res.strBody, "slow down");
}

TEST(WebClient, FollowsRedirectsUpToTheLimit) {
    CFixtureServer server;
    // /r/<n> redirects to /r/<n-1>; /r/0 answers.
    server.Fallback([&](const httplib::Request& req, httplib::Response& res) {
        const int n = std::stoi(req.path.substr(3));
        if (n == 0)
            res.set_content("end", "text/plain");
        else
            res.set_redirect("/r/" + std::to_string(n - 1));
    });
    struct Case {
        int hops;
        long limit;
        EWebError want;
    } cases[] = {{0, 5, kWebOk},
                 {5, 5, kWebOk},
                 {6, 5, kWebTooManyRedirects},
                 {1, 0, kWebOk /* the 302 itself is the answer */}};
    for (const Case& c : cases) {
        CWebRequest req = Get(server, "/r/" + std::to_string(c.hops));
        req.nMaxRedirects = c.limit;
        const CWebResponse res = WebGet(req);
        EXPECT_EQ(res.error, c.want) << c.hops << " hops, limit " << c.limit;
        if (c.want == kWebOk && c.limit >= c.hops) {
            EXPECT_EQ(res.strBody, "end");
            EXPECT_EQ(res.nRedirects, c.hops);
        }
    }
}

TEST(WebClient, RedirectToAnotherSchemeIsRefused) {
    CFixtureServer server;
    server.On("/away", [](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("ftp://127.0.0.1/file");
    });
    server.On("/file", [](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("file:///etc/passwd");
    });
    for (const char* path : {"/away", "/file"}) {
        const CWebResponse res = WebGet(Get(server, path));
        EXPECT_EQ(res.error, kWebBadRedirect) << path << ": " << res.strError;
        EXPECT_TRUE(res.strBody.empty());
    }
}

TEST(WebClient, ByteLimitStopsPlainAndCompressedBodies) {
    CFixtureServer server;
    const std::string big(600 * 1024, 'a');
    server.Page("/plain", 200, big, "text/plain");
    // A few kilobytes on the wire that unpack past the limit.
    server.On("/bomb", [&](const httplib::Request&, httplib::Response& res) {
        res.set_header("Content-Encoding", "gzip");
        res.set_content(Gzip(std::string(5 * 1024 * 1024, '\0')), "application/json");
    });
    for (const char* path : {"/plain", "/bomb"}) {
        const CWebResponse res = WebGet(Get(server, path));
        EXPECT_EQ(res.error, kWebTooLarge) << path;
        EXPECT_EQ(res.strBody.size(), 512u * 1024u) << path;
    }
    CWebRequest unlimited = Get(server, "/plain");
    unlimited.nByteLimit = 0;
    EXPECT_EQ(WebGet(unlimited).strBody, big);
}

TEST(WebClient, TimeOutEndsASilentServer) {
    CFixtureServer server;
    CGate gate;
    server.On("/silent", [&](const httplib::Request&, httplib::Response& res) {
        gate.Wait();
        res.set_content("late", "text/plain");
    });
    CWebRequest req = Get(server, "/silent");
    req.timeout = 300ms;
    const auto start = std::chrono::steady_clock::now();
    const CWebResponse res = WebGet(req);
    gate.Open();
    EXPECT_EQ(res.error, kWebTimedOut) << res.strError;
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

TEST(WebClient, StopFlagEndsTheTransferAtOnce) {
    CFixtureServer server;
    CGate gate;
    server.On("/silent", [&](const httplib::Request&, httplib::Response& res) {
        gate.Wait();
        res.set_content("late", "text/plain");
    });
    std::atomic<bool> stop{false};
    CWebRequest req = Get(server, "/silent");
    req.timeout = 60000ms;
    req.pStop = &stop;
    CWebResponse res;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        res = WebGet(req);
        done = true;
    });
    EXPECT_TRUE(WaitUntil([&] { return server.CountRequests("/silent") == 1; }));
    const auto start = std::chrono::steady_clock::now();
    stop = true;
    EXPECT_TRUE(WaitUntil([&] { return done.load(); }, 5000ms));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    worker.join();
    gate.Open();
    EXPECT_EQ(res.error, kWebStopped);

    // Already stopped: nothing is sent.
    server.ClearLog();
    EXPECT_EQ(WebGet(req).error, kWebStopped);
    EXPECT_EQ(server.CountRequests("/silent"), 0u);
}

TEST(WebClient, StreamsToAFileWithProgressAndItsOwnLimit) {
    CFixtureServer server;
    std::string body;
    for (int i = 0; i < 300000; ++i)
        body += static_cast<char>('a' + i % 26);
    server.Page("/list.csv", 200, body, "application/octet-stream");
    CTempProgramFolder folder;
    const std::string path = folder.PathOf("list.csv");
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    CWebRequest req = Get(server, "/list.csv");
    req.nFd = fd;
    req.nByteLimit = 0;
    uint64_t last = 0;
    int64_t total = 0;
    bool monotonic = true;
    req.onProgress = [&](uint64_t soFar, int64_t all) {
        monotonic = monotonic && soFar >= last;
        last = soFar;
        total = all;
    };
    const CWebResponse res = WebGet(req);
    ::close(fd);
    ASSERT_TRUE(res.Ok()) << res.strError;
    EXPECT_TRUE(res.strBody.empty());
    EXPECT_EQ(res.nBodyBytes, body.size());
    EXPECT_TRUE(monotonic);
    EXPECT_EQ(last, body.size());
    EXPECT_EQ(total, static_cast<int64_t>(body.size()));
    EXPECT_EQ(folder.ReadFile("list.csv"), body);

    // A callback sink under a limit of its own, and one that refuses.
    std::string got;
    CWebRequest capped = Get(server, "/list.csv");
    capped.nByteLimit = 1000;
    capped.onData = [&](const char* p, size_t n) {
        got.append(p, n);
        return true;
    };
    EXPECT_EQ(WebGet(capped).error, kWebTooLarge);
    EXPECT_EQ(got, body.substr(0, 1000));
    capped.onData = [](const char*, size_t) { return false; };
    EXPECT_EQ(WebGet(capped).error, kWebWriteFailed);
}

TEST(WebClient, AFileThatTakesNoMoreFailsWithItsCause) {
    CFixtureServer server;
    server.Page("/list.csv", 200, std::string(100000, 'x'), "text/csv");
    // The full device refuses every write as a full disk does.
    const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    CWebRequest req = Get(server, "/list.csv");
    req.nFd = fd;
    req.nByteLimit = 0;
    const CWebResponse res = WebGet(req);
    ::close(fd);
    EXPECT_EQ(res.error, kWebWriteFailed);
    EXPECT_EQ(res.nSysError, ENOSPC);
    EXPECT_EQ(res.strError, "The answer could not be stored: No space left on device");
}

TEST(WebClient, ATransferThatMovesNothingStalls) {
    // Headers and a few bytes, then nothing, on an open connection.
    CRawServer stalled([](CRawConnection& c) {
        c.ReadRequest();
        c.Write("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nfirst bytes");
        c.Hold();
    });
    CWebRequest req;
    req.strUrl = stalled.BaseUrl() + "/";
    req.timeout = 60000ms;
    req.stallTime = 1s;
    CWebResponse res;
    std::atomic<bool> done{false}, stop{false};
    req.pStop = &stop;
    std::thread worker([&] {
        res = WebGet(req);
        done = true;
    });
    EXPECT_TRUE(WaitUntil([&] { return done.load(); }));
    stop = true;
    worker.join();
    EXPECT_EQ(res.error, kWebStalled) << res.strError;
    EXPECT_EQ(res.strBody, "first bytes");
}

TEST(WebClient, UnreachableServerFailsWithTheClientsText) {
    CWebRequest req;
    req.strUrl = "http://127.0.0.1:" + std::to_string(CFixtureServer::RefusedPort()) + "/";
    const CWebResponse res = WebGet(req);
    EXPECT_EQ(res.error, kWebFailed);
    EXPECT_FALSE(res.strError.empty());
    EXPECT_EQ(res.nStatus, 0);
}

TEST(WebClient, RetryAfterSecondsAndDates) {
    const auto now = std::chrono::system_clock::from_time_t(1798012800); // 2026-12-23 08:00 UTC
    struct Case {
        const char* value;
        long want;
    } cases[] = {{"30", 30},
                 {" 0 ", 0},
                 {"Wed, 23 Dec 2026 08:01:00 GMT", 60},
                 {"Wed, 23 Dec 2026 07:00:00 GMT", 0},
                 {"soon", -1},
                 {"", -1},
                 {"-5", -1},
                 {"99999999999999", 999999999L}};
    for (const Case& c : cases)
        EXPECT_EQ(ParseRetryAfter(c.value, now), c.want) << c.value;
}

namespace {

// An https server on 127.0.0.1 with the test certificate (tests/data/platform); "/" answers,
// "/down" redirects to the plain server given.
class CTlsServer {
public:
    explicit CTlsServer(std::string plainTarget)
        : m_server(Data("web_client_cert.pem").c_str(), Data("web_client_key.pem").c_str()) {
        m_server.Get("/", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("secure", "text/plain");
        });
        m_server.Get("/down", [plainTarget](const httplib::Request&, httplib::Response& res) {
            res.set_redirect(plainTarget);
        });
        m_server.Get("/up", [this](const httplib::Request&, httplib::Response& res) {
            res.set_redirect(Url("/"));
        });
        m_nPort = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running())
            std::this_thread::yield();
    }
    ~CTlsServer() {
        m_server.stop();
        m_thread.join();
    }
    std::string Url(const std::string& path) const {
        return "https://127.0.0.1:" + std::to_string(m_nPort) + path;
    }
    static std::string Data(const std::string& name) {
        return std::string(LEXORIA_TEST_DATA) + "/platform/" + name;
    }

private:
    httplib::SSLServer m_server;
    std::thread m_thread;
    int m_nPort = 0;
};

} // namespace

TEST(WebClient, HttpsIsVerifiedAndNeverFallsBackToPlain) {
    CFixtureServer plain;
    plain.Page("/", 200, "plain", "text/plain");
    CTlsServer tls(plain.BaseUrl() + "/");
    CWebRequest req;
    req.strCaFile = CTlsServer::Data("web_client_cert.pem");
    req.timeout = 5000ms;

    req.strUrl = tls.Url("/");
    CWebResponse res = WebGet(req);
    ASSERT_TRUE(res.Ok()) << res.strError;
    EXPECT_EQ(res.strBody, "secure");

    // A certificate nobody vouches for is refused.
    CWebRequest unverified = req;
    unverified.strCaFile.clear(); // the system's certificates only
    const CWebResponse refused = WebGet(unverified);
    EXPECT_EQ(refused.error, kWebFailed);
    EXPECT_NE(refused.strError.find("certificate"), std::string::npos) << refused.strError;

    // https -> http is refused; https -> https is followed.
    req.strUrl = tls.Url("/down");
    res = WebGet(req);
    EXPECT_EQ(res.error, kWebBadRedirect) << res.strError;
    EXPECT_EQ(plain.CountRequests("/"), 0u);
    req.strUrl = tls.Url("/up");
    res = WebGet(req);
    ASSERT_TRUE(res.Ok()) << res.strError;
    EXPECT_EQ(res.strBody, "secure");
    EXPECT_EQ(res.nRedirects, 1);
}
