#include "common/text.h"

#include <gtest/gtest.h>

namespace {

TEST(CutLongText, CutsAt254FromLength256) {
    struct Case {
        std::string in;
        size_t expected;
    };
    const Case cases[] = {
        {std::string(254, 'a'), 254},
        {std::string(255, 'a'), 255}, // 255 stays whole
        {std::string(256, 'a'), 254},
        {std::string(300, 'a'), 254},
        // "é" (2 bytes) at bytes 253-254 would be split: it goes whole.
        {std::string(253, 'a') + "\xC3\xA9" + std::string(10, 'b'), 253},
        // "€" (3 bytes) at 252-254.
        {std::string(252, 'a') + "\xE2\x82\xAC" + std::string(10, 'b'), 252},
        // a character ending exactly at the cut stays.
        {std::string(252, 'a') + "\xC3\xA9" + std::string(10, 'b'), 254},
        // bytes that are not UTF-8 are cut as bytes.
        {std::string(253, 'a') + std::string(10, '\x80'), 254},
    };
    for (const Case& c : cases) {
        std::string s = c.in;
        CutLongText(s);
        EXPECT_EQ(s.size(), c.expected) << "input length " << c.in.size();
        EXPECT_EQ(s, c.in.substr(0, c.expected));
    }
}

} // namespace
