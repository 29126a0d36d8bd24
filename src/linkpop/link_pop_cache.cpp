#include "linkpop/link_pop_cache.h"

#include "common/archive.h"
#include "common/data_file.h"
#include "common/save_if_changed.h"
#include "common/text.h"

#include <algorithm>
#include <limits>

namespace {

// Pair counts are stored in 16 bits.
constexpr size_t kMaxPairs = std::numeric_limits<uint16_t>::max();

} // namespace

int ClampLinkPopHistorySize(int historySize) {
    return std::clamp(historySize, 0, kLinkPopSlots);
}

// All slots exist from the start, so an index below the clamped history size is valid without
// resizing.
CLinkPopCache::CLinkPopCache() : m_slots(kLinkPopSlots) {}

void CLinkPopCache::Initialise(int historySize) {
    m_nHistorySize = ClampLinkPopHistorySize(historySize);
    m_nCount = 0;
    m_nReplace = 0;
    // An empty cache counts as changed, so it is saved too unless a load finds a file that needs
    // no rewriting.
    m_bChanged = true;
    m_bKeepFile = false;
}

LinkPopLoadStatus CLinkPopCache::Load(const std::string& path,
                                      const std::function<void(const std::string&)>& onDamaged,
                                      const std::function<void(const std::string&)>& onProblem) {
    if (!IsInitialised())
        return LinkPopLoadStatus::NotReady;
    CDataFileRead read = ReadDataFile(path);
    if (read.status == DataFileStatus::Missing)
        return LinkPopLoadStatus::NoFile;
    if (read.status != DataFileStatus::Ok) {
        // From here on Save returns false without writing, which keeps the unreadable file in
        // place until Initialise is called again.
        m_bKeepFile = true;
        if (onProblem)
            onProblem(DataFileProblemText(path, read));
        return LinkPopLoadStatus::Refused;
    }
    const LinkPopLoadStatus status = LoadOwned(std::move(read.bytes), onDamaged);
    // The file is removed here and not in LoadOwned, which also serves LoadBytes, where there is
    // no file.
    if (status == LinkPopLoadStatus::Damaged)
        RemoveDataFile(path);
    return status;
}

LinkPopLoadStatus
CLinkPopCache::LoadBytes(std::string_view bytes,
                         const std::function<void(const std::string&)>& onDamaged) {
    return LoadOwned(std::string(bytes), onDamaged);
}

LinkPopLoadStatus
CLinkPopCache::LoadOwned(std::string bytes,
                         const std::function<void(const std::string&)>& onDamaged) {
    if (!IsInitialised())
        return LinkPopLoadStatus::NotReady;
    std::vector<CSlot> loaded;
    bool bExact = false;
    try {
        // Reading goes into a local list, so data that ends too early cannot leave the slots half
        // replaced; the cache is emptied instead.
        loaded = ReadSlotTable(std::move(bytes), m_nHistorySize, &bExact);
    } catch (const CArchiveEndOfFile& e) {
        m_nCount = 0;
        m_bChanged = true;
        if (onDamaged)
            onDamaged(e.what());
        return LinkPopLoadStatus::Damaged;
    }
    for (size_t i = 0; i < loaded.size(); ++i)
        m_slots[i] = std::move(loaded[i]);
    m_nCount = static_cast<int>(loaded.size());
    m_bChanged = !bExact;
    return LinkPopLoadStatus::Loaded;
}

std::string CLinkPopCache::Serialize() const {
    return WriteSlotTable(m_slots, static_cast<size_t>(std::clamp(m_nCount, 0, m_nHistorySize)));
}

bool CLinkPopCache::Save(const std::string& path,
                         const std::function<void(const std::string&)>& onProblem) {
    return IsInitialised() && !m_bKeepFile &&
           SaveIfChanged(
               path, m_bChanged, [this] { return Serialize(); }, onProblem);
}

int CLinkPopCache::FindSlot(std::string_view site) const {
    for (int i = 0; i < m_nCount; ++i) {
        const CSlot& slot = m_slots[static_cast<size_t>(i)];
        // A slot with a site but no further strings is passed over.
        if (slot.Size() >= 2 && EqualNoCase(slot[0], site))
            return i;
    }
    return -1;
}

bool CLinkPopCache::Lookup(std::string_view site, std::vector<std::string>& names,
                           std::vector<std::string>& counts) const {
    const int found = FindSlot(site);
    if (found < 0)
        return false;
    const CSlot& slot = m_slots[static_cast<size_t>(found)];
    // The strings run site, name, count, name, count. Nine strings give (9 - 1) / 2 = 4 pairs, the
    // last at 7 and 8; a name without a count is dropped.
    const size_t pairs = (slot.Size() - 1) / 2;
    names.clear();
    counts.clear();
    for (size_t j = 0; j < pairs; ++j) {
        names.emplace_back(slot[2 * j + 1]);
        counts.emplace_back(slot[2 * j + 2]);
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
    // While there is room a new site goes behind the used slots, and m_nCount grows after the slot
    // is filled.
    if (m_nCount + 1 <= m_nHistorySize) {
        Refill(m_nCount, site, names, counts);
        ++m_nCount;
        m_bChanged = true;
        return;
    }
    if (m_nCount != m_nHistorySize)
        m_bChanged = true;
    m_nCount = m_nHistorySize;
    // m_nReplace goes round the full table. With a history size of 3 and an empty start, the
    // fourth new site goes to slot 0, the fifth to 1, the sixth to 2 and the seventh to 0 again.
    if (m_nReplace >= m_nHistorySize)
        m_nReplace = 0;
    Refill(m_nReplace, site, names, counts);
    ++m_nReplace;
}

void CLinkPopCache::Refill(int index, std::string_view site, const std::vector<std::string>& names,
                           const std::vector<std::string>& counts) {
    // The shorter list sets the number of pairs, capped at 65535 so that it fits its stored size.
    const size_t pairs = std::min({names.size(), counts.size(), kMaxPairs});
    CSlot slot(site, names, counts, pairs);
    CSlot& old = m_slots[static_cast<size_t>(index)];
    // Storing equal contents leaves m_bChanged alone, so repeating a lookup with the same counts
    // causes no file write.
    if (!(old == slot)) {
        old = std::move(slot);
        m_bChanged = true;
    }
}

void CLinkPopCache::Wipe() {
    if (!IsInitialised())
        return;
    // Wiping an already empty cache is no change to save. The old strings stay in their slots, but
    // no lookup reaches beyond m_nCount.
    if (m_nCount != 0)
        m_bChanged = true;
    m_nCount = 0;
    m_nReplace = 0;
}

std::vector<std::string> CLinkPopCache::Slot(int index) const {
    if (index < 0 || index >= m_nCount)
        return {};
    return m_slots[static_cast<size_t>(index)].Strings();
}
