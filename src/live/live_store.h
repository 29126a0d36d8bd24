#pragma once
// CLiveStore: the Live tab's history, one SQLite file ("live.sqlite" in the data folder).
//
// The page opens it once (UI thread); the run's workers then save and look up answers from
// their own threads: every member takes the store's lock. Any failure (a damaged, locked or
// foreign file) leaves the store closed with LastError() saying why; callers then go on
// without history. The file is never deleted or replaced. Schema: docs/live-database.md;
// versioned by user_version, migrated step by step.
#include <atomic>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

inline constexpr int kLiveSchemaVersion = 1;
inline constexpr char kLiveDatabaseName[] = "live.sqlite";

struct CLiveStoredRun {
    int64_t id = 0;
    std::time_t started = 0;
    std::vector<std::string> keywords; // every suggestion of the run, first answers first
};

class CLiveStore {
public:
    CLiveStore() = default;
    ~CLiveStore();
    CLiveStore(const CLiveStore&) = delete;
    CLiveStore& operator=(const CLiveStore&) = delete;

    // Opens (creating or migrating) the database; false with LastError() on failure.
    bool Open(const std::string& path);
    void Close();
    bool IsOpen() const;
    std::string LastError() const;

    // A new run; 0 when the store is closed or the write failed.
    int64_t BeginRun(const std::string& seed, const std::string& seedKey,
                     const std::string& settings, std::time_t now);
    void FinishRun(int64_t runId, std::time_t now, bool aborted);
    // The latest completed run before runId with the same seed key and settings.
    std::optional<CLiveStoredRun> PreviousRun(const std::string& seedKey,
                                              const std::string& settings, int64_t runId);

    // A good answer to the same request (source and address) asked at or after notBefore.
    bool FreshAnswer(const std::string& source, const std::string& url, std::time_t notBefore,
                     std::vector<std::string>& suggestions, std::time_t* asked = nullptr);
    // One query of a run and its suggestions (status "ok" for a good answer).
    bool SaveQuery(int64_t runId, const std::string& source, const std::string& query,
                   const std::string& url, std::time_t asked, const std::string& status,
                   bool fromCache, const std::vector<std::string>& suggestions);

    int SchemaVersion() const;

private:
    bool Fail(const std::string& what);
    bool Exec(const char* sql);
    bool Migrate();

    mutable std::mutex m_mutex;
    sqlite3* m_db = nullptr;
    std::atomic<bool> m_bOpen{false};
    std::string m_strError;
    std::string m_strPath;
};
