/*
 * Feeds the clip reader AVI files, most of them built in memory, and compares the decoded frames
 * pixel by pixel. Frames are held through pointers, so the tests make two kinds of comparison: by
 * pointer, to see that a repeated frame is shared, and by content, to see that the picture is
 * right. Other tests cover refused, truncated, oversized and deeply nested input, and paths that
 * are not regular files. A failed read has to leave the caller's clip as it was.
 */
#include "pages/avi_clip.h"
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

// Decoded pixels are 0xAARRGGBB with full alpha, while the colour tables handed to AviFile are
// 0xRRGGBB.
constexpr uint32_t kBlack = 0xFF000000, kWhite = 0xFFFFFFFF, kRed = 0xFFFF0000;

bool Read(const std::string& file, CAviClip& clip) {
    return ReadAviClip(Bytes(file), file.size(), clip);
}

// Copies the pixels out, so that == on the result compares pictures; == on clip.frames itself
// compares pointers.
std::vector<CClipFrame> Frames(const CAviClip& clip) {
    std::vector<CClipFrame> out;
    for (const auto& f : clip.frames)
        out.push_back(*f);
    return out;
}

TEST(AviClip, ReadsTheCommittedEncodedClip) {
    CAviClip clip;
    ASSERT_TRUE(LoadAviFile(LEXORIA_TEST_DATA "/pages/spin.avi", clip));
    EXPECT_EQ(clip.width, 4);
    EXPECT_EQ(clip.height, 2);
    EXPECT_EQ(clip.frameMicros, 50000);
    ASSERT_EQ(clip.frames.size(), 3u);
    // 4 x 2 gives eight pixels, stored row by row.
    const std::vector<uint32_t> black(8, kBlack);
    EXPECT_EQ(*clip.frames[0], black);
    // The second frame changes one pixel of the first; an empty third repeats the second.
    std::vector<uint32_t> second = black;
    second[1] = kWhite;
    EXPECT_EQ(*clip.frames[1], second);
    EXPECT_EQ(clip.frames[2], clip.frames[1]) << "a repeated frame is shared";
}

TEST(AviClip, UncompressedFramesInBothDepths) {
    // 2 x 1 frames: 8 bits through the colour table, and 24 bits.
    const std::string clip8 =
        AviFile(2, 1, 8, 0, {0x000000, 0xFF0000},
                {std::string("\x01\x00\0\0", 4), std::string("\x00\x01\0\0", 4)});
    // Rows are padded to four bytes. In 8 bits the two indices 1, 0 and two padding bytes give
    // red, black. In 24 bits the bytes run blue, green, red, so 00 00 FF is red, and six bytes are
    // padded to eight.
    CAviClip c;
    ASSERT_TRUE(Read(clip8, c));
    ASSERT_EQ(c.frames.size(), 2u);
    EXPECT_EQ(*c.frames[0], (std::vector<uint32_t>{kRed, kBlack}));
    EXPECT_EQ(*c.frames[1], (std::vector<uint32_t>{kBlack, kRed}));
    EXPECT_EQ(c.frameMicros, 40000);

    const std::string clip24 =
        AviFile(2, 1, 24, 0, {}, {std::string("\x00\x00\xFF\xFF\xFF\xFF\0\0", 8)});
    // The same clip object is read into again: the count of 1 shows that the two earlier frames
    // are replaced, not added to.
    ASSERT_TRUE(Read(clip24, c));
    ASSERT_EQ(c.frames.size(), 1u);
    EXPECT_EQ(*c.frames[0], (std::vector<uint32_t>{kRed, kWhite}));
}

TEST(AviClip, VideoAfterASoundStream) {
    // The frame is run-length encoded: 01 01 is one pixel of colour 1, and 00 01 ends the picture.
    const std::string clip = AviFile(1, 1, 8, 1, {0x000000, 0xFFFFFF},
                                     {std::string("\x01\x01\x00\x01", 4)}, 40000, true);
    CAviClip c;
    ASSERT_TRUE(Read(clip, c));
    ASSERT_EQ(c.frames.size(), 1u);
    EXPECT_EQ(*c.frames[0], std::vector<uint32_t>{kWhite});
}

TEST(AviClip, ShortFrameIsSkipped) {
    // A 2 x 1 frame of 24 bits needs 8 bytes, so the 3-byte chunk is dropped and only the second
    // one counts.
    const std::string clip = AviFile(2, 1, 24, 0, {}, {std::string(3, '\0'), std::string(8, '\0')});
    CAviClip c;
    ASSERT_TRUE(Read(clip, c));
    EXPECT_EQ(c.frames.size(), 1u);
}

