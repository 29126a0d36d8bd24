// The readers of both list formats, fed in pieces of every size.
#include "ranks/list_csv.h"
#include "ranks_fixtures.h"

#include <gtest/gtest.h>

namespace {

struct Row {
    int64_t rank;
    std::string domain;
    int64_t subnets, ips;
    bool operator==(const Row&) const = default;
};

struct Read {
    std::vector<Row> rows;
    int64_t bad = 0;
    int64_t firstBad = 0;
    bool header = false;
};

Read ReadList(EList list, const std::string& bytes, size_t piece = 1 << 20) {
    Read r;
    CListReader reader(list, [&](const CListRow& row) {
        r.rows.push_back({row.rank, std::string(row.domain), row.refSubnets, row.refIps});
    });
    for (size_t i = 0; i < bytes.size(); i += piece)
        reader.Feed(std::string_view(bytes).substr(i, piece));
    reader.Finish();
    r.bad = reader.BadLines();
    r.firstBad = reader.FirstBadLine();
    r.header = reader.HeaderOk();
    EXPECT_EQ(reader.Rows(), static_cast<int64_t>(r.rows.size()));
    return r;
}

TEST(ListCsv, TrancoLinesWithCrLfInAnyPieces) {
    const std::string csv =
        "1,google.com\r\n2,Facebook.COM\r\n3,xn--bcher-kva.example\r\n4,a.b\r\n";
    const std::vector<Row> want = {{1, "google.com", 0, 0},
                                   {2, "facebook.com", 0, 0},
                                   {3, "xn--bcher-kva.example", 0, 0},
                                   {4, "a.b", 0, 0}};
    for (size_t piece : {size_t(1), size_t(2), size_t(3), size_t(7), size_t(1000)}) {
        const Read r = ReadList(EList::Tranco, csv, piece);
        EXPECT_EQ(r.rows, want) << "piece " << piece;
        EXPECT_EQ(r.bad, 0);
    }
    // LF ends, no end on the last line, blank lines, a header some copies carry.
    const Read r = ReadList(EList::Tranco, "rank,domain\n1,a.com\n\n2,b.com");
    EXPECT_EQ(r.rows, (std::vector<Row>{{1, "a.com", 0, 0}, {2, "b.com", 0, 0}}));
    EXPECT_EQ(r.bad, 0);
}

TEST(ListCsv, TrancoGarbageIsCountedNotRead) {
    const char* bad[] = {
        "0,zero.com", "x,a.com",    "1",        ",a.com",        "1,",
        "1,a b.com",  "1,a\"b.com", "-1,a.com", "1,a.com,extra", "12345678901234567890,a.com",
        "\x01\x02"};
    for (const char* line : bad) {
        const Read r = ReadList(EList::Tranco, std::string("1,ok.com\r\n") + line + "\r\n");
        EXPECT_EQ(r.rows.size(), 1u) << line;
        EXPECT_EQ(r.bad, 1) << line;
        EXPECT_EQ(r.firstBad, 2) << line;
    }
    // A line longer than any row, cut across pieces, is one bad line.
    const std::string longLine = "1," + std::string(10000, 'a') + ".com\r\n";
    for (size_t piece : {size_t(100), size_t(1 << 20)}) {
        const Read r = ReadList(EList::Tranco, "1,a.com\n" + longLine + "3,c.com\n", piece);
        EXPECT_EQ(r.rows.size(), 2u);
        EXPECT_EQ(r.bad, 1);
    }
}

TEST(ListCsv, MajesticByItsHeader) {
    const std::string csv = MajesticCsv(3, {{2, "Blog.Example.CO.UK"}});
    const Read r = ReadList(EList::Majestic, csv, 5);
    ASSERT_TRUE(r.header);
    EXPECT_EQ(r.bad, 0);
    EXPECT_EQ(r.rows, (std::vector<Row>{{1, "site1.example", 999999, 1999999},
                                        {2, "blog.example.co.uk", 999998, 1999998},
                                        {3, "site3.example", 999997, 1999997}}));
    // Columns found by name, in any order, quoted where a writer quotes.
    const Read moved =
        ReadList(EList::Majestic, "\xEF\xBB\xBFRefIPs,Domain,RefSubNets,GlobalRank\r\n"
                                  "7,\"a.com\",5,1\r\n\"9\",b.com,8,2\r\n");
    EXPECT_EQ(moved.rows, (std::vector<Row>{{1, "a.com", 5, 7}, {2, "b.com", 8, 9}}));
    EXPECT_EQ(moved.bad, 0);
}

TEST(ListCsv, MajesticWithoutHeaderOrWithBrokenRows) {
    const Read none = ReadList(EList::Majestic, "1,1,a.com,com,5,7\n2,2,b.com,com,5,7\n");
    EXPECT_FALSE(none.header);
    EXPECT_TRUE(none.rows.empty());
    EXPECT_EQ(none.bad, 2);

    const Read broken =
        ReadList(EList::Majestic, MajesticHeader() + "1,1,a.com,com,5,7,a.com,com,1,1,5,7\n"
                                                     "2,2,b.com,com\n"                 // short
                                                     "3,3,\"c.com,com,5,7\n"           // quote
                                                     "4,4,d.com,com,x,7,d,c,1,1,5,7\n" // number
                                                     "5,5,e.com,com,5,7,e,c,1,1,5,7\n");
    EXPECT_EQ(broken.rows.size(), 2u);
    EXPECT_EQ(broken.bad, 3);
    EXPECT_EQ(broken.firstBad, 3);
}

TEST(ListCsv, VerdictOnTheWholeList) {
    const auto verdict = [](EList list, const std::string& bytes) {
        CListReader reader(list, [](const CListRow&) {});
        reader.Feed(bytes);
        reader.Finish();
        return reader.Verdict(1000);
    };
    EXPECT_EQ(verdict(EList::Tranco, TrancoCsv(1000)), "");
    EXPECT_NE(verdict(EList::Tranco, TrancoCsv(999)).find("only 999 rows"), std::string::npos);
    EXPECT_EQ(verdict(EList::Majestic, MajesticCsv(1000)), "");
    EXPECT_NE(verdict(EList::Majestic, TrancoCsv(2000)).find("header"), std::string::npos);
    // A few bad lines are tolerated; more are a damaged list.
    std::string some = TrancoCsv(5000);
    for (int i = 0; i < 10; ++i)
        some += "garbage\r\n";
    EXPECT_EQ(verdict(EList::Tranco, some), "");
    some += "garbage again\r\n";
    const std::string v = verdict(EList::Tranco, some);
    EXPECT_NE(v.find("11 lines do not parse (line 5001: \"garbage\")"), std::string::npos) << v;
    EXPECT_EQ(BadLineTolerance(1000000), 1000);
}

TEST(ListCsv, VerdictQuotesTheBadLineSafely) {
    CListReader reader(EList::Tranco, [](const CListRow&) {});
    reader.Feed(TrancoCsv(1000));
    for (int i = 0; i < 11; ++i)
        reader.Feed("\x1b]0;title\x07\xE2\x80\xAE"
                    "gnp.exe\xFF\r\n");
    reader.Finish();
    // The line as received stays for whoever needs it; the message shows it defused.
    EXPECT_EQ(reader.FirstBadText(), "\x1b]0;title\x07\xE2\x80\xAEgnp.exe\xFF");
    EXPECT_EQ(reader.Verdict(1000), "11 lines do not parse (line 1001: \"\xEF\xBF\xBD]0;title"
                                    "\xEF\xBF\xBD\xEF\xBF\xBDgnp.exe\xEF\xBF\xBD\")");
}

} // namespace
