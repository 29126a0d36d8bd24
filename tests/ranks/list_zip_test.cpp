// The one CSV of a downloaded zip, and the zips that are refused.
#include "ranks/list_zip.h"
#include "ranks_fixtures.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Reads the whole entry; the error text when a read fails.
std::string ReadEntry(CZipCsvReader& zip, bool& ok) {
    std::string out;
    char buf[4096];
    while (true) {
        const int64_t got = zip.Read(buf, sizeof buf);
        if (got < 0) {
            ok = false;
            return zip.Error();
        }
        if (got == 0)
            break;
        out.append(buf, static_cast<size_t>(got));
    }
    ok = true;
    return out;
}

class ListZip : public ::testing::Test {
protected:
    std::string Write(const std::string& bytes) {
        const std::string path = m_folder.PathOf("list.zip");
        WriteAll(path, bytes);
        return path;
    }
    CTempProgramFolder m_folder;
};

TEST_F(ListZip, ReadsTheOneCsv) {
    const std::string csv = TrancoCsv(3000);
    CZipCsvReader zip;
    ASSERT_TRUE(zip.Open(Write(ZipOf({{"top-1m.csv", csv}})))) << zip.Error();
    EXPECT_EQ(zip.EntryName(), "top-1m.csv");
    EXPECT_EQ(zip.EntrySize(), csv.size());
    bool ok = false;
    EXPECT_EQ(ReadEntry(zip, ok), csv);
    EXPECT_TRUE(ok);
    // Other files beside the CSV do no harm.
    CZipCsvReader withReadme;
    ASSERT_TRUE(withReadme.Open(Write(ZipOf({{"README.txt", "hello"}, {"Top.CSV", csv}}))));
    EXPECT_EQ(ReadEntry(withReadme, ok), csv);
}

TEST_F(ListZip, RefusesWhatIsNotOneCsv) {
    struct Case {
        std::string bytes;
        const char* says;
    };
    const Case cases[] = {
        {"this is not a zip file at all", "not a usable zip file"},
        {"", "not a usable zip file"},
        {ZipOf({{"README.txt", "x"}}), "holds no CSV"},
        {ZipOf({{"a.csv", TrancoCsv(10)}, {"b.csv", TrancoCsv(10)}}), "holds 2 CSV files"},
    };
    for (const Case& c : cases) {
        CZipCsvReader zip;
        EXPECT_FALSE(zip.Open(Write(c.bytes)));
        EXPECT_NE(zip.Error().find(c.says), std::string::npos) << zip.Error();
    }
    // Cut short: the end of the file (and its directory) missing.
    const std::string whole = ZipOf({{"top-1m.csv", TrancoCsv(3000)}});
    CZipCsvReader cut;
    EXPECT_FALSE(cut.Open(Write(whole.substr(0, whole.size() / 2))));
}

TEST_F(ListZip, DamagedDataFailsTheRead) {
    std::string zip = ZipOf({{"top-1m.csv", TrancoCsv(3000)}});
    // Flip bytes in the middle of the deflated data.
    for (size_t i = 200; i < 240; ++i)
        zip[i] = static_cast<char>(zip[i] ^ 0x5A);
    CZipCsvReader reader;
    bool ok = true;
    if (reader.Open(Write(zip))) {
        ReadEntry(reader, ok);
        EXPECT_FALSE(ok);
        EXPECT_NE(reader.Error().find("damaged"), std::string::npos) << reader.Error();
    }
}

TEST_F(ListZip, AnnouncedSizeBeyondTheLimitIsRefused) {
    // A zip that announces 2 GB for its entry: refused by the real 1 GB limit before inflating.
    std::string zip = ZipOf({{"top-1m.csv", TrancoCsv(100)}});
    PatchUncompressedSize(zip, 0x80000000u);
    CZipCsvReader reader;
    EXPECT_FALSE(reader.Open(Write(zip)));
    EXPECT_NE(reader.Error().find("more than 1024 MB"), std::string::npos) << reader.Error();
}

TEST_F(ListZip, InflatingPastTheLimitStops) {
    // A small zip that inflates to 4 MB against a 1 MB limit, once honestly announced and once
    // announcing a small size.
    const std::string zeros(4 << 20, '0');
    CZipCsvReader honest(1 << 20);
    EXPECT_FALSE(honest.Open(Write(ZipOf({{"bomb.csv", zeros}}))));
    EXPECT_NE(honest.Error().find("more than 1 MB"), std::string::npos) << honest.Error();

    std::string lying = ZipOf({{"bomb.csv", zeros}});
    EXPECT_LT(lying.size(), size_t(64 * 1024));
    PatchUncompressedSize(lying, 1000);
    CZipCsvReader reader(1 << 20);
    if (reader.Open(Write(lying))) {
        bool ok = true;
        const std::string got = ReadEntry(reader, ok);
        EXPECT_FALSE(ok);
        EXPECT_LE(got.size(), size_t(1 << 20));
    }
}

TEST_F(ListZip, AnEntryLongerThanItsHeaderSaysStopsJustPastIt) {
    // 4 MB of zeros announced as 1000 bytes, under the real 1 GB limit: the read ends a piece
    // past the announced size, not at the limit.
    std::string lying = ZipOf({{"top-1m.csv", std::string(4 << 20, '0')}});
    PatchUncompressedSize(lying, 1000);
    CZipCsvReader reader;
    ASSERT_TRUE(reader.Open(Write(lying))) << reader.Error();
    EXPECT_EQ(reader.EntrySize(), 1000u);
    std::string got;
    char buf[4096];
    int64_t n = 0;
    while ((n = reader.Read(buf, sizeof buf)) > 0)
        got.append(buf, static_cast<size_t>(n));
    EXPECT_EQ(n, -1);
    EXPECT_LE(got.size(), 1000u);
    EXPECT_EQ(reader.Error(),
              "the zip file is damaged (its entry \"top-1m.csv\" holds more than the 1000 bytes "
              "it announces)");
}

TEST_F(ListZip, OnlyARegularFileIsOpened) {
    const std::string zip = ZipOf({{"top-1m.csv", TrancoCsv(10)}});
    m_folder.WriteFile("real.zip", zip);
    ASSERT_EQ(symlink(m_folder.PathOf("real.zip").c_str(), m_folder.PathOf("link.zip").c_str()), 0);
    ASSERT_EQ(mkfifo(m_folder.PathOf("fifo.zip").c_str(), 0600), 0);
    struct Case {
        const char* name;
        const char* says;
    } cases[] = {
        {"fifo.zip", "the zip file is not a regular file"},
        {"link.zip", "the zip file cannot be read (Too many levels of symbolic links)"},
        {"none.zip", "the zip file cannot be read (No such file or directory)"},
    };
    for (const Case& c : cases) {
        CZipCsvReader reader;
        EXPECT_FALSE(reader.Open(m_folder.PathOf(c.name))) << c.name;
        EXPECT_EQ(reader.Error(), c.says) << c.name;
    }
    CZipCsvReader reader;
    EXPECT_TRUE(reader.Open(m_folder.PathOf("real.zip"))) << reader.Error();
}

} // namespace