TEST(AviClip, EncodedRunsLeavingThePictureAreCut) {
    // A run of 200 and a move far outside, on a 2 x 2 picture.
    const std::string frame("\xC8\x01\x00\x02\x50\x50\x05\x01\x00\x01", 10);
    // C8 01 is a run of 200 pixels of colour 1, 00 02 50 50 moves 80 right and 80 up, 05 01 is a
    // run of five and 00 01 ends the picture. The first run fills the bottom row and is cut there;
    // it must not wrap into the next row. Encoded rows start at the bottom, so the white pair
    // comes last in the result.
    const std::string clip = AviFile(2, 2, 8, 1, {0x000000, 0xFFFFFF}, {frame});
    CAviClip c;
    ASSERT_TRUE(Read(clip, c));
    ASSERT_EQ(c.frames.size(), 1u);
    EXPECT_EQ(*c.frames[0], (std::vector<uint32_t>{kBlack, kBlack, kWhite, kWhite}));
}

TEST(AviClip, RefusesWhatIsNotAPlayableClip) {
    const std::string good = AviFile(1, 1, 24, 0, {}, {std::string(4, '\0')});
    std::string wave = good;
    // Bytes 8 to 11 hold the form type of a RIFF file, after the tag and the size.
    wave.replace(8, 4, "WAVE");
    std::string noFrames = AviFile(1, 1, 24, 0, {}, {});
    std::string compressed = good;
    // Past "strf" come four more bytes of chunk size, hence 8, and the compression field is 16
    // bytes into the format header.
    compressed[good.find("strf") + 8 + 16] = 'X'; // an unknown compression in its format
    // Far more frame memory than any decoration could need: each frame changes a pixel.
    std::vector<std::string> many;
    // 17 frames of 1024 x 1024 pixels at four bytes each would come to 68 MiB.
    for (char v = 1; v <= 17; ++v)
        many.push_back(std::string{'\x01', v, '\x00', '\x01'});
    const struct {
        const char* name;
        std::string file;
    } cases[] = {
        {"empty", ""},
        {"RIFF header only", good.substr(0, 12)},
        {"not an AVI", wave},
        {"no frames", noFrames},
        {"unknown compression", compressed},
        {"too much frame memory", AviFile(1024, 1024, 8, 1, {0}, many)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CAviClip clip;
        // The odd width is a marker: finding it again shows that the failed read did not touch the
        // clip.
        clip.width = 77;
        EXPECT_FALSE(Read(c.file, clip));
        EXPECT_EQ(clip.width, 77);
    }
}

TEST(AviClip, TruncatedFileKeepsTheWholeFrames) {
    const std::string clip =
        AviFile(1, 1, 24, 0, {}, {std::string(4, '\x10'), std::string(4, '\x20')});
    CAviClip c;
    // Cut inside the last frame: the first still plays.
    ASSERT_TRUE(Read(clip.substr(0, clip.size() - 2), c));
    EXPECT_EQ(c.frames.size(), 1u);
}

TEST(AviClip, RepeatedFramesAreSharedAndCounted) {
    // An encoded frame that changes nothing, an empty chunk and an identical plain frame all
    // repeat the frame before.
    const std::string rle = AviFile(1, 1, 8, 1, {0x000000, 0xFFFFFF},
                                    {std::string("\x01\x01", 2), std::string("\x01\x01", 2),
                                     std::string(), std::string("\x01\x00", 2)});
    CAviClip c;
    // The frames give colour 1, colour 1, nothing and colour 0. The first three share one picture,
    // yet each still counts as a frame to show.
    ASSERT_TRUE(Read(rle, c));
    ASSERT_EQ(c.frames.size(), 4u);
    EXPECT_EQ(c.frames[1], c.frames[0]);
    EXPECT_EQ(c.frames[2], c.frames[0]);
    EXPECT_NE(c.frames[3], c.frames[0]);
    EXPECT_EQ(Frames(c), (std::vector<CClipFrame>{{kWhite}, {kWhite}, {kWhite}, {kBlack}}));

    const std::string plain =
        AviFile(1, 1, 24, 0, {}, {std::string(4, '\x10'), std::string(4, '\x10')});
    ASSERT_TRUE(Read(plain, c));
    ASSERT_EQ(c.frames.size(), 2u);
    EXPECT_EQ(c.frames[1], c.frames[0]);
}

TEST(AviClip, FrameCountIsCapped) {
    // One frame and then empty chunks: each one more frame to show.
    auto clip = [](size_t frames) {
        // The chunks start out empty and the first is then filled, so frames must be at least 1.
        std::vector<std::string> chunks(frames);
        chunks[0] = std::string(4, '\x10');
        return AviFile(1, 1, 24, 0, {}, chunks);
    };
    CAviClip c;
    ASSERT_TRUE(Read(clip(kMaxClipFrames), c));
    EXPECT_EQ(c.frames.size(), kMaxClipFrames);
    // One frame too many refuses the whole clip; it is not cut down to the limit.
    EXPECT_FALSE(Read(clip(kMaxClipFrames + 1), c));
    // Four million of them are refused as quickly.
    EXPECT_FALSE(Read(clip(4000000), c));
}

TEST(AviClip, DeeplyNestedListsDoNotExhaustTheStack) {
    const std::string good = AviFile(1, 1, 24, 0, {}, {std::string(4, '\x10')});
    // 100 000 lists, each inside the one before, in the movie list after the real frame.
    std::string nested = Chunk("00db", std::string(4, '\x20'));
    std::string lists;
    for (int i = 0; i < 100000; ++i) {
        std::string head = "LIST";
        // A list's size covers its four-byte type, 12 bytes for each list inside it and the
        // innermost chunk. The last list, with i = 99999, therefore says 4 + nested.size().
        Put32(head, static_cast<uint32_t>(4 + 12 * (100000 - i - 1) + nested.size()));
        lists += head + "rec ";
    }
    lists += nested;
    const size_t movi = good.find("movi");
    ASSERT_NE(movi, std::string::npos);
    std::string file = good;
    // Appending at the end puts the nest inside the movie list only because that list is the last
    // thing in the file.
    file.insert(file.size(), lists);
    // Grow the sizes of the movie list and the whole file to take the nest in.
    auto grow = [&](size_t at) {
        uint32_t v = 0;
        // Sizes are little-endian, so the highest byte is read first, from at + 3.
        for (int k = 3; k >= 0; --k)
            v = (v << 8) | static_cast<unsigned char>(file[at + k]);
        std::string s;
        Put32(s, v + static_cast<uint32_t>(lists.size()));
        file.replace(at, 4, s);
    };
    // The list's size stands in the four bytes before "movi", and the RIFF size at offset 4.
    grow(movi - 4);
    grow(4);
    CAviClip c;
    ASSERT_TRUE(Read(file, c));
    // Only the real frame is expected: the one buried in the nest, with bytes of 0x20, must not be
    // played.
    EXPECT_EQ(Frames(c), (std::vector<CClipFrame>{{0xFF101010}}));
}

TEST(AviClip, EncodedWorkIsBoundedByTheFrame) {
    const std::string frame = OverlongRle('\x01');
    const std::string clip = AviFile(1, 1, 8, 1, {0x000000, 0xFFFFFF}, {frame});
    CAviClip c;
    ASSERT_TRUE(Read(clip, c));
    EXPECT_EQ(Frames(c), (std::vector<CClipFrame>{{kWhite}}));
}

TEST(AviClip, OnlyRegularFilesAreRead) {
    CTempProgramFolder folder;
    CAviClip c;
    EXPECT_FALSE(LoadAviFile(folder.PathOf("none.avi"), c));
    ASSERT_EQ(::mkdir(folder.PathOf("dir.avi").c_str(), 0700), 0);
    EXPECT_FALSE(LoadAviFile(folder.PathOf("dir.avi"), c));
    const std::string path = folder.PathOf("pipe.avi");
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    // Opening a FIFO for reading normally blocks until a writer comes, so the load runs on its own
    // thread, with its own clip, and the test can stop waiting.
    auto load = std::async(std::launch::async, [&] {
        CAviClip clip;
        return LoadAviFile(path, clip);
    });
    const bool done = WaitUntil(
        [&] { return load.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
        std::chrono::milliseconds(5000));
    if (!done) {
        // Let the blocked reader go, so the test fails instead of hanging.
        const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
        // With O_NONBLOCK the open fails at once when no reader is there, so this cannot block in
        // its turn. Both load.get() and the future's destructor wait for the thread, so a blocked
        // reader must be freed before them.
        if (fd >= 0)
            ::close(fd);
    }
    EXPECT_TRUE(done) << "opening a FIFO waited for a writer";
    EXPECT_FALSE(load.get());
}

} // namespace
