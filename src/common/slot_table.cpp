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
    auto store = std::make_shared<CStore>();
    size_t bytes = 0;
    for (const std::string& t : texts)
        bytes += t.size();
    store->bytes.reserve(bytes);
    store->spans.reserve(texts.size());
    for (const std::string& t : texts) {
        store->spans.push_back(
            {static_cast<uint32_t>(store->bytes.size()), static_cast<uint32_t>(t.size())});
        store->bytes += t;
    }
    m_nCount = texts.size();
    m_store = std::move(store);
}

CSlot::CSlot(std::string_view key, const std::vector<std::string>& first,
             const std::vector<std::string>& second, size_t pairs) {
    auto store = std::make_shared<CStore>();
    size_t bytes = key.size();
    for (size_t i = 0; i < pairs; ++i)
        bytes += first[i].size() + second[i].size();
    store->bytes.reserve(bytes);
    store->spans.reserve(1 + 2 * pairs);
    const auto add = [&](std::string_view t) {
        store->spans.push_back(
            {static_cast<uint32_t>(store->bytes.size()), static_cast<uint32_t>(t.size())});
        store->bytes += t;
    };
    add(key);
    for (size_t i = 0; i < pairs; ++i) {
        add(first[i]);
        add(second[i]);
    }
    m_nCount = 1 + 2 * pairs;
    m_store = std::move(store);
}

std::vector<std::string> CSlot::Strings() const {
    std::vector<std::string> out;
    out.reserve(Size());
    for (size_t i = 0; i < Size(); ++i)
        out.emplace_back((*this)[i]);
    return out;
}

bool CSlot::operator==(const CSlot& other) const {
    if (Size() != other.Size())
        return false;
    for (size_t i = 0; i < Size(); ++i)
        if ((*this)[i] != other[i])
            return false;
    return true;
}

namespace {

// The narrow string forms straight from the bytes; false at a UTF-16 text or when the bytes
// end early (the archive reader then takes over and says which).
struct CFastCursor {
    std::string_view data;
    size_t pos = 0;

    bool U16(size_t& v) {
        if (data.size() - pos < 2)
            return false;
        v = static_cast<uint8_t>(data[pos]) |
            (static_cast<size_t>(static_cast<uint8_t>(data[pos + 1])) << 8);
        pos += 2;
        return true;
    }
    bool Length(size_t& n) {
        if (pos >= data.size())
            return false;
        const uint8_t b = static_cast<uint8_t>(data[pos++]);
        if (b < 0xFF) {
            n = b;
        } else {
            size_t w = 0;
            if (!U16(w) || w == 0xFFFE)
                return false;
            if (w == 0xFFFF) {
                size_t lo = 0, hi = 0;
                if (!U16(lo) || !U16(hi))
                    return false;
                w = lo | (hi << 16);
            }
            n = w;
        }
        return n <= data.size() - pos;
    }
};

} // namespace

std::vector<CSlot> ReadSlotTable(std::string bytes, int maxSlots, bool* pExact) {
    const size_t fileSize = bytes.size();
    auto store = std::make_shared<CSlot::CStore>();
    store->bytes = std::move(bytes);
    // Texts converted from UTF-16 go after the file's bytes, but only once the reading is done:
    // growing the bytes under the cursor's view would move them.
    const std::string_view data(store->bytes.data(), fileSize);
    std::string convertedTexts;
    CFastCursor fast{data, 0};
    size_t stored = 0;
    if (!fast.U16(stored))
        throw CArchiveEndOfFile();
    const int n = std::min<int>(static_cast<int>(stored), maxSlots);
    size_t canonical = 2;
    bool bUtf16 = false;
    std::vector<std::pair<size_t, size_t>> slotSpans; // first span, count
    // Every slot takes at least three bytes, so a lying count cannot reserve much.
    slotSpans.reserve(std::min(static_cast<size_t>(std::max(n, 0)), fileSize / 3));
    // Rows hold some 25 bytes each; a wrong guess costs only a reallocation.
    store->spans.reserve(fileSize / 16 + 16);
    std::string converted;
    for (int i = 0; i < n; ++i) {
        size_t pairs = 0;
        if (!fast.U16(pairs))
            throw CArchiveEndOfFile();
        canonical += 2;
        const size_t texts = 1 + 2 * pairs;
        slotSpans.emplace_back(store->spans.size(), texts);
        for (size_t s = 0; s < texts; ++s) {
            const size_t at = fast.pos;
            size_t len = 0;
            if (fast.Length(len)) {
                store->spans.push_back(
                    {static_cast<uint32_t>(fast.pos), static_cast<uint32_t>(len)});
                fast.pos += len;
            } else {
                // A UTF-16 text, or the end of the data: the archive reader reads it.
                CArchiveReader in(data);
                in.Skip(at);
                converted.clear();
                in.AppendString(converted);
                bUtf16 = bUtf16 || in.Utf16Strings() != 0;
                fast.pos = in.Position();
                len = converted.size();
                store->spans.push_back({static_cast<uint32_t>(fileSize + convertedTexts.size()),
                                        static_cast<uint32_t>(len)});
                convertedTexts += converted;
            }
            canonical += PrefixSize(len) + len;
        }
    }
    store->bytes += convertedTexts;
    // A longer prefix than the writer's, a UTF-16 text, slots cut off or bytes after the table
    // all make the file differ from what the writer would give.
    if (pExact)
        *pExact = static_cast<int>(stored) == n && fast.pos == fileSize && !bUtf16 &&
                  canonical == fileSize;
    std::vector<CSlot> slots(slotSpans.size());
    std::shared_ptr<const CSlot::CStore> shared = std::move(store);
    for (size_t i = 0; i < slotSpans.size(); ++i) {
        slots[i].m_store = shared;
        slots[i].m_nFirst = slotSpans[i].first;
        slots[i].m_nCount = slotSpans[i].second;
    }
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
