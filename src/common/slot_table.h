#pragma once
// The slot tables of the program's cache files: a 16-bit slot count, then for each slot a
// 16-bit pair count, its key and its pairs, all as archive strings. A slot is held as the key
// followed by the two strings of each pair.
#include <string>
#include <string_view>
#include <vector>

using CSlot = std::vector<std::string>;

// Reads at most maxSlots slots (the rest of the file is not read). Throws CArchiveEndOfFile
// when the bytes end early.
std::vector<CSlot> ReadSlotTable(std::string_view bytes, int maxSlots);
// Writes the first count slots; a slot's pairs beyond 65535 are left out (the count is 16 bits).
std::string WriteSlotTable(const std::vector<CSlot>& slots, size_t count);
