#pragma once
// The suggestion cache of a keyword page (recent seeds and their rows, kept in
// "<source name>.sfk" in the program folder) and the seed history of its drop-down (kept in
// the settings store). Plain C++; UI thread only (workers never touch either).
//
// Usage in the page:
//   construction:    CSuggestionCache m_cache;              // not loaded: IsLoaded() false
//   initialisation:  m_cache.Initialise(Profile().GetProfileInt("Settings", "History Size", 20));
//                    if (!Profile().GetProfileInt("Settings", "Clear Cache at Start", 0))
//                        m_cache.Load(path, [](const std::string& text) { AfxMessageBox(text); },
//                                     [path](const std::string& text) {
//                                         ReportFileProblem(path, text); });
//   Go:              if (m_cache.Lookup(seed, m_words, m_counts)) ... cache hit
//   results ready:   m_cache.Store(Trim(seed), words, counts);
//   Wipe Cache:      m_cache.Wipe(); WipeSeedHistory(access, m_strSourceName);
//   destruction:     m_cache.Save(path, report);
//                    (does nothing when the cache was never initialised, when nothing changed
//                    since the file was read or written, or when the file was refused)
//   history:         CProfileAccessOf<SettingsStore> access(Profile());
//                    std::vector<std::string> list = LoadSeedHistory(access, m_strSourceName);
//                    AddToSeedHistory(access, m_strSourceName, m_cache.HistorySize(), list, text);
//                    then refill the drop-down from list and select entry 0.
//
// The table holds as many slots as the history size allows (at most 1000), so no history
// size can make it overrun.
#include "common/slot_table.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr int kMaxHistorySize = 1000;
// "History Size" as the cache and history use it: above 1000 gives 1000, below 0 gives 0.
int ClampHistorySize(int historySize);

// "<source name>.sfk", e.g. "Overture UK.sfk".
std::string CacheFileName(std::string_view sourceName);

enum class CacheLoadStatus {
    Loaded,   // the file was read (possibly cut to the history size)
    NoFile,   // the file could not be opened: the cache stays empty
    Damaged,  // the file ended early: message reported, cache empty, file deleted
    NotReady, // Initialise was not called first: nothing done
    Refused,  // the file is there but could not be read, or is no regular file: reported,
              // cache empty, and the file is left alone for the whole run
};

using FileProblemFn = std::function<void(const std::string& text)>;

class CSuggestionCache {
public:
    // Count -1 ("never loaded"), no slots.
    CSuggestionCache() = default;

    // Count 0, replacement index 0, history size clamped; forgets any slots.
    void Initialise(int historySize);
    bool IsLoaded() const { return m_nCount != -1; }

    // Reads the cache file into slots 0, 1, ... (at most the history size entries). If it
    // ends early, onDamaged gets ArchiveEndOfFileText() (before the file is deleted), the
    // cache becomes empty and the file is deleted; other files are never touched. A file that
    // cannot be read (or is no regular file) is Refused: onProblem gets a message naming it.
    CacheLoadStatus Load(const std::string& path,
                         const std::function<void(const std::string&)>& onDamaged = {},
                         const FileProblemFn& onProblem = {});
    // Load's reading of the file's bytes, without the file: on Damaged, onDamaged is called
    // and the cache is empty; nothing is deleted.
    CacheLoadStatus LoadBytes(std::string_view bytes,
                              const std::function<void(const std::string&)>& onDamaged = {});
    // The file's bytes for the first min(count, history size) slots.
    std::string Serialize() const;
    // Writes Serialize() by atomic replace when the cache changed since the file was read or
    // last written. False when not loaded or refused at Load (nothing written), or when the
    // write failed or was refused (old file kept; onProblem gets a message naming the file).
    bool Save(const std::string& path, const FileProblemFn& onProblem = {});
    // Whether the cache differs from what its file held when read or last written.
    bool IsChanged() const { return m_bChanged; }

