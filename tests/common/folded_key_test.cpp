// FoldedKey orders and matches texts exactly as CompareNoCase and EqualNoCase do.
#include "common/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each of the 21 texts is compared with each one, itself included, which makes 441 pairs and
// covers both orders of every pair.
TEST(FoldedKey, AgreesWithTheCaseInsensitiveComparison) {
    // Chosen for the places where folding could go wrong: prefixes such as a.co and a.com,
    // accented letters that differ only in case, and bytes that are not valid UTF-8, such as FF,
    // FE and a lone C3, which must stay distinct from one another.
    const std::vector<std::string> texts = {"",
                                            "a",
                                            "A",
                                            "ab",
                                            "aB",
                                            "b",
                                            "Z",
                                            "a.com",
                                            "A.COM",
                                            "a.co",
                                            "\xC3\x89t\xC3\xA9",
                                            "\xC3\xA9T\xC3\x89",
                                            "\xC3\xA9t",
                                            "e",
                                            "bad\xFF",
                                            "BAD\xFF",
                                            "bad",
                                            "bad\xFE",
                                            "\xFF",
                                            "\xC3",
                                            "\xC3\xA9"};
    for (const std::string& a : texts) {
        for (const std::string& b : texts) {
            const int cmp = CompareNoCase(a, b);
            // The keys are compared code point by code point with the plain string operators, so a
            // sorted container can use them without a comparator of its own.
            const std::u32string ka = FoldedKey(a), kb = FoldedKey(b);
            EXPECT_EQ(ka == kb, EqualNoCase(a, b)) << a << " | " << b;
            EXPECT_EQ(ka < kb, cmp < 0) << a << " | " << b;
            EXPECT_EQ(ka > kb, cmp > 0) << a << " | " << b;
        }
    }
}

} // namespace
