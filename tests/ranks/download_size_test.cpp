// The size of a list's download, told before it starts: read from the Content-Range of a server
// that answers the one-byte range, from the whole Content-Length of one that ignores ranges, and
// never taken from the length of the one byte.
#include "platform/web_client.h"
#include "ranks/ranks_update.h"
#include "ranks_fixtures.h"
#include "support/fixture_server.h"
#include "support/raw_server.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

namespace {

constexpr int64_t kSize = 12115;

// Answers every request with the head given and as much of a kSize body as it says.
CRawServer::Script Answer(std::string head, size_t bodyBytes) {
    return [head = std::move(head), bodyBytes](CRawConnection& c) {
        if (c.ReadRequest().empty())
            return;
        c.Write(head + "\r\n" + std::string(bodyBytes, 'x'));
    };
}

CDownloadSize SizeAt(const std::string& url) {
    CListUrls urls;
    urls.crux = url;
    return ListDownloadSize(urls, EList::Crux, std::atomic<bool>{false});
}

TEST(ListDownloadSize, TheWholeSizeWhetherTheServerAnswersTheRangeOrNot) {
    const std::string body(kSize, 'x');
    CFixtureServer server;
    // The fixture's own pages, as the tests serve lists with them.
    server.Page("/page.csv.gz", 200, body, "application/gzip");
    // A handler that leaves the status to the server: it answers the range.
    server.On("/ranged.csv.gz", [body](const httplib::Request&, httplib::Response& res) {
        res.set_content(body, "application/gzip");
    });
    server.Page("/gone.csv.gz", 404, "not here", "text/plain");
    const std::string length = "Content-Length: " + std::to_string(kSize) + "\r\n";
    // Ignores the range: the whole file, as a 200.
    CRawServer ignores(Answer("HTTP/1.1 200 OK\r\n" + length, kSize));
    // Ignores the range and sends the file in chunks, with no length at all.
    CRawServer unsized(Answer("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n", 0));
    // Sends the one byte under a 200: its Content-Length is the byte's, not the file's.
    CRawServer partAs200(Answer("HTTP/1.1 200 OK\r\nContent-Range: bytes 0-0/" +
                                    std::to_string(kSize) + "\r\nContent-Length: 1\r\n",
                                1));
    // Answers the range without telling the whole.
    CRawServer noTotal(Answer("HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-0/*\r\n"
                              "Content-Length: 1\r\n",
                              1));

    struct Case {
        const char* what;
        std::string url;
        int64_t bytes;
        std::string error;
    } const cases[] = {
        {"a fixture page", server.BaseUrl() + "/page.csv.gz", kSize, ""},
        {"a server that answers ranges", server.BaseUrl() + "/ranged.csv.gz", kSize, ""},
        {"a server that ignores ranges", ignores.BaseUrl() + "/l.csv.gz", kSize, ""},
        {"one byte sent as a 200", partAs200.BaseUrl() + "/l.csv.gz", kSize, ""},
        {"no length", unsized.BaseUrl() + "/l.csv.gz", -1, "the server does not tell the size"},
        {"no total", noTotal.BaseUrl() + "/l.csv.gz", -1, "the server does not tell the size"},
        {"no file", server.BaseUrl() + "/gone.csv.gz", -1, "the server answered 404"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CDownloadSize size = SizeAt(c.url);
        EXPECT_EQ(size.bytes, c.bytes);
        EXPECT_EQ(size.error, c.error);
        EXPECT_EQ(size.url, c.url);
    }
    // Each was asked for one byte only.
    for (const CRecordedRequest& r : server.Requests())
        EXPECT_EQ(r.Header("Range"), "bytes=0-0") << r.path;
}

// The lists of these tests are served as fixture pages, which must answer a range as a server
// does: the part under a 206 that tells the whole, and other statuses as they are.
TEST(ListDownloadSize, FixturePagesAnswerARangeAsAServerDoes) {
    CFixtureServer server;
    server.Page("/page.csv.gz", 200, std::string(kSize, 'x'), "application/gzip");
    server.Page("/gone.csv.gz", 404, "not here", "text/plain");
    const auto get = [&](const std::string& path) {
        CWebRequest req;
        req.strUrl = server.BaseUrl() + path;
        req.headers = {"Range: bytes=0-0", "Accept-Encoding: identity"};
        return WebGet(req);
    };
    const CWebResponse part = get("/page.csv.gz");
    EXPECT_EQ(part.nStatus, 206);
    EXPECT_EQ(part.Header("Content-Range"), "bytes 0-0/" + std::to_string(kSize));
    EXPECT_EQ(part.strBody, "x");
    EXPECT_EQ(get("/gone.csv.gz").nStatus, 404);
}

// A streamed list served as a fixture page downloads whole: the probe's size is the file's.
TEST(ListDownloadSize, AStreamedListServedAsAPageIsImported) {
    CTempProgramFolder folder;
    CFixtureServer server;
    server.Page("/current.csv.gz", 200, Gzip(CruxCsv(1500)), "application/gzip");
    CUpdateConfig config;
    config.dataFolder = folder.Folder();
    config.urls.crux = server.BaseUrl() + "/current.csv.gz";
    config.lists = {EList::Crux};
    config.fullListRows = 1500;
    config.timeout = std::chrono::seconds(20);
    std::atomic<bool> stop{false};
    const std::vector<CListOutcome> out = UpdateLists(config, stop, {});
    ASSERT_EQ(out.size(), 1u);
    EXPECT_TRUE(out[0].ok) << out[0].line;
    EXPECT_EQ(out[0].snapshot.rows, 1500);
}

} // namespace
