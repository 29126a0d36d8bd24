#include "common/slot_table.h"

#include <gtest/gtest.h>

#include <string>

namespace {

void PutU16(std::string& out, unsigned v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}

// A table whose UTF-16 texts come before and between many narrow ones: the converted texts
// are kept beside the file's bytes, and the narrow ones after them must still read right.
TEST(SlotTable, Utf16TextsAmongManyNarrowOnesReadWhole) {
    constexpr unsigned kSlots = 5000;
    std::string file;
    PutU16(file, kSlots);
    std::vector<std::string> expected;
    for (unsigned i = 0; i < kSlots; ++i) {
        PutU16(file, 0); // no pairs: the key alone
        if (i % 1000 == 0) {
            // "\u00e9t\u00e9" + the slot number, as UTF-16 with the wide-string marker.
            const std::string digits = std::to_string(i);
            file += "\xFF\xFE\xFF";
            file += static_cast<char>(3 + digits.size());
            file += std::string("\xE9\0t\0\xE9\0", 6);
            for (char d : digits)
                file += std::string{d, '\0'};
            expected.push_back("\xC3\xA9t\xC3\xA9" + digits);
        } else {
            std::string key = "narrow key " + std::to_string(i);
            key.resize(50, '.');
            file += static_cast<char>(key.size());
            file += key;
            expected.push_back(key);
        }
    }
    bool exact = true;
    const std::vector<CSlot> slots = ReadSlotTable(std::string(file), 10000, &exact);
    ASSERT_EQ(slots.size(), kSlots);
    for (unsigned i = 0; i < kSlots; ++i) {
        ASSERT_EQ(slots[i].Size(), 1u) << i;
        ASSERT_EQ(slots[i][0], expected[i]) << i;
    }
    EXPECT_FALSE(exact) << "a UTF-16 text is never what the writer gives";
}

} // namespace
