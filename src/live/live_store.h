#pragma once
// CLiveStore: the Live tab's history, one SQLite file ("live.sqlite" in the data folder).
//
// The page opens it once (UI thread); the run's workers then save and look up answers from
// their own threads: every member takes the store's lock. A file that cannot be used (damaged,
// locked, read-only, another program's or a newer one) and any failed write leave the store
// closed with LastError() saying why; callers then go on without history. A failed read comes
// back as a failure carrying its line, told apart from "nothing there". The file is never
// deleted or replaced. Schema: docs/live-database.md; versioned by user_version, migrated
// step by step (storage/database.h has the open rules).
#include "storage/database.h"

#include <atomic>
#include <cstdint>
#include <ctime>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

inline constexpr int kLiveSchemaVersion = 2;
inline constexpr char kLiveDatabaseName[] = "live.sqlite";

// What Wikipedia said of a keyword: the article it leads to (none: no article), and when.
struct CWikiTitle {
    std::optional<std::string> title;
    std::time_t checked = 0;
};

// An article's monthly views ("YYYY-MM" -> views; months without data absent), and when they
// were fetched.
struct CWikiViews {
    std::map<std::string, int64_t> months;
    std::time_t fetched = 0;
};

// One query of a stored run as it was asked and answered.
struct CLiveStoredQuery {
    std::string source; // the source's key
    std::string query;
    std::string status; // "ok" for an answer (see docs/live-database.md)
    bool fromCache = false;
    std::vector<std::string> suggestions; // suggestion i has position i + 1
};

struct CLiveStoredRun {
    int64_t id = 0;
    std::time_t started = 0;
    std::vector<std::string> keywords; // every suggestion of the run, first answers first
    // The queries as asked: what a later run is compared on, however far that one gets.
    std::vector<CLiveStoredQuery> queries;
};

// A past run as a list of runs shows it.
struct CLiveRunInfo {
    int64_t id = 0;
    std::string seed, seedKey, settings;
    std::time_t started = 0;
    std::time_t finished = 0; // 0: never finished (the program ended mid-run)
    bool aborted = false;
    size_t queries = 0;  // asked or taken from the stored answers
    size_t answered = 0; // of them with status "ok"
    size_t keywords = 0; // different suggestions (ignoring ASCII case)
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
    // The latest completed run before runId with the same seed key and settings, with its
    // queries; a failure when the history cannot be read (the store stays open: the run can
    // still be kept).
    CFound<CLiveStoredRun> PreviousRun(const std::string& seedKey, const std::string& settings,
                                       int64_t runId);

    // The runs of a seed key (every settings), newest first; with an empty key, the runs of
    // every seed. At most limit runs.
    CFound<std::vector<CLiveRunInfo>> Runs(const std::string& seedKey, size_t limit = 200);
    // One run as the list shows it; nothing found for a run that is not there.
    CFound<CLiveRunInfo> Run(int64_t runId);
    // One run's queries with their suggestions, in the order they were asked; nothing found
    // for a run that is not there.
    CFound<std::vector<CLiveStoredQuery>> RunQueries(int64_t runId);

    // A good answer to the same request (source and address) asked at or after notBefore,
    // found with the time it was asked. When the stored answers cannot be read, the first call
    // fails with the line to show, and the later ones find nothing: each request is then sent.
    CFound<std::time_t> FreshAnswer(const std::string& source, const std::string& url,
                                    std::time_t notBefore, std::vector<std::string>& suggestions,
                                    std::time_t* asked = nullptr);
    // One query of a run and its suggestions (status "ok" for a good answer).
    bool SaveQuery(int64_t runId, const std::string& source, const std::string& query,
                   const std::string& url, std::time_t asked, const std::string& status,
                   bool fromCache, const std::vector<std::string>& suggestions);

    // Demand figures, kept per Wikipedia project ("en.wikipedia"); asked again when old.
    CFound<CWikiTitle> WikiTitle(const std::string& project, const std::string& keyword);
    bool
    SaveWikiTitles(const std::string& project,
                   const std::vector<std::pair<std::string, std::optional<std::string>>>& titles,
                   std::time_t now);
    CFound<CWikiViews> WikiViews(const std::string& project, const std::string& title);
    // Replaces what is kept of the article's views.
    bool SaveWikiViews(const std::string& project, const std::string& title,
                       const std::map<std::string, int64_t>& months, std::time_t now);

    int SchemaVersion() const;

private:
    std::string Line(const std::string& what, const CStorageError& error) const;
    bool Fail(const std::string& what, const CStorageError& error);

    mutable std::mutex m_mutex;
    CDatabase m_db;
    std::atomic<bool> m_bOpen{false};
    bool m_bCacheBroken = false; // the stored answers could not be read: said once
    std::string m_strError;
    std::string m_strPath;
};
