#pragma once
// The link popularity cache: for recently looked-up sites, the four texts the page showed, in
// memory while the program runs and in "LinkPop.lnp" in the program folder between runs.
// Plain C++; UI thread only (workers reach it through messages to the page).
//
// Usage in the page:
//   construction:    CLinkPopCache m_cache;                 // never initialised: Count() -1
//   initialisation:  m_cache.Initialise(historySize);
//                    if (!clearAtStart) m_cache.Load(DataFolder() + kLinkPopCacheFile,
//                    onDamaged);
//   Go, history:     m_cache.Lookup(site, names, counts)
//   result stored:   m_cache.Store(site, names, counts)
//   Wipe Cache:      m_cache.Wipe()
//   destruction:     m_cache.Save(path, report)  // nothing if never initialised, if the
//                    file was refused at Load, or if nothing changed since it was read/written
//
// File: u16 entry count, then per entry u16 pair count, the site key and the pairs (engine
// name, count text), strings in the archive string encoding, integers little-endian.
#include "common/slot_table.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr const char kLinkPopCacheFile[] = "LinkPop.lnp";
inline constexpr int kLinkPopSlots = 100;

// "History Size" as this page uses it: above 100 gives 100, below 0 gives 0.
int ClampLinkPopHistorySize(int historySize);

enum class LinkPopLoadStatus {
    Loaded,   // read (possibly only the first history-size entries)
    NoFile,   // could not be opened: the cache stays empty
    Damaged,  // ended early: reported, cache empty, file deleted
    NotReady, // Initialise was not called: nothing done
    Refused,  // there but unreadable or no regular file: reported, cache empty, file kept
};

class CLinkPopCache {
public:
    CLinkPopCache();

    // Count 0, replacement index 0, the history size clamped.
    void Initialise(int historySize);
    bool IsInitialised() const { return m_nCount >= 0; }

    // onProblem gets a message naming the file when it is Refused.
    LinkPopLoadStatus Load(const std::string& path,
                           const std::function<void(const std::string&)>& onDamaged = {},
                           const std::function<void(const std::string&)>& onProblem = {});
    // Load without the file: nothing is deleted on Damaged.
    LinkPopLoadStatus LoadBytes(std::string_view bytes,
                                const std::function<void(const std::string&)>& onDamaged = {});
    std::string Serialize() const;
    // Writes Serialize() by atomic replace when the cache changed since its file was read or
    // last written. False (nothing written) when never initialised or refused at Load, or when
    // the write failed or was refused (the old file stays; onProblem gets the message).
    bool Save(const std::string& path,
              const std::function<void(const std::string&)>& onProblem = {});
    bool IsChanged() const { return m_bChanged; }

    // The first slot in use with at least two strings whose key equals site ignoring case:
    // names and counts get its pairs in stored order.
    bool Lookup(std::string_view site, std::vector<std::string>& names,
                std::vector<std::string>& counts) const;
    // Refills the slot of an equal key (the key takes the new capitals), else the next free
    // slot below the history size, else the slot at the replacement index, which advances.
    // Pairs are taken up to the shorter list.
    void Store(std::string_view site, const std::vector<std::string>& names,
               const std::vector<std::string>& counts);
    // Count and replacement index 0; the slots' strings stay.
    void Wipe();

    int Count() const { return m_nCount; }
    int ReplacementIndex() const { return m_nReplace; }
    int HistorySize() const { return m_nHistorySize; }
    // Site key, then name and count of each pair; empty when index is not below Count().
    std::vector<std::string> Slot(int index) const;

private:
    LinkPopLoadStatus LoadOwned(std::string bytes,
                                const std::function<void(const std::string&)>& onDamaged);
    int FindSlot(std::string_view site) const;
    void Refill(int index, std::string_view site, const std::vector<std::string>& names,
                const std::vector<std::string>& counts);

    std::vector<CSlot> m_slots;
    int m_nCount = -1;
    int m_nReplace = 0;
    int m_nHistorySize = 20;
    bool m_bChanged = true;   // a missing file is written at the end
    bool m_bKeepFile = false; // refused at Load: never replaced in this run
};
