#include "ranks/gunzip_stream.h"
#include "ranks/list_webgraph.h"
#include "ranks_fixtures.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Unpacks bytes fed in pieces of the given size.
std::string Gunzip(const std::string& packed, size_t piece, bool& ok, std::string& error,
                   uint64_t maxRatio = 200) {
    CGunzipStream gz(maxRatio);
    std::string out;
    ok = true;
    for (size_t i = 0; i < packed.size() && ok; i += piece)
        ok = gz.Feed(std::string_view(packed).substr(i, piece),
                     [&](std::string_view b) { out.append(b); });
    ok = ok && gz.Finish();
    error = gz.Error();
    return out;
}

TEST(GunzipStream, MembersOneAfterAnotherReadAsOneStreamInAnyPieces) {
    const std::string a(100000, 'a'), b = "second member\n";
    const std::string packed = Gzip(a) + Gzip(b);
    for (size_t piece : {size_t(1), size_t(7), size_t(4096), packed.size()}) {
        bool ok = false;
        std::string error;
        EXPECT_EQ(Gunzip(packed, piece, ok, error), a + b) << piece;
        EXPECT_TRUE(ok) << error;
    }
}

TEST(GunzipStream, CutShortDamagedAndBombsAreErrors) {
    const std::string packed = Gzip(std::string(50000, 'x'));
    struct CCase {
        const char* name;
        std::string bytes;
        uint64_t ratio;
    } cases[] = {
        {"cut short", packed.substr(0, packed.size() - 6), 200},
        {"not gzip", "rank,domain\n1,example.com\n", 200},
        {"damaged", packed.substr(0, 20) + std::string(40, '\x55') + packed.substr(60), 200},
        {"empty", "", 200},
        // 20 MB of zeros pack into about 20 kB: far past a list's ratio.
        {"bomb", Gzip(std::string(20 << 20, '\0')), 200},
    };
    for (const CCase& c : cases) {
        bool ok = true;
        std::string error;
        Gunzip(c.bytes, 4096, ok, error, c.ratio);
        EXPECT_FALSE(ok) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
    }
    bool ok = false;
    std::string error;
    Gunzip(Gzip(std::string(20 << 20, '\0')), 65536, ok, error, 0);
    EXPECT_TRUE(ok) << "no limit when none is asked: " << error;
}

struct CHostCase {
    const char* in;
    const char* out; // nullptr: refused
};

TEST(UnreverseHost, ReversedNamesBecomePlainAndNonHostsAreRefused) {
    const CHostCase cases[] = {
        {"com.example", "example.com"},
        {"uk.co.bbc.www", "www.bbc.co.uk"},
        {"COM.Example", "example.com"},
        {"com", nullptr},
        {"com.", nullptr},
        {".com", nullptr},
        {"com..example", nullptr},
        {"com.-example", nullptr},
        {"com.example-", nullptr},
        {"com.exa mple", nullptr},
    };
    for (const CHostCase& c : cases) {
        std::string out;
        EXPECT_EQ(UnreverseHost(c.in, out), c.out != nullptr) << c.in;
        if (c.out) {
            EXPECT_EQ(out, c.out) << c.in;
        }
    }
}

TEST(HostOfOrigin, OriginsGiveTheirHostNames) {
    const CHostCase cases[] = {
        {"https://www.google.com", "www.google.com"},
        {"http://Example.COM:8080/", "example.com"},
        {"https://user@shop.example.co.uk", "shop.example.co.uk"},
        {"https://[2001:db8::1]", nullptr},
        {"https://localhost", nullptr},
        {"https://", nullptr},
    };
    for (const CHostCase& c : cases) {
        std::string out;
        EXPECT_EQ(HostOfOrigin(c.in, out), c.out != nullptr) << c.in;
        if (c.out) {
            EXPECT_EQ(out, c.out) << c.in;
        }
    }
}

