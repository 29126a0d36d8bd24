#include "keywords/suggestion_cache.h"

#include "common/archive.h"
#include "common/data_file.h"
#include "common/save_if_changed.h"
#include "common/text.h"

#include <algorithm>
#include <limits>

int ClampHistorySize(int historySize) {
    return std::clamp(historySize, 0, kMaxHistorySize);
}

std::string CacheFileName(std::string_view sourceName) {
    return std::string(sourceName) + ".sfk";
}

void CSuggestionCache::Initialise(int historySize) {
    m_nHistorySize = ClampHistorySize(historySize);
    m_nCount = 0;
    m_nReplace = 0;
    m_slots.clear();
    // An empty cache may differ from whatever the file holds, so it counts as changed until a load
    // settles it. Without a load, the next Save replaces the file.
    m_bChanged = true;
    m_bKeepFile = false;
}

CacheLoadStatus CSuggestionCache::Load(const std::string& path,
                                       const std::function<void(const std::string&)>& onDamaged,
                                       const FileProblemFn& onProblem) {
    if (!IsLoaded())
        return CacheLoadStatus::NotReady;
    CDataFileRead read = ReadDataFile(path);
    if (read.status == DataFileStatus::Missing)
        return CacheLoadStatus::NoFile;
    if (read.status != DataFileStatus::Ok) {
        // Only saving is blocked: the count stays as it was, so the cache goes on working in
        // memory.
        m_bKeepFile = true;
        if (onProblem)
            onProblem(DataFileProblemText(path, read));
        return CacheLoadStatus::Refused;
    }
    const CacheLoadStatus status = LoadOwned(std::move(read.bytes), onDamaged);
    if (status == CacheLoadStatus::Damaged)
        RemoveDataFile(path);
    return status;
}

CacheLoadStatus
CSuggestionCache::LoadBytes(std::string_view bytes,
                            const std::function<void(const std::string&)>& onDamaged) {
    return LoadOwned(std::string(bytes), onDamaged);
}

CacheLoadStatus
CSuggestionCache::LoadOwned(std::string bytes,
                            const std::function<void(const std::string&)>& onDamaged) {
    if (!IsLoaded())
        return CacheLoadStatus::NotReady;
    // Read into a local table, so m_slots is replaced only once the whole read has succeeded.
    std::vector<CSlot> slots;
    bool bExact = false;
    try {
        slots = ReadSlotTable(std::move(bytes), m_nHistorySize, &bExact);
    } catch (const CArchiveEndOfFile& e) {
        m_slots.clear();
        // The count becomes 0, not -1, so the cache stays usable and Save can write a new file.
        m_nCount = 0;
        m_bChanged = true;
        if (onDamaged)
            onDamaged(e.what());
        return CacheLoadStatus::Damaged;
    }
    m_slots = std::move(slots);
    m_nCount = static_cast<int>(m_slots.size());
    // A table that was not read back exactly counts as changed, so that Save writes the form held
    // in memory. The replacement index is not restored: after Initialise and a load, rotation
    // starts at slot 0.
    m_bChanged = !bExact;
    return CacheLoadStatus::Loaded;
}

std::string CSuggestionCache::Serialize() const {
    // Before Initialise the count is -1, which as a size_t would be huge; the lower bound turns it
    // into 0. Slots left over from a Wipe lie beyond the count and are not written.
    return WriteSlotTable(m_slots,
                          static_cast<size_t>(std::max(0, std::min(m_nCount, m_nHistorySize))));
}

bool CSuggestionCache::Save(const std::string& path, const FileProblemFn& onProblem) {
    return IsLoaded() && !m_bKeepFile &&
           SaveIfChanged(
               path, m_bChanged, [this] { return Serialize(); }, onProblem);
}

bool CSuggestionCache::Lookup(std::string_view seed, std::vector<std::string>& words,
                              std::vector<std::string>& counts) const {
    for (int i = 0; i < m_nCount; ++i) {
        const CSlot& slot = m_slots[static_cast<size_t>(i)];
        // A slot holding just its seed has no rows and does not count as a hit.
        if (slot.Size() <= 1 || !EqualNoCase(slot[0], seed))
            continue;
        words.clear();
        counts.clear();
        // Index 0 is the seed, then word and count alternate. Size 5 gives rows at k = 1 and 3;
        // size 4 gives only k = 1, as the last word has no count.
        for (size_t k = 1; k + 1 < slot.Size(); k += 2) {
            // Copies, so that cutting a long text leaves the stored slot whole.
            std::string w(slot[k]), c(slot[k + 1]);
            CutLongText(w);
            CutLongText(c);
            words.push_back(std::move(w));
            counts.push_back(std::move(c));
        }
        return true;
    }
    return false;
}

