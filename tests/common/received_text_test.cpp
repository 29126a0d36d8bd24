#include "common/received_text.h"

#include <gtest/gtest.h>

namespace {

struct CCase {
    const char* name;
    std::string in;
    std::string clean;
    std::string quoted;
};

const std::string kFffd = "\xEF\xBF\xBD";

class ReceivedText : public ::testing::TestWithParam<CCase> {};

TEST_P(ReceivedText, CleansAndQuotes) {
    const CCase& c = GetParam();
    EXPECT_EQ(CleanReceivedText(c.in), c.clean);
    EXPECT_EQ(QuoteReceived(c.in), c.quoted);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReceivedText,
    ::testing::Values(
        CCase{"plain", "seo tools", "seo tools", "seo tools"},
        CCase{"utf8_kept", "caf\xC3\xA9 \xE6\x97\xA5", "caf\xC3\xA9 \xE6\x97\xA5",
              "caf\xC3\xA9 \xE6\x97\xA5"},
        // An escape sequence that would retitle a terminal.
        CCase{"escape", "bad\x1b]0;owned\x07line", "bad ]0;owned line",
              "bad" + kFffd + "]0;owned" + kFffd + "line"},
        CCase{"cr_overwrites", "x\rOK: updated", "x OK: updated", "x" + kFffd + "OK: updated"},
        // Right-to-left override: "rtl \u202egnp.exe".
        CCase{"bidi_override", "rtl \xE2\x80\xAEgnp.exe", "rtl gnp.exe",
              "rtl " + kFffd + "gnp.exe"},
        CCase{"isolates",
              "\xE2\x81\xA6"
              "a\xE2\x81\xA9",
              "a", kFffd + "a" + kFffd},
        CCase{"c1_next_line",
              "a\xC2\x85"
              "b",
              "a b", "a" + kFffd + "b"},
        CCase{"line_separator",
              "a\xE2\x80\xA8"
              "b",
              "a b", "a" + kFffd + "b"},
        CCase{"zero_width_space",
              "a\xE2\x80\x8B"
              "b",
              "a b", "a" + kFffd + "b"},
        CCase{"bom", "\xEF\xBB\xBFname", "name", kFffd + "name"},
        CCase{"invalid_byte",
              "a\xFF"
              "b",
              "a" + kFffd + "b", "a" + kFffd + "b"},
        CCase{"overlong_slash",
              "a\xC0\xAF"
              "b",
              "a" + kFffd + kFffd + "b", "a" + kFffd + kFffd + "b"},
        CCase{"surrogate", "\xED\xA0\x80", kFffd + kFffd + kFffd, kFffd + kFffd + kFffd},
        CCase{"truncated_sequence", "ab\xE6\x97", "ab" + kFffd + kFffd, "ab" + kFffd + kFffd},
        CCase{"blank_runs", "  a \t\n b  ", "a b", "  a " + kFffd + kFffd + " b  "},
        CCase{"nul", std::string("a\0b", 3), "a b", "a" + kFffd + "b"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(QuoteReceived, CutsLongTextsByCharacters) {
    EXPECT_EQ(QuoteReceived("abcdef", 3), "abc...");
    EXPECT_EQ(QuoteReceived("abc", 3), "abc");
    // A cut never splits a character.
    EXPECT_EQ(QuoteReceived("\xC3\xA9\xC3\xA9\xC3\xA9", 2), "\xC3\xA9\xC3\xA9...");
}

} // namespace
