#pragma once
// The slot tables of the program's cache files: a 16-bit slot count, then for each slot a
// 16-bit pair count, its key and its pairs, all as archive strings. A slot is held as the key
// followed by the two strings of each pair.
//
// A slot keeps its texts end to end in one buffer, so reading a table costs a couple of
// allocations per slot rather than one per text.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class CSlot {
public:
    CSlot() = default;
    // From separate texts (the key, then the pairs' texts).
    explicit CSlot(const std::vector<std::string>& texts);

    size_t Size() const { return m_ends.size(); }
    bool Empty() const { return m_ends.empty(); }
    std::string_view operator[](size_t i) const {
        const size_t begin = i == 0 ? 0 : m_ends[i - 1];
        return std::string_view(m_text).substr(begin, m_ends[i] - begin);
    }
    void Clear() {
        m_text.clear();
        m_ends.clear();
    }
    void Reserve(size_t texts, size_t bytes) {
        m_ends.reserve(texts);
        m_text.reserve(bytes);
    }
    void Append(std::string_view text) {
        m_text.append(text);
        m_ends.push_back(m_text.size());
    }
    // The buffer a reader appends a text's bytes to; EndText() closes the text.
    std::string& OpenText() { return m_text; }
    void EndText() { m_ends.push_back(m_text.size()); }

    std::vector<std::string> Strings() const;
    bool operator==(const CSlot& other) const = default;

private:
    std::string m_text;
    std::vector<size_t> m_ends;
};

// Reads at most maxSlots slots (the rest of the file is not read). Throws CArchiveEndOfFile
// when the bytes end early. pExact, when given, tells whether WriteSlotTable of the slots
// would give these very bytes (so a file read and not changed since need not be written).
std::vector<CSlot> ReadSlotTable(std::string_view bytes, int maxSlots, bool* pExact = nullptr);
// Writes the first count slots; a slot's pairs beyond 65535 are left out (the count is 16 bits).
std::string WriteSlotTable(const std::vector<CSlot>& slots, size_t count);
