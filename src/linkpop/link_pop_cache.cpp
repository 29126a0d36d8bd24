#include "linkpop/link_pop_cache.h"

#include "common/archive.h"
#include "common/atomic_file.h"
#include "common/slot_table.h"
#include "common/text.h"

#include <algorithm>
#include <limits>

namespace {

const std::vector<std::string> kNoSlot;

// Pair counts are stored in 16 bits.
constexpr size_t kMaxPairs = std::numeric_limits<uint16_t>::max();

} // namespace

int ClampLinkPopHistorySize(int historySize) {
    return std::clamp(historySize, 0, kLinkPopSlots);
}

CLinkPopCache::CLinkPopCache() : m_slots(kLinkPopSlots) {}

void CLinkPopCache::Initialise(int historySize) {
    m_nHistorySize = ClampLinkPopHistorySize(historySize);
    m_nCount = 0;
    m_nReplace = 0;
}

LinkPopLoadStatus CLinkPopCache::Load(const std::string& path,
                                      const std::function<void(const std::string&)>& onDamaged) {
    if (!IsInitialised())
        return LinkPopLoadStatus::NotReady;
    std::string bytes;
    if (!ReadWholeFile(path, bytes))
        return LinkPopLoadStatus::NoFile;
    const LinkPopLoadStatus status = LoadBytes(bytes, onDamaged);
    if (status == LinkPopLoadStatus::Damaged)
        RemoveFile(path);
    return status;
}

LinkPopLoadStatus
CLinkPopCache::LoadBytes(std::string_view bytes,
                         const std::function<void(const std::string&)>& onDamaged) {
    if (!IsInitialised())
        return LinkPopLoadStatus::NotReady;
    std::vector<std::vector<std::string>> loaded;
    try {
        loaded = ReadSlotTable(bytes, m_nHistorySize);
    } catch (const CArchiveEndOfFile& e) {
        m_nCount = 0;
        if (onDamaged)
            onDamaged(e.what());
        return LinkPopLoadStatus::Damaged;
    }
    for (size_t i = 0; i < loaded.size(); ++i)
        m_slots[i] = std::move(loaded[i]);
    m_nCount = static_cast<int>(loaded.size());
    return LinkPopLoadStatus::Loaded;
}

std::string CLinkPopCache::Serialize() const {
    return WriteSlotTable(m_slots, static_cast<size_t>(std::clamp(m_nCount, 0, m_nHistorySize)));
}

bool CLinkPopCache::Save(const std::string& path) const {
    if (!IsInitialised())
        return false;
    return WriteFileAtomic(path, Serialize());
}

int CLinkPopCache::FindSlot(std::string_view site) const {
    for (int i = 0; i < m_nCount; ++i) {
        const std::vector<std::string>& slot = m_slots[static_cast<size_t>(i)];
        if (slot.size() >= 2 && EqualNoCase(slot[0], site))
            return i;
    }
    return -1;
}

bool CLinkPopCache::Lookup(std::string_view site, std::vector<std::string>& names,
                           std::vector<std::string>& counts) const {
    const int found = FindSlot(site);
    if (found < 0)
        return false;
    const std::vector<std::string>& slot = m_slots[static_cast<size_t>(found)];
    const size_t pairs = (slot.size() - 1) / 2;
    names.clear();
    counts.clear();
    for (size_t j = 0; j < pairs; ++j) {
        names.push_back(slot[2 * j + 1]);
        counts.push_back(slot[2 * j + 2]);
    }
    return true;
}

void CLinkPopCache::Store(std::string_view site, const std::vector<std::string>& names,
                          const std::vector<std::string>& counts) {
    if (!IsInitialised())
        return;
    const int found = FindSlot(site);
    if (found >= 0) {
        Refill(found, site, names, counts);
        return;
    }
    if (m_nCount + 1 <= m_nHistorySize) {
        Refill(m_nCount, site, names, counts);
        ++m_nCount;
        return;
    }
    m_nCount = m_nHistorySize;
    if (m_nReplace >= m_nHistorySize)
        m_nReplace = 0;
    Refill(m_nReplace, site, names, counts);
    ++m_nReplace;
}

void CLinkPopCache::Refill(int index, std::string_view site, const std::vector<std::string>& names,
                           const std::vector<std::string>& counts) {
    std::vector<std::string>& slot = m_slots[static_cast<size_t>(index)];
    slot.clear();
    slot.emplace_back(site);
    const size_t pairs = std::min({names.size(), counts.size(), kMaxPairs});
    for (size_t i = 0; i < pairs; ++i) {
        slot.push_back(names[i]);
        slot.push_back(counts[i]);
    }
}

void CLinkPopCache::Wipe() {
    if (!IsInitialised())
        return;
    m_nCount = 0;
    m_nReplace = 0;
}

const std::vector<std::string>& CLinkPopCache::Slot(int index) const {
    if (index < 0 || index >= m_nCount)
        return kNoSlot;
    return m_slots[static_cast<size_t>(index)];
}
