#include "common/slot_table.h"

#include "common/archive.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace {
constexpr size_t kMaxPairs = std::numeric_limits<uint16_t>::max();
} // namespace

std::vector<CSlot> ReadSlotTable(std::string_view bytes, int maxSlots) {
    CArchiveReader in(bytes);
    const int n = std::min<int>(in.ReadU16(), maxSlots);
    std::vector<CSlot> slots;
    slots.reserve(static_cast<size_t>(std::max(n, 0)));
    for (int i = 0; i < n; ++i) {
        const size_t pairs = in.ReadU16();
        CSlot slot;
        // Every string takes at least one byte, so a lying count cannot reserve much.
        slot.reserve(1 + 2 * std::min(pairs, in.Remaining() / 2));
        slot.push_back(in.ReadString());
        for (size_t p = 0; p < pairs; ++p) {
            slot.push_back(in.ReadString());
            slot.push_back(in.ReadString());
        }
        slots.push_back(std::move(slot));
    }
    return slots;
}

std::string WriteSlotTable(const std::vector<CSlot>& slots, size_t count) {
    CArchiveWriter out;
    count = std::min(count, slots.size());
    out.WriteU16(static_cast<uint16_t>(count));
    for (size_t i = 0; i < count; ++i) {
        const CSlot& slot = slots[i];
        const size_t pairs = slot.empty() ? 0 : std::min((slot.size() - 1) / 2, kMaxPairs);
        out.WriteU16(static_cast<uint16_t>(pairs));
        out.WriteString(slot.empty() ? std::string_view() : std::string_view(slot[0]));
        for (size_t s = 1; s <= 2 * pairs; ++s)
            out.WriteString(slot[s]);
    }
    return out.TakeBytes();
}