TEST(CruxBucketText, BucketsReadAsTopFigures) {
    EXPECT_EQ(CruxBucketText(1000), "top 1k");
    EXPECT_EQ(CruxBucketText(5000), "top 5k");
    EXPECT_EQ(CruxBucketText(10000), "top 10k");
    EXPECT_EQ(CruxBucketText(500000), "top 500k");
    EXPECT_EQ(CruxBucketText(1000000), "top 1M");
    EXPECT_EQ(CruxBucketText(50000000), "top 50M");
    EXPECT_EQ(CruxBucketText(0), "");
}

TEST(TodayListReader, CommonCrawlRowsWithReversedNamesAndSkippedNonHosts) {
    const std::string file = "#harmonicc_pos\tharmonicc_val\tpr_pos\tpr_val\thost_rev\tn_hosts\n"
                             "1\t3.3E7\t2\t0.0051\tcom.facebook\t4021\n"
                             "2\t3.2E7\t1\t0.0062\tcom.google\t9001\n"
                             "3\t3.1E7\t9\t0.0010\tcom\t1\n"
                             "4\t3.0E7\t4\t0.0009\tuk.co.bbc\t77\r\n"
                             "garbage line\n"
                             "5\t2.9E7\t5\t0.0008\tcom.example\t3";
    std::vector<std::tuple<int64_t, int64_t, int64_t, std::string>> rows;
    CTodayListReader reader(CTodayListReader::EKind::CommonCrawl,
                            [&](const CWebGraphRow& r) {
                                rows.emplace_back(r.harmonicPos, r.pageRankPos, r.hosts,
                                                  std::string(r.domain));
                            },
                            {});
    for (size_t i = 0; i < file.size(); i += 5)
        reader.Feed(std::string_view(file).substr(i, 5));
    reader.Finish();
    using R = std::tuple<int64_t, int64_t, int64_t, std::string>;
    EXPECT_EQ(rows, (std::vector<R>{R{1, 2, 4021, "facebook.com"}, R{2, 1, 9001, "google.com"},
                                    R{4, 4, 77, "bbc.co.uk"}, R{5, 5, 3, "example.com"}}));
    EXPECT_TRUE(reader.HeaderOk());
    EXPECT_EQ(reader.Skipped(), 1) << "\"com\" is no host name";
    EXPECT_EQ(reader.BadLines(), 1);
    EXPECT_EQ(reader.Verdict(4), "");
    EXPECT_EQ(reader.Verdict(5), "only 4 rows");
}

TEST(TodayListReader, CruxRowsAndAMissingHeader) {
    std::vector<std::pair<std::string, int64_t>> rows;
    CTodayListReader reader(CTodayListReader::EKind::Crux, {}, [&](const CCruxRow& r) {
        rows.emplace_back(std::string(r.host), r.bucket);
    });
    reader.Feed("origin,rank\nhttps://www.google.com,1000\nhttps://x.example.org,5000\n"
                "https://[::1],1000\nhttps://a.b,nope\n");
    reader.Finish();
    EXPECT_EQ(rows, (std::vector<std::pair<std::string, int64_t>>{{"www.google.com", 1000},
                                                                  {"x.example.org", 5000}}));
    EXPECT_EQ(reader.Skipped(), 1);
    EXPECT_EQ(reader.BadLines(), 1);

    CTodayListReader headless(CTodayListReader::EKind::Crux, {}, [](const CCruxRow&) {});
    headless.Feed("https://www.google.com,1000\n");
    headless.Finish();
    EXPECT_NE(headless.Verdict(1), "");
}

TEST(TodayListReader, ABadLineIsQuotedSafely) {
    CTodayListReader reader(CTodayListReader::EKind::Crux, {}, [](const CCruxRow&) {});
    std::string file = "origin,rank\n";
    for (int i = 0; i < 11; ++i) // past the few bad lines a list may have
        file += "\x1b]0;owned\x07,x\n";
    for (int i = 0; i < 3; ++i)
        file += "https://s" + std::to_string(i) + ".example.com,1000\n";
    reader.Feed(file);
    reader.Finish();
    const std::string verdict = reader.Verdict(1);
    EXPECT_NE(verdict.find("line 2"), std::string::npos) << verdict;
    EXPECT_EQ(verdict.find('\x1b'), std::string::npos) << verdict;
    EXPECT_EQ(verdict.find('\x07'), std::string::npos) << verdict;
}

} // namespace
