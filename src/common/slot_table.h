#pragma once
// The slot tables of the program's cache files: a 16-bit slot count, then for each slot a
// 16-bit pair count, its key and its pairs, all as archive strings. A slot is held as the key
// followed by the two strings of each pair.
//
// Reading a table allocates nothing per text: the slots read from one file share its bytes
// and one list of where each text lies in them. A slot made by the program owns its own.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CSlot {
public:
    CSlot() = default;
    explicit CSlot(const std::vector<std::string>& texts);
    // The key, then first[i] and second[i] for i below pairs.
    CSlot(std::string_view key, const std::vector<std::string>& first,
          const std::vector<std::string>& second, size_t pairs);

    size_t Size() const { return m_nCount; }
    bool Empty() const { return m_nCount == 0; }
    std::string_view operator[](size_t i) const {
        const CSpan& span = m_store->spans[m_nFirst + i];
        return std::string_view(m_store->bytes).substr(span.offset, span.size);
    }
    std::vector<std::string> Strings() const;
    bool operator==(const CSlot& other) const;

private:
    friend std::vector<CSlot> ReadSlotTable(std::string bytes, int maxSlots, bool* pExact);
    // Cache files are far below 4 GB (the reader refuses larger ones).
    struct CSpan {
        uint32_t offset;
        uint32_t size;
    };
    struct CStore {
        std::string bytes;
        std::vector<CSpan> spans;
    };

    std::shared_ptr<const CStore> m_store;
    size_t m_nFirst = 0;
    size_t m_nCount = 0;
};

// Reads at most maxSlots slots (the rest of the file is not read). Throws CArchiveEndOfFile
// when the bytes end early. pExact, when given, tells whether WriteSlotTable of the slots
// would give these very bytes (so a file read and not changed since need not be written).
std::vector<CSlot> ReadSlotTable(std::string bytes, int maxSlots, bool* pExact = nullptr);
inline std::vector<CSlot> ReadSlotTable(std::string_view bytes, int maxSlots,
                                        bool* pExact = nullptr) {
    return ReadSlotTable(std::string(bytes), maxSlots, pExact);
}
// Writes the first count slots; a slot's pairs beyond 65535 are left out (the count is 16 bits).
std::string WriteSlotTable(const std::vector<CSlot>& slots, size_t count);
