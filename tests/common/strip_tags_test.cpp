/*
 * Runs StripTags over small strings and compares the result with the exact expected bytes.
 * StripTags edits its argument in place, so each check reads the same string it passed in. Inputs
 * cover NUL and non-UTF-8 bytes, a tag left open, and a megabyte of text outside or inside a tag.
 */
#include "common/strip_tags.h"

#include <gtest/gtest.h>

namespace {

struct StripCase {
    std::string in, out;
};

TEST(StripTags, RemovesTagsAndKeepsEverythingElse) {
    const StripCase cases[] = {
        {"", ""},
        {"plain text", "plain text"},
        {"<b>bold</b> and <a href=\"x\">link</a>", "bold and link"},
        {"a > b", "a > b"},                     // ">" outside a tag stays
        {"x &amp; y&nbsp;", "x &amp; y&nbsp;"}, // entities are not decoded
        {"before<unclosed tag", "before"},      // ends inside a tag: the tag's start is lost
        {"<<nested>>tail", ">tail"},            // the first ">" closes the tag
        {"<>empty", "empty"},
        {std::string("nul\0<x>byte", 11), std::string("nul\0byte", 8)},
        {"\xff\xfe<i>\xc3</i>\x80", "\xff\xfe\xc3\x80"},
    };
    for (const StripCase& c : cases) {
        // A copy is stripped so that c.in is still whole for the failure message.
        std::string s = c.in;
        StripTags(s);
        EXPECT_EQ(s, c.out) << "input: " << c.in;
    }
}

TEST(StripTags, EachCallStartsOutsideATag) {
    std::string first = "text<open";
    StripTags(first);
    EXPECT_EQ(first, "text");
    // If the open tag of the first string were remembered, "after" would be swallowed up to the
    // ">".
    std::string second = "after>visible";
    StripTags(second);
    EXPECT_EQ(second, "after>visible");
}

TEST(StripTags, LongInputWithoutTagsIsKeptWhole) {
    std::string s(1 << 20, 'x');
    StripTags(s);
    EXPECT_EQ(s.size(), size_t(1) << 20);
    std::string open = "<" + std::string(1 << 20, 'y');
    StripTags(open);
    EXPECT_TRUE(open.empty());
}

} // namespace