    // First slot in use with at least one row whose seed equals seed ignoring case: words
    // and counts are replaced by its rows (fields of 256 bytes or more cut to 254) and true
    // is returned. Otherwise false and both lists are left alone.
    bool Lookup(std::string_view seed, std::vector<std::string>& words,
                std::vector<std::string>& counts) const;
    // Overwrites the slot of an equal seed (ignoring case), else appends while below the
    // history size, else overwrites the slot at the replacement index and advances it.
    // Rows are taken pairwise up to the shorter list.
    void Store(std::string_view seed, const std::vector<std::string>& words,
               const std::vector<std::string>& counts);
    // Count and replacement index 0 (when loaded).
    void Wipe();

    int Count() const { return m_nCount; }
    int ReplacementIndex() const { return m_nReplace; }
    int HistorySize() const { return m_nHistorySize; }
    // Slot contents: the seed, then word and count of each row in turn. Empty when index is
    // not below Count().
    std::vector<std::string> Slot(int index) const;

private:
    CacheLoadStatus LoadOwned(std::string bytes,
                              const std::function<void(const std::string&)>& onDamaged);
    void WriteSlot(int index, std::string_view seed, const std::vector<std::string>& words,
                   const std::vector<std::string>& counts);

    std::vector<CSlot> m_slots;
    int m_nCount = -1;
    int m_nReplace = 0;
    int m_nHistorySize = 20;
    bool m_bChanged = true;   // a missing file is written at the end
    bool m_bKeepFile = false; // refused at Load: never replaced in this run
};

// The settings the history needs, behind a small interface so this stays free of Qt.
class IProfileAccess {
public:
    virtual ~IProfileAccess() = default;
    virtual int GetProfileInt(const std::string& section, const std::string& key,
                              int nDefault) const = 0;
    virtual bool WriteProfileInt(const std::string& section, const std::string& key,
                                 int nValue) = 0;
    virtual std::string GetProfileString(const std::string& section, const std::string& key,
                                         const std::string& strDefault) const = 0;
    virtual bool WriteProfileString(const std::string& section, const std::string& key,
                                    const std::string& strValue) = 0;
};

// Adapts any store with the same four member functions (the program's SettingsStore).
template <class Store> class CProfileAccessOf : public IProfileAccess {
public:
    explicit CProfileAccessOf(Store& store) : m_store(store) {}
    int GetProfileInt(const std::string& s, const std::string& k, int d) const override {
        return m_store.GetProfileInt(s, k, d);
    }
    bool WriteProfileInt(const std::string& s, const std::string& k, int v) override {
        return m_store.WriteProfileInt(s, k, v);
    }
    std::string GetProfileString(const std::string& s, const std::string& k,
                                 const std::string& d) const override {
        return m_store.GetProfileString(s, k, d);
    }
    bool WriteProfileString(const std::string& s, const std::string& k,
                            const std::string& v) override {
        return m_store.WriteProfileString(s, k, v);
    }

private:
    Store& m_store;
};

// "Shared List" while "Shared DDL" (section "Settings") is non-zero, else the source name;
// chosen anew at every call.
std::string HistorySection(const IProfileAccess& store, std::string_view sourceName);
// The entries "1".."Count" of the section, most recent first, empty values skipped.
std::vector<std::string> LoadSeedHistory(const IProfileAccess& store, std::string_view sourceName);
// Puts the trimmed text at the top of list (removing an equal entry ignoring case, or the
// last entry when the list holds more than historySize), writes the list and "Count" to the
// section. Returns false, changing nothing, when the trimmed text is empty. The caller
// refills its drop-down from list and selects entry 0.
bool AddToSeedHistory(IProfileAccess& store, std::string_view sourceName, int historySize,
                      std::vector<std::string>& list, std::string_view text);
// "Count" = 0 in the source's own section (never the shared one).
void WipeSeedHistory(IProfileAccess& store, std::string_view sourceName);
