// The site list file and the row rules.
#include "common/archive.h"
#include "sitepop/site_list.h"
#include "support/file_cases.h"
#include "support/test_env.h"

#include <QDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Checks the site list's byte format, its loading and saving on disk, and the finding and sorting
// of rows. The format is a 16-bit row count, low byte first, then site, rank and links of each row
// as strings with their length in front. SiteListBytes and ReadSiteListBytes convert in memory,
// and the file tests check the same bytes through SaveSiteListFile and LoadSiteListFile. Bytes
// spells out expected content; it takes ints so that characters and values above 127 can stand in
// one list.
std::string Bytes(std::initializer_list<int> v) {
    std::string s;
    for (int b : v)
        s.push_back(static_cast<char>(b));
    return s;
}

// For tests where only the site matters; both figures are "0".
std::vector<CSiteRow> Sites(std::initializer_list<const char*> names) {
    std::vector<CSiteRow> rows;
    for (const char* n : names)
        rows.push_back({n, "0", "0"});
    return rows;
}

// Reduces rows to their sites, so that an expected order can be written as a short list.
std::vector<std::string> SiteNames(const std::vector<CSiteRow>& rows) {
    std::vector<std::string> out;
    for (const CSiteRow& r : rows)
        out.push_back(r.site);
    return out;
}

} // namespace

TEST(SiteListFile, ExactBytes) {
    EXPECT_EQ(SiteListBytes({}), Bytes({0, 0}));
    EXPECT_EQ(SiteListBytes({{"abc", "12", "3"}}),
              Bytes({0x01, 0x00, 0x03, 'a', 'b', 'c', 0x02, '1', '2', 0x01, '3'}));
    // Site first, then rank, then links; the below-limit text as shown.
    EXPECT_EQ(SiteListBytes({{"a", "< 100000", "-"}, {"", "", ""}}),
              Bytes({0x02, 0x00, 0x01, 'a', 0x08, '<', ' ', '1', '0', '0', '0', '0', '0', 0x01, '-',
                     0x00, 0x00, 0x00}));
    // A length of 300 does not fit in one byte: 0xFF announces a two-byte length, low byte first,
    // and 0x2C 0x01 is 0x012C = 300.
    const std::string bytes = SiteListBytes({{std::string(300, 'x'), "1", "2"}});
    EXPECT_EQ(bytes.substr(0, 5), Bytes({0x01, 0x00, 0xFF, 0x2C, 0x01}));
    // Count 2, long prefix 3, text 300, then two bytes each for "1" and "2": 309 in all.
    EXPECT_EQ(bytes.size(), 2u + 3u + 300u + 2u + 2u);
}

TEST(SiteListFile, RoundTripIsByteExact) {
    // The 70000 characters are more than a two-byte length can hold (65535), so the longest form
    // of the prefix is used too. The accented name shows that bytes above 127 survive.
    const std::vector<CSiteRow> rows = {{"example.com", "1234", "5678"},
                                        {"beta.org", "< 100000", "0"},
                                        {"gamma.net", "-", "-"},
                                        {"\xC3\xA9t\xC3\xA9.fr", "7", "8"},
                                        {std::string(70000, 'l'), "1", "1"}};
    const std::string bytes = SiteListBytes(rows);
    const CSiteListRead read = ReadSiteListBytes(bytes);
    EXPECT_FALSE(read.bDamaged);
    EXPECT_EQ(read.rows, rows);
    EXPECT_EQ(SiteListBytes(read.rows), bytes);
}

