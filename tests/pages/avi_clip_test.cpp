#include "pages/avi_clip.h"
#include "pages_test_data.h"

#include <gtest/gtest.h>

using namespace pagesdata;

namespace {

constexpr uint32_t kBlack = 0xFF000000, kWhite = 0xFFFFFFFF, kRed = 0xFFFF0000;

bool Read(const std::string& file, CAviClip& clip) {
    return ReadAviClip(Bytes(file), file.size(), clip);
}

TEST(AviClip, ReadsTheCommittedEncodedClip) {
    CAviClip clip;
    ASSERT_TRUE(LoadAviFile(LEXORIA_TEST_DATA "/pages/spin.avi", clip));
    EXPECT_EQ(clip.width, 4);
    EXPECT_EQ(clip.height, 2);
    EXPECT_EQ(clip.frameMicros, 50000);
    ASSERT_EQ(clip.frames.size(), 3u);
    const std::vector<uint32_t> black(8, kBlack);
    EXPECT_EQ(clip.frames[0], black);
    // The second frame changes one pixel of the first; an empty third repeats the second.
    std::vector<uint32_t> second = black;
    second[1] = kWhite;
    EXPECT_EQ(clip.frames[1], second);
    EXPECT_EQ(clip.frames[2], second);
}

TEST(AviClip, UncompressedFramesInBothDepths) {
    // 2 x 1 frames: 8 bits through the colour table, and 24 bits.
    const std::string clip8 =
        AviFile(2, 1, 8, 0, {0x000000, 0xFF0000},
                {std::string("\x01\x00\0\0", 4), std::string("\x00\x01\0\0", 4)});
    CAviClip c;
    ASSERT_TRUE(Read(clip8, c));
    ASSERT_EQ(c.frames.size(), 2u);
    EXPECT_EQ(c.frames[0], (std::vector<uint32_t>{kRed, kBlack}));
    EXPECT_EQ(c.frames[1], (std::vector<uint32_t>{kBlack, kRed}));
    EXPECT_EQ(c.frameMicros, 40000);

    const std::string clip24 =
        AviFile(2, 1, 24, 0, {}, {std::string("\x00\x00\xFF\xFF\xFF\xFF\0\0", 8)});
    ASSERT_TRUE(Read(clip24, c));
    ASSERT_EQ(c.frames.size(), 1u);
    EXPECT_EQ(c.frames[0], (std::vector<uint32_t>{kRed, kWhite}));
}

TEST(AviClip, VideoAfterASoundStream) {
    const std::string clip = AviFile(1, 1, 8, 1, {0x000000, 0xFFFFFF},
                                     {std::string("\x01\x01\x00\x01", 4)}, 40000, true);
    CAviClip c;
    ASSERT_TRUE(Read(clip, c));
    ASSERT_EQ(c.frames.size(), 1u);
    EXPECT_EQ(c.frames[0], std::vector<uint32_t>{kWhite});
}

TEST(AviClip, ShortFrameIsSkipped) {
    const std::string clip = AviFile(2, 1, 24, 0, {}, {std::string(3, '\0'), std::string(8, '\0')});
    CAviClip c;
    ASSERT_TRUE(Read(clip, c));
    EXPECT_EQ(c.frames.size(), 1u);
}

TEST(AviClip, EncodedRunsLeavingThePictureAreCut) {
    // A run of 200 and a move far outside, on a 2 x 2 picture.
    const std::string frame("\xC8\x01\x00\x02\x50\x50\x05\x01\x00\x01", 10);
    const std::string clip = AviFile(2, 2, 8, 1, {0x000000, 0xFFFFFF}, {frame});
    CAviClip c;
    ASSERT_TRUE(Read(clip, c));
    ASSERT_EQ(c.frames.size(), 1u);
    EXPECT_EQ(c.frames[0], (std::vector<uint32_t>{kBlack, kBlack, kWhite, kWhite}));
}

TEST(AviClip, RefusesWhatIsNotAPlayableClip) {
    const std::string good = AviFile(1, 1, 24, 0, {}, {std::string(4, '\0')});
    std::string wave = good;
    wave.replace(8, 4, "WAVE");
    std::string noFrames = AviFile(1, 1, 24, 0, {}, {});
    std::string compressed = good;
    compressed[good.find("strf") + 8 + 16] = 'X'; // an unknown compression in its format
    // Far more frame memory than any decoration could need.
    const std::vector<std::string> many(5, std::string("\x00\x01", 2));
    const struct {
        const char* name;
        std::string file;
    } cases[] = {
        {"empty", ""},
        {"RIFF header only", good.substr(0, 12)},
        {"not an AVI", wave},
        {"no frames", noFrames},
        {"unknown compression", compressed},
        {"too much frame memory", AviFile(2048, 2048, 8, 1, {0}, many)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CAviClip clip;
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

} // namespace