void CSuggestionCache::WriteSlot(int index, std::string_view seed,
                                 const std::vector<std::string>& words,
                                 const std::vector<std::string>& counts) {
    CSlot slot(seed, words, counts, std::min(words.size(), counts.size()));
    // After a Wipe the old slots are still in the vector and are reused without growing it. The
    // reference below is taken after the resize, which may move the slots.
    if (static_cast<size_t>(index) >= m_slots.size())
        m_slots.resize(static_cast<size_t>(index) + 1);
    CSlot& old = m_slots[static_cast<size_t>(index)];
    // A cached seed shown again stores the same rows: that is no change worth a write.
    if (!(old == slot)) {
        old = std::move(slot);
        m_bChanged = true;
    }
}

void CSuggestionCache::Store(std::string_view seed, const std::vector<std::string>& words,
                             const std::vector<std::string>& counts) {
    if (!IsLoaded() || m_nHistorySize == 0)
        return; // no slot could ever be in use
    for (int i = 0; i < m_nCount; ++i) {
        const CSlot& slot = m_slots[static_cast<size_t>(i)];
        if (slot.Size() > 1 && EqualNoCase(slot[0], seed)) {
            WriteSlot(i, seed, words, counts);
            return;
        }
    }
    // m_bChanged is set here as well because WriteSlot may see no difference: after a Wipe,
    // storing the seed and rows that slot 0 still holds changes only the count, yet the file must
    // change.
    if (m_nCount + 1 <= m_nHistorySize) {
        WriteSlot(m_nCount, seed, words, counts);
        ++m_nCount;
        m_bChanged = true;
        return;
    }
    if (m_nCount != m_nHistorySize)
        m_bChanged = true;
    m_nCount = m_nHistorySize;
    // The index is wrapped before use, not after the increment. With a history size of 3, new
    // seeds replace slots 0, 1 and 2; the index is then 3 and goes back to 0.
    if (m_nReplace >= m_nHistorySize)
        m_nReplace = 0;
    WriteSlot(m_nReplace, seed, words, counts);
    ++m_nReplace;
}

void CSuggestionCache::Wipe() {
    if (!IsLoaded())
        return;
    if (m_nCount != 0)
        m_bChanged = true;
    // The slots keep their contents, but a count of 0 puts them out of reach of Lookup, Slot and
    // Serialize.
    m_nCount = 0;
    m_nReplace = 0;
}

std::vector<std::string> CSuggestionCache::Slot(int index) const {
    if (index < 0 || index >= m_nCount || static_cast<size_t>(index) >= m_slots.size())
        return {};
    return m_slots[static_cast<size_t>(index)].Strings();
}

// Seed history.

std::string HistorySection(const IProfileAccess& store, std::string_view sourceName) {
    if (store.GetProfileInt("Settings", "Shared DDL", 0) != 0)
        return "Shared List";
    return std::string(sourceName);
}

std::vector<std::string> LoadSeedHistory(const IProfileAccess& store, std::string_view sourceName) {
    const std::string section = HistorySection(store, sourceName);
    // The list never holds more than the largest history size and one; a larger Count can only
    // come from a damaged settings file and would stall the tab reading empty keys.
    const int count = std::min(store.GetProfileInt(section, "Count", 0), kMaxHistorySize + 1);
    std::vector<std::string> list;
    for (int k = 1; k <= count; ++k) {
        std::string entry = store.GetProfileString(section, std::to_string(k), {});
        if (!entry.empty())
            list.push_back(std::move(entry));
    }
    return list;
}

bool AddToSeedHistory(IProfileAccess& store, std::string_view sourceName, int historySize,
                      std::vector<std::string>& list, std::string_view text) {
    const std::string section = HistorySection(store, sourceName);
    std::string seed = Trim(text);
    if (seed.empty())
        return false;
    const auto same = std::find_if(list.begin(), list.end(),
                                   [&](const std::string& e) { return EqualNoCase(e, seed); });
    // An equal entry only moves to the top, so the length stays the same. Otherwise the list may
    // grow to one more than the history size: with 20, a list of 20 becomes 21, and from then on
    // the last entry makes room. The clamped size is at least 0, so pop_back never meets an empty
    // list.
    if (same != list.end())
        list.erase(same);
    else if (static_cast<long long>(list.size()) > ClampHistorySize(historySize))
        list.pop_back();
    list.insert(list.begin(), std::move(seed));
    // Inserting at the top shifts the positions, so the keys are rewritten from "1" on. Keys left
    // above "Count" are not read.
    for (size_t i = 0; i < list.size(); ++i)
        store.WriteProfileString(section, std::to_string(i + 1), list[i]);
    store.WriteProfileInt(section, "Count", static_cast<int>(list.size()));
    return true;
}

void WipeSeedHistory(IProfileAccess& store, std::string_view sourceName) {
    // The entries themselves stay in the store; a zero "Count" is enough for LoadSeedHistory to
    // return none.
    store.WriteProfileInt(std::string(sourceName), "Count", 0);
}