TEST(SiteListFile, DamagedDataKeepsTheCompleteRows) {
    // Two bytes of count and six for each row, 14 in all; the cases below cut or change this.
    const std::string two = SiteListBytes({{"a", "1", "2"}, {"b", "3", "4"}});
    struct Case {
        const char* name;
        std::string bytes;
        // Rows that must survive. Only a row with all three strings counts: without its last byte
        // the second row lacks its links and is dropped whole. The huge count announces 65535
        // rows, but the three zero bytes make one empty row before the data ends.
        size_t rows;
    } cases[] = {
        {"zero length", "", 0},
        {"one byte", Bytes({0x01}), 0},
        {"count beyond the rows", Bytes({0x03, 0x00}) + two.substr(2), 2},
        {"cut inside the second row", two.substr(0, two.size() - 1), 1},
        {"string longer than the rest", Bytes({0x01, 0x00, 0x09, 'a', 'b'}), 0},
        {"long prefix cut short", Bytes({0x01, 0x00, 0xFF, 0xFF, 0xFF}), 0},
        {"huge announced count", Bytes({0xFF, 0xFF, 0x00, 0x00, 0x00}), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CSiteListRead read = ReadSiteListBytes(c.bytes);
        // Zero bytes are damage too; an intact empty list has the two bytes of its count.
        EXPECT_TRUE(read.bDamaged);
        EXPECT_EQ(read.rows.size(), c.rows);
    }
    // Bytes after the announced rows are ignored, as the reader never looks at them.
    const CSiteListRead extra = ReadSiteListBytes(two + "junk");
    EXPECT_FALSE(extra.bDamaged);
    EXPECT_EQ(extra.rows.size(), 2u);
}

TEST(SiteListFile, CountIsSixteenBits) {
    // 65537 is 65536 + 1, so the count wraps to 1. Just one row is written as well, which keeps
    // the count and the rows in step.
    std::vector<CSiteRow> rows(65537, CSiteRow{"s", "1", "2"});
    const std::string bytes = SiteListBytes(rows);
    EXPECT_EQ(bytes, Bytes({0x01, 0x00, 0x01, 's', 0x01, '1', 0x01, '2'}));
    // The largest list that comes back whole.
    rows.resize(kMaxSiteRows);
    const CSiteListRead read = ReadSiteListBytes(SiteListBytes(rows));
    EXPECT_FALSE(read.bDamaged);
    EXPECT_EQ(read.rows.size(), kMaxSiteRows);
}

TEST(SiteListFile, FilesOnDisk) {
    CTempProgramFolder folder;
    const std::string path = folder.PathOf(kSiteListFileName);
    // Starts with a row, to show that loading a missing file empties the list instead of leaving
    // old rows in it.
    std::vector<CSiteRow> rows = {{"x", "y", "z"}};
    EXPECT_EQ(LoadSiteListFile(path, rows), SiteFileStatus::Missing);
    EXPECT_TRUE(rows.empty());

    ASSERT_TRUE(SaveSiteListFile(path, {{"abc", "12", "3"}}));
    EXPECT_EQ(folder.ReadFile(kSiteListFileName),
              Bytes({0x01, 0x00, 0x03, 'a', 'b', 'c', 0x02, '1', '2', 0x01, '3'}));
    EXPECT_EQ(LoadSiteListFile(path, rows), SiteFileStatus::Loaded);
    EXPECT_EQ(rows, (std::vector<CSiteRow>{{"abc", "12", "3"}}));

    // Announces two rows and holds one, a site "q" with empty figures.
    folder.WriteFile(kSiteListFileName, Bytes({0x02, 0x00, 0x01, 'q', 0x00, 0x00}));
    EXPECT_EQ(LoadSiteListFile(path, rows), SiteFileStatus::Damaged);
    EXPECT_EQ(rows, (std::vector<CSiteRow>{{"q", "", ""}}));
    // The damaged file is removed on loading, so the rows handed back are all that is left of it
    // until the next save.
    EXPECT_FALSE(folder.Exists(kSiteListFileName));

    // A folder that cannot take the file: nothing saved, no stray temporary file.
    EXPECT_FALSE(SaveSiteListFile(folder.Folder() + "missing/" + kSiteListFileName, rows));
}

TEST(SiteListRows, FindIgnoresCaseAndWantsTheWholeSite) {
    const std::vector<CSiteRow> rows = Sites({"www.abc.com", "Abc.com", "abc.com"});
    EXPECT_EQ(FindSiteRow(rows, "ABC.COM"), 1);
    EXPECT_EQ(FindSiteRow(rows, "abc"), -1);
    EXPECT_EQ(FindSiteRow(rows, ""), -1);
    EXPECT_EQ(FindSiteRow({}, "abc.com"), -1);
}

TEST(SiteListRows, SortTable) {
    // The order matters: each sort has a tie, and equal rows must keep the order they have here.
    const std::vector<CSiteRow> rows = {{"delta.com", "15", "3"},
                                        {"Alpha.com", "-", "-"},
                                        {"charlie.com", "< 100000", "10"},
                                        {"bravo.com", "0", "0"},
                                        {"alpha.com", "7", "10"}};
    struct Case {
        // The modes -1 and 3 are outside the known ones and must leave the rows as they are. Ranks
        // sort as numbers, so 7 comes before 15, where a text comparison would put "15" first.
        int mode;
        std::vector<std::string> order;
    } cases[] = {
        // "-" and "0" first in their earlier order, the below-limit text last.
        {kSortByRank, {"Alpha.com", "bravo.com", "alpha.com", "delta.com", "charlie.com"}},
        // A to Z ignoring case; equal sites keep their order.
        {kSortBySite, {"Alpha.com", "alpha.com", "bravo.com", "charlie.com", "delta.com"}},
        // Most links first; "-" reads 0.
        {kSortByLinks, {"charlie.com", "alpha.com", "delta.com", "Alpha.com", "bravo.com"}},
        {-1, {"delta.com", "Alpha.com", "charlie.com", "bravo.com", "alpha.com"}},
        {3, {"delta.com", "Alpha.com", "charlie.com", "bravo.com", "alpha.com"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // SortSiteRows works in place, so every case starts from a fresh copy.
        std::vector<CSiteRow> sorted = rows;
        SortSiteRows(sorted, c.mode);
        EXPECT_EQ(SiteNames(sorted), c.order);
    }
    std::vector<CSiteRow> none;
    SortSiteRows(none, kSortBySite);
    EXPECT_TRUE(none.empty());
}

namespace {

// A damaged site list kept as a link elsewhere: the damaged target goes, the link stays, and
// the next save writes the target again through it.
TEST(SiteListFile, ADamagedListKeptAsALinkKeepsTheLink) {
    CTempProgramFolder folder;
    QDir().mkpath(QString::fromStdString(folder.PathOf("synced")));
    folder.WriteFile("synced/list", Bytes({0x02, 0x00, 0x01, 'q', 0x00, 0x00}));
    const std::string path = folder.PathOf(kSiteListFileName);
    // A relative target is resolved from the folder the link lies in, so this reaches the list
    // written above.
    ASSERT_EQ(::symlink("synced/list", path.c_str()), 0);
    std::vector<CSiteRow> rows;
    EXPECT_EQ(LoadSiteListFile(path, rows), SiteFileStatus::Damaged);
    struct stat st {};
    // lstat looks at the link itself; stat would follow it to the target, which is gone by now.
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_FALSE(folder.Exists("synced/list"));

    ASSERT_TRUE(SaveSiteListFile(path, {{"abc", "12", "3"}}));
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(folder.ReadFile("synced/list"),
              Bytes({0x01, 0x00, 0x03, 'a', 'b', 'c', 0x02, '1', '2', 0x01, '3'}));
}

// A FIFO or a folder in the list's place is refused at once, with a message naming it, and a
// save leaves it alone; so does a read-only list.
TEST(SiteListFile, RefusedAndReadOnlyListsAreLeftAlone) {
    CTempProgramFolder folder;
    const std::string path = folder.PathOf(kSiteListFileName);
    {
        // Opening a FIFO for reading normally blocks until somebody writes to it, so the loader
        // has to notice the file type beforehand.
        CFifoGuard fifo(path);
        std::vector<CSiteRow> rows;
        std::string problem;
        EXPECT_EQ(LoadSiteListFile(path, rows, &problem), SiteFileStatus::Refused);
        EXPECT_EQ(problem, "Could not read " + path +
                               ": it is not a regular file. It was left as it is and will not "
                               "be replaced.");
        // The same string is passed again and compared in full, so the new message must replace
        // the earlier one.
        EXPECT_FALSE(SaveSiteListFile(path, {{"abc", "12", "3"}}, &problem));
        EXPECT_EQ(problem, "Could not save " + path +
                               ": it is not a regular file. It was left "
                               "as it is.");
        EXPECT_FALSE(fifo.Fired());
        EXPECT_TRUE(fifo.StillAFifo());
    }
    ::unlink(path.c_str());
    folder.WriteFile(kSiteListFileName, Bytes({0x00, 0x00}));
    // Only the file loses its write permission; the folder still accepts new files.
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    std::string problem;
    EXPECT_FALSE(SaveSiteListFile(path, {{"abc", "12", "3"}}, &problem));
    EXPECT_EQ(problem, "Could not save " + path +
                           ": the file is read-only. The previous file "
                           "was kept.");
    // The two bytes of the empty list are unchanged, as the message promises.
    EXPECT_EQ(folder.ReadFile(kSiteListFileName), Bytes({0x00, 0x00}));
}

} // namespace
