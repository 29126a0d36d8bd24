#include "common/slot_table.h"

#include "common/archive.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace {
constexpr size_t kMaxPairs = std::numeric_limits<uint16_t>::max();

size_t PrefixSize(size_t n) {
    return n < 0xFF ? 1 : n < 0xFFFE ? 3 : 7;
}
} // namespace

CSlot::CSlot(const std::vector<std::string>& texts) {
    size_t bytes = 0;
    for (const std::string& t : texts)
        bytes += t.size();
    Reserve(texts.size(), bytes);
    for (const std::string& t : texts)
        Append(t);
}

std::vector<std::string> CSlot::Strings() const {
    std::vector<std::string> out;
    out.reserve(Size());
    for (size_t i = 0; i < Size(); ++i)
        out.emplace_back((*this)[i]);
    return out;
}

std::vector<CSlot> ReadSlotTable(std::string_view bytes, int maxSlots, bool* pExact) {
    CArchiveReader in(bytes);
    const int stored = in.ReadU16();
    const int n = std::min<int>(stored, maxSlots);
    size_t canonical = 2;
    std::vector<CSlot> slots;
    slots.reserve(static_cast<size_t>(std::max(n, 0)));
    for (int i = 0; i < n; ++i) {
        const size_t pairs = in.ReadU16();
        canonical += 2;
        CSlot& slot = slots.emplace_back();
        // Every string takes at least one byte, so a lying count cannot reserve much.
        slot.Reserve(1 + 2 * std::min(pairs, in.Remaining() / 2), 0);
        std::string& text = slot.OpenText();
        for (size_t s = 0; s < 1 + 2 * pairs; ++s) {
            const size_t before = text.size();
            in.AppendString(text);
            slot.EndText();
            const size_t len = text.size() - before;
            canonical += PrefixSize(len) + len;
        }
    }
    // A longer prefix than the writer's, a UTF-16 text, slots cut off or bytes after the table
    // all make the file differ from what the writer would give.
    if (pExact)
        *pExact = stored == n && in.AtEnd() && in.Utf16Strings() == 0 && canonical == bytes.size();
    return slots;
}

std::string WriteSlotTable(const std::vector<CSlot>& slots, size_t count) {
    count = std::min(count, slots.size());
    size_t size = 2;
    for (size_t i = 0; i < count; ++i) {
        size += 2;
        for (size_t s = 0; s < slots[i].Size(); ++s)
            size += PrefixSize(slots[i][s].size()) + slots[i][s].size();
    }
    CArchiveWriter out;
    out.Reserve(size);
    out.WriteU16(static_cast<uint16_t>(count));
    for (size_t i = 0; i < count; ++i) {
        const CSlot& slot = slots[i];
        const size_t pairs = slot.Empty() ? 0 : std::min((slot.Size() - 1) / 2, kMaxPairs);
        out.WriteU16(static_cast<uint16_t>(pairs));
        out.WriteString(slot.Empty() ? std::string_view() : slot[0]);
        for (size_t s = 1; s <= 2 * pairs; ++s)
            out.WriteString(slot[s]);
    }
    return out.TakeBytes();
}
