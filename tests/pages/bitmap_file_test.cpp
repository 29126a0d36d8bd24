#include "pages/bitmap_file.h"
#include "pages_test_data.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

using namespace pagesdata;

namespace {

constexpr uint32_t kBlue = 0xFF0000FF, kGreen = 0xFF00FF00, kRed = 0xFFFF0000, kWhite = 0xFFFFFFFF,
                   kBlack = 0xFF000000;

bool Read(const std::string& file, CBitmapData& out, std::vector<uint32_t>* palette = nullptr) {
    return ReadBitmap(Bytes(file), file.size(), out, palette);
}

TEST(BitmapFile, ReadsTheCommittedFixture) {
    CBitmapData bmp;
    std::vector<uint32_t> palette;
    ASSERT_TRUE(LoadBitmapFile(LEXORIA_TEST_DATA "/pages/logo.bmp", bmp, &palette));
    EXPECT_EQ(bmp.width, 3);
    EXPECT_EQ(bmp.height, 2);
    EXPECT_EQ(bmp.pixels, (std::vector<uint32_t>{kBlue, kGreen, kRed, kWhite, kRed, kGreen}));
    EXPECT_EQ(palette, (std::vector<uint32_t>{0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF}));
}

// One picture, 2 x 2 (top row: red, green; bottom row: blue, white), in each pixel format.
struct Format {
    const char* name;
    std::string dib;
};

std::vector<Format> Formats() {
    std::vector<Format> f;
    {
        std::string d = InfoHeader(2, 2, 24, 0, 0);
        d += std::string("\xFF\x00\x00\xFF\xFF\xFF", 6) + std::string(2, '\0'); // bottom row
        d += std::string("\x00\x00\xFF\x00\xFF\x00", 6) + std::string(2, '\0');
        f.push_back({"24 bits", d});
    }
    {
        std::string d = InfoHeader(2, -2, 32, 0, 0); // top row first
        Put32(d, 0x00FF0000);
        Put32(d, 0x0000FF00);
        Put32(d, 0x000000FF);
        Put32(d, 0x00FFFFFF);
        f.push_back({"32 bits top-down", d});
    }
    {
        std::string d = InfoHeader(2, 2, 16, 0, 0); // 5-5-5
        Put16(d, 0x001F);
        Put16(d, 0x7FFF);
        Put16(d, 0x7C00);
        Put16(d, 0x03E0);
        f.push_back({"16 bits", d});
    }
    {
        std::string d = InfoHeader(2, 2, 16, 3, 0); // 5-6-5 bit fields after the header
        Put32(d, 0xF800);
        Put32(d, 0x07E0);
        Put32(d, 0x001F);
        Put16(d, 0x001F);
        Put16(d, 0xFFFF);
        Put16(d, 0xF800);
        Put16(d, 0x07E0);
        f.push_back({"16 bits fields", d});
    }
    {
        std::string d = InfoHeader(2, 2, 4, 0, 4);
        for (uint32_t c : {0xFF0000u, 0x00FF00u, 0x0000FFu, 0xFFFFFFu})
            Put32(d, c);
        d += std::string("\x23\0\0\0", 4); // blue, white
        d += std::string("\x01\0\0\0", 4); // red, green
        f.push_back({"4 bits", d});
    }
    {
        std::string d = InfoHeader(2, 2, 8, 1, 4); // run-length encoded
        for (uint32_t c : {0xFF0000u, 0x00FF00u, 0x0000FFu, 0xFFFFFFu})
            Put32(d, c);
        d += std::string("\x01\x02\x01\x03\x00\x00", 6);         // runs: blue, white; end of line
        d += std::string("\x00\x03\x00\x01\x07\x00\x00\x01", 8); // literal: red, green, (cut)
        f.push_back({"8 bits encoded", d});
    }
    return f;
}

TEST(BitmapFile, DecodesEveryPixelFormat) {
    for (const Format& f : Formats()) {
        SCOPED_TRACE(f.name);
        CBitmapData bmp;
        ASSERT_TRUE(Read(BitmapFile(f.dib), bmp));
        EXPECT_EQ(bmp.width, 2);
        EXPECT_EQ(bmp.height, 2);
        EXPECT_EQ(bmp.pixels, (std::vector<uint32_t>{kRed, kGreen, kBlue, kWhite}));
    }
}

TEST(BitmapFile, OneBitAndColourCountFromDepth) {
    std::string d = InfoHeader(9, 1, 1, 0, 0); // no count: 2 colours
    Put32(d, 0x000000);
    Put32(d, 0xFFFFFF);
    d += std::string("\xA5\x80\0\0", 4);
    CBitmapData bmp;
    std::vector<uint32_t> palette;
    ASSERT_TRUE(Read(BitmapFile(d), bmp, &palette));
    EXPECT_EQ(palette.size(), 2u);
    EXPECT_EQ(bmp.pixels, (std::vector<uint32_t>{kWhite, kBlack, kWhite, kBlack, kBlack, kWhite,
                                                 kBlack, kWhite, kWhite}));
}

TEST(BitmapFile, IndexOutsideTheTableIsBlack) {
    std::string d = InfoHeader(1, 1, 8, 0, 1);
    Put32(d, 0xFFFFFF);
    d += std::string("\x07\0\0\0", 4);
    CBitmapData bmp;
    ASSERT_TRUE(Read(BitmapFile(d), bmp));
    EXPECT_EQ(bmp.pixels, std::vector<uint32_t>{kBlack});
}

TEST(BitmapFile, RefusesDamagedFiles) {
    const std::string good = BitmapFile(Formats()[0].dib);
    std::string notBm = good;
    notBm[0] = 'X';
    std::string badDepth = good;
    badDepth[14 + 14] = 7;
    std::string zeroWidth = BitmapFile(InfoHeader(0, 2, 24, 0, 0) + std::string(16, '\0'));
    std::string huge = BitmapFile(InfoHeader(100000, 100000, 24, 0, 0));
    std::string rle4 = BitmapFile(InfoHeader(2, 2, 4, 2, 0) + std::string(80, '\0'));
    std::string shortTable = BitmapFile(InfoHeader(2, 2, 8, 0, 0) + std::string(100, '\0'));
    const struct {
        const char* name;
        std::string file;
    } cases[] = {
        {"empty", ""},
        {"file header only", good.substr(0, 14)},
        {"not BM", notBm},
        {"short information header", good.substr(0, 30)},
        {"pixels cut short", good.substr(0, good.size() - 1)},
        {"unknown depth", badDepth},
        {"zero width", zeroWidth},
        {"too large", huge},
        {"4-bit encoding", rle4},
        {"colour table cut short", shortTable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CBitmapData bmp;
        bmp.width = 77;
        EXPECT_FALSE(Read(c.file, bmp));
        EXPECT_EQ(bmp.width, 77) << "a failed read must leave the bitmap alone";
    }
}

TEST(BitmapFile, MissingFileFails) {
    CTempProgramFolder folder;
    CBitmapData bmp;
    EXPECT_FALSE(LoadBitmapFile(folder.PathOf("none.bmp"), bmp));
    folder.WriteFile("short.bmp", "BM");
    EXPECT_FALSE(LoadBitmapFile(folder.PathOf("short.bmp"), bmp));
    folder.WriteFile("good.bmp", BitmapFile(Formats()[0].dib));
    EXPECT_TRUE(LoadBitmapFile(folder.PathOf("good.bmp"), bmp));
}

} // namespace
