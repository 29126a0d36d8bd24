/*
 * Feeds the bitmap reader files built byte by byte and compares the result with pixels worked out
 * by hand. The helpers turn the decoded image into a plain list of 0xAARRGGBB values, top row
 * first, so one expected picture can serve several storage formats. The format table covers the
 * depths, the encodings, both row orders and the old header; later tests take colour tables,
 * damaged files and paths that are not regular files. Most inputs start as an information header
 * with its data, which BitmapFile then wraps into a file.
 */
#include "pages/bitmap_file.h"
#include "pages_test_data.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <fcntl.h>
#include <future>
#include <unistd.h>

using namespace pagesdata;

namespace {

constexpr uint32_t kBlue = 0xFF0000FF, kGreen = 0xFF00FF00, kRed = 0xFFFF0000, kWhite = 0xFFFFFFFF,
                   kBlack = 0xFF000000;

struct CBitmapData {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels; // top row first
};

// QImage::pixel looks indexed pixels up in the image's colour table, so the list holds colours
// whatever format the image has.
CBitmapData Pixels(const QImage& image) {
    CBitmapData out{image.width(), image.height(), {}};
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            out.pixels.push_back(image.pixel(x, y));
    return out;
}

// The output is assigned only after a successful read, so on failure the caller's value stays as
// it was. Passing no palette pointer means the colours are not wanted.
bool Read(const std::string& file, CBitmapData& out, std::vector<uint32_t>* palette = nullptr) {
    QImage image;
    if (!ReadBitmap(Bytes(file), file.size(), image, palette))
        return false;
    out = Pixels(image);
    return true;
}

bool Load(const std::string& path, CBitmapData& out, std::vector<uint32_t>* palette = nullptr) {
    QImage image;
    if (!LoadBitmapFile(path, image, palette))
        return false;
    out = Pixels(image);
    return true;
}

TEST(BitmapFile, ReadsTheCommittedFixture) {
    CBitmapData bmp;
    std::vector<uint32_t> palette;
    ASSERT_TRUE(Load(LEXORIA_TEST_DATA "/pages/logo.bmp", bmp, &palette));
    EXPECT_EQ(bmp.width, 3);
    EXPECT_EQ(bmp.height, 2);
    EXPECT_EQ(bmp.pixels, (std::vector<uint32_t>{kBlue, kGreen, kRed, kWhite, kRed, kGreen}));
    // Palette entries are 0x00RRGGBB, without the alpha that the pixels carry.
    EXPECT_EQ(palette, (std::vector<uint32_t>{0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF}));
}

// One picture, 2 x 2 (top row: red, green; bottom row: blue, white), in each pixel format.
struct Format {
    const char* name;
    // Begins at the information header; the 14-byte file header is not part of it.
    std::string dib;
    // 5- and 6-bit channels widen as the display does it, by a shift.
    std::vector<uint32_t> pixels = {kRed, kGreen, kBlue, kWhite};
};

// Unless the height is negative, rows are stored from the bottom, so the blue and white row is
// written first. Unencoded rows are padded to a multiple of four bytes.
std::vector<Format> Formats() {
    std::vector<Format> f;
    {
        std::string d = InfoHeader(2, 2, 24, 0, 0);
        // Bytes run blue, green, red, so FF 00 00 is blue. Two pixels take six bytes, and two more
        // pad the row.
        d += std::string("\xFF\x00\x00\xFF\xFF\xFF", 6) + std::string(2, '\0'); // bottom row
        d += std::string("\x00\x00\xFF\x00\xFF\x00", 6) + std::string(2, '\0');
        f.push_back({"24 bits", d});
    }
    {
        // The negative height puts the red and green row first. The top byte of these pixels is 0,
        // yet the expected colours are opaque.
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
        // Each channel has five bits, and full strength is 31 << 3 = 0xF8, not 0xFF.
        f.push_back({"16 bits", d, {0xFFF80000, 0xFF00F800, 0xFF0000F8, 0xFFF8F8F8}});
    }
    {
        std::string d = InfoHeader(2, 2, 16, 3, 0); // 5-6-5 bit fields after the header
        // The three masks for red, green and blue come before the pixels. Green has six bits here,
        // so its full strength is 63 << 2 = 0xFC.
        Put32(d, 0xF800);
        Put32(d, 0x07E0);
        Put32(d, 0x001F);
        Put16(d, 0x001F);
        Put16(d, 0xFFFF);
        Put16(d, 0xF800);
        Put16(d, 0x07E0);
        f.push_back({"16 bits fields", d, {0xFFF80000, 0xFF00FC00, 0xFF0000F8, 0xFFF8FCF8}});
    }
    {
        std::string d = InfoHeader(2, 2, 4, 0, 4);
        for (uint32_t c : {0xFF0000u, 0x00FF00u, 0x0000FFu, 0xFFFFFFu})
            Put32(d, c);
        // Two pixels share a byte, the left one in the high half: 0x23 is colour 2, then colour 3.
        d += std::string("\x23\0\0\0", 4); // blue, white
        d += std::string("\x01\0\0\0", 4); // red, green
        f.push_back({"4 bits", d});
    }
    {
        std::string d = InfoHeader(2, 2, 8, 1, 4); // run-length encoded
        for (uint32_t c : {0xFF0000u, 0x00FF00u, 0x0000FFu, 0xFFFFFFu})
            Put32(d, c);
        // A pair is a count and a colour, so 01 02 is one blue pixel; 00 00 ends the line.
        d += std::string("\x01\x02\x01\x03\x00\x00", 6);         // runs: blue, white; end of line
        // 00 03 announces three literal indices, 00 01 07, and a zero pads them to an even length
        // before the end mark 00 01. The third lies past the two-pixel row and must be dropped.
        d += std::string("\x00\x03\x00\x01\x07\x00\x00\x01", 8); // literal: red, green, (cut)
        f.push_back({"8 bits encoded", d});
    }
    {
        std::string d = InfoHeader(2, 2, 4, 2, 4); // 4-bit run-length encoding
        for (uint32_t c : {0xFF0000u, 0x00FF00u, 0x0000FFu, 0xFFFFFFu})
            Put32(d, c);
        // In this encoding a run alternates between the two halves of its byte, so 02 23 gives
        // colour 2 and then colour 3.
        d += std::string("\x02\x23\x00\x00", 4);         // run: blue, white; end of line
        // Three literal half-byte indices, 0, 1 and 7, fill two bytes, an even length already, so
        // no padding byte follows.
        d += std::string("\x00\x03\x01\x70\x00\x01", 6); // literal: red, green, (cut)
        f.push_back({"4 bits encoded", d});
    }
    {
        // The old 12-byte core header.
        std::string d;
        Put32(d, 12);
        // The core header has 16-bit fields: width, height, planes, then bits per pixel.
        Put16(d, 2);
        Put16(d, 2);
        Put16(d, 1);
        Put16(d, 24);
        d += std::string("\xFF\x00\x00\xFF\xFF\xFF", 6) + std::string(2, '\0'); // bottom row
        d += std::string("\x00\x00\xFF\x00\xFF\x00", 6) + std::string(2, '\0');
        f.push_back({"core header", d});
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
        EXPECT_EQ(bmp.pixels, f.pixels);
    }
}

TEST(BitmapFile, CoreHeaderColoursHaveThreeBytes) {
    std::string d;
    Put32(d, 12);
    Put16(d, 3);
    Put16(d, 1);
    Put16(d, 1);
    Put16(d, 8);
    for (int i = 0; i < 256; ++i)
        d += std::string{char(i), char(i + 1), char(i + 2)}; // blue, green, red
    // Entry i is blue i, green i + 1, red i + 2, with the bytes wrapping at 256. Entry 0x10 is
    // therefore 0x121110, and entry 0xFF is 0x0100FF. The row is three indices and one padding
    // byte.
    d += std::string("\x00\x10\xFF\0", 4);
    CBitmapData bmp;
    std::vector<uint32_t> palette;
    ASSERT_TRUE(Read(BitmapFile(d), bmp, &palette));
    ASSERT_EQ(palette.size(), 256u);
    EXPECT_EQ(palette[0x10], 0x121110u);
    EXPECT_EQ(bmp.pixels, (std::vector<uint32_t>{0xFF020100, 0xFF121110, 0xFF0100FF}));
}

TEST(BitmapFile, EncodedWorkIsBoundedByThePicture) {
    std::string d = InfoHeader(1, 1, 8, 1, 2);
    Put32(d, 0x000000);
    Put32(d, 0xFFFFFF);
    const std::string file = BitmapFile(d + OverlongRle('\x01'));
    CBitmapData bmp;
    ASSERT_TRUE(Read(file, bmp));
    // However the work is limited, the single pixel must still come out in colour 1, white.
    EXPECT_EQ(bmp.pixels, std::vector<uint32_t>{kWhite});
}

TEST(BitmapFile, OneBitAndColourCountFromDepth) {
    std::string d = InfoHeader(9, 1, 1, 0, 0); // no count: 2 colours
    Put32(d, 0x000000);
    Put32(d, 0xFFFFFF);
    // The highest bit is the leftmost pixel: A5 is 10100101, and the ninth pixel is the top bit of
    // 80. Two zero bytes pad the row to four.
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
    // The table has one entry, white, so index 7 has no colour; it must read as opaque black and
    // not make the file fail.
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
    // 14 bytes of file header, then offset 14 of the information header, where the bit depth
    // stands.
    badDepth[14 + 14] = 7;
    std::string zeroWidth = BitmapFile(InfoHeader(0, 2, 24, 0, 0) + std::string(16, '\0'));
    // The pixels would take 30 000 000 000 bytes, and the file holds only headers.
    std::string huge = BitmapFile(InfoHeader(100000, 100000, 24, 0, 0));
    // A colour count of 0 means 16 colours at 4 bits, or 64 bytes of table, so 80 bytes leave 16
    // for the pixels and the row order is what gets the file refused.
    std::string rle4TopDown = BitmapFile(InfoHeader(2, -2, 4, 2, 0) + std::string(80, '\0'));
    // At 8 bits a count of 0 means 256 colours, which need 1024 bytes, and only 100 follow.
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
        {"encoding stored top row first", rle4TopDown},
        {"8-bit encoding of 4-bit pixels",
         BitmapFile(InfoHeader(2, 2, 4, 1, 0) + std::string(80, '\0'))},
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
    EXPECT_FALSE(Load(folder.PathOf("none.bmp"), bmp));
    folder.WriteFile("short.bmp", "BM");
    EXPECT_FALSE(Load(folder.PathOf("short.bmp"), bmp));
    folder.WriteFile("good.bmp", BitmapFile(Formats()[0].dib));
    // The control case: a sound file in the same folder loads, so the refusals around it are not
    // due to the path.
    EXPECT_TRUE(Load(folder.PathOf("good.bmp"), bmp));
    ASSERT_EQ(::mkdir(folder.PathOf("dir.bmp").c_str(), 0700), 0);
    EXPECT_FALSE(Load(folder.PathOf("dir.bmp"), bmp));
}

TEST(BitmapFile, FifoIsRefusedWithoutWaiting) {
    CTempProgramFolder folder;
    const std::string path = folder.PathOf("pipe.bmp");
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    // A blocking open would hold up this thread for good, so the load runs on another one and is
    // polled for at most five seconds.
    auto load = std::async(std::launch::async, [&] {
        QImage image;
        return LoadBitmapFile(path, image);
    });
    const bool done = WaitUntil(
        [&] { return load.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
        std::chrono::milliseconds(5000));
    if (!done) {
        // Let the blocked reader go, so the test fails instead of hanging.
        const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
    }
    EXPECT_TRUE(done) << "opening a FIFO waited for a writer";
    // get() waits for the loading thread, so it must stay below the block that frees a stuck
    // reader.
    EXPECT_FALSE(load.get());
}

} // namespace
