#pragma once
// CLiveSession: one Live run's whole life, for the tab and the command line alike.
//
// The face (page or command line) reads the settings once into a CLiveSettings, makes the
// session (std::make_shared) with a sink and Start()s it with the program's worker set. The
// session plans the queries of every seed within the budget and starts a CLiveRun, which
// records the run in the history on its workers. Answers, lines and progress reach the sink
// from those workers as they come; once the last query is in, the last worker merges the
// answers, compares with the previous run of the same seeds and settings (only the queries
// both runs really answered count), groups and scores the keywords, asks Wikipedia for their
// demand (when on) and hands the sink one CLiveResult. Abort() (any thread) stops the
// transfers at once; an aborted session reports nothing more. No Qt here.
//
// The free functions below read past runs from a store without the network (a worker's job:
// they touch the database).
#include "live/live_compare.h"
#include "live/live_demand_fetch.h"
#include "live/live_expansion.h"
#include "live/live_map_layout.h"
#include "live/live_merge.h"
#include "live/live_run.h"
#include "live/live_xlsx.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// What the Live tab's settings ([Live] in the settings file) say, read once.
struct CLiveSettings {
    std::vector<std::string> sources; // keys of the chosen services
    ELiveExpansion expansion = ELiveExpansion::Seed;
    bool secondLevel = false;
    size_t budget = 300; // suggestion requests
    std::chrono::milliseconds interval{750};
    std::chrono::milliseconds timeout{10000};
    std::string lang = "en", country = "us";
    bool refresh = false;
    bool demand = true;
    size_t demandBudget = kDefaultDemandBudget;
};

struct CLiveSessionSetup {
    std::vector<CLiveSource> sources; // every service the tab knows (a row's bit i is sources[i])
    CLiveSettings settings;
    std::vector<std::string> seeds; // one or more
    std::string titlesUrl = kDefaultWikiTitlesUrl;
    std::string pageviewsUrl = kDefaultWikiPageviewsUrl;
    std::string userAgent;
    std::shared_ptr<CLiveHistory> history; // may be null: no history, no cache, no comparison
    std::shared_ptr<CLiveClock> clock = std::make_shared<CLiveClock>();
};

// A run's list and what is known of each keyword.
struct CLiveResult {
    std::vector<CLiveRow> rows;        // merged, first answers first; isNew from the comparison
    std::vector<CLiveInsight> insight; // one per row
    std::vector<std::vector<std::optional<int64_t>>> monthly; // per row, views of months
    std::vector<std::string> months;                          // "YYYY-MM", oldest first
    std::vector<std::string> gone;
    std::vector<std::pair<std::string, size_t>> groups; // name, keywords; "other" last
    std::vector<std::string> sourceNames;               // bit i of a row's sources
    std::string seed;                                   // the run's seeds, one per line
    int64_t runId = 0;
    std::time_t started = 0;
    bool hasPrevious = false;
    std::time_t previousStarted = 0;
    CLiveChange change;
    size_t newCount = 0;
    bool allAnswered = true; // every query planned got a good answer
    bool demandAsked = false;
    size_t demandRequests = 0;

    // "120 keywords, 8 new, 3 gone since 2026-12-30 14:05" (local time), with a note when the
    // comparison is partial.
    std::string Summary() const;
};

class ILiveSessionSink {
public:
    virtual ~ILiveSessionSink() = default;
    // On the run's workers, one call at a time, never after Abort().
    virtual void OnBegun(const CLiveBegun&) {}
    // answer.source is an index into the setup's sources.
    virtual void OnAnswer(const CLiveAnswer&) {}
    virtual void OnLine(const std::string& line) = 0;
    virtual void OnProgress(const CLiveProgress&) {}
    // status.source is an index among the chosen services, in the order of the setup's.
    virtual void OnSourceStatus(const CLiveSourceStatus&) {}
    virtual void OnDemandProgress(size_t /*done*/, size_t /*planned*/) {}
    // Once, when the run ended without an abort.
    virtual void OnResult(const CLiveResult& result) = 0;
};

class CLiveSession : public std::enable_shared_from_this<CLiveSession> {
public:
    CLiveSession(CLiveSessionSetup setup, std::shared_ptr<ILiveSessionSink> sink);
    CLiveSession(const CLiveSession&) = delete;
    CLiveSession& operator=(const CLiveSession&) = delete;

    // The queries planned (the budget applied), before the run starts.
    size_t Planned() const;
    size_t LeftOut() const { return m_pRun->LeftOut(); }
    void Start(const CLiveRun::Spawner& spawn);
    void Abort();
    bool Aborted() const { return m_bAbort.load(); }
    const CLiveSessionSetup& Setup() const { return m_setup; }
    const std::string& SeedText() const { return m_strSeed; }
    const std::string& SeedKey() const { return m_strSeedKey; }
    const std::string& SettingsKey() const { return m_strSettings; }

private:
    class CRunSink;
    friend class CRunSink;
    void Begun(const CLiveBegun& begun);
    void Answer(const CLiveAnswer& answer);
    void Progress(const CLiveProgress& progress);
    void Finished();

    CLiveSessionSetup m_setup;
    std::shared_ptr<ILiveSessionSink> m_sink;
    std::vector<size_t> m_chosen; // run source -> index into m_setup.sources
    std::string m_strSeed, m_strSeedKey, m_strSettings;
    std::shared_ptr<CRunSink> m_pRunSink;
    std::shared_ptr<CLiveRun> m_pRun;
    std::atomic<bool> m_bAbort{false};
    // Touched by the run's workers, one sink call at a time.
    std::vector<CLiveStoredQuery> m_answers;
    std::optional<CLiveStoredRun> m_previous;
    int64_t m_nRunId = 0;
    CLiveProgress m_last;
    std::time_t m_started = 0;
    std::mutex m_fetchMutex;
    CLiveDemandFetch* m_pFetch = nullptr; // while demand is asked
};

// The queries of several seeds: each seed's expansions in turn, without repeats.
std::vector<std::string> LivePlanQueries(const std::vector<std::string>& seeds,
                                         ELiveExpansion mode);
// The seeds of a text pasted one per line (blank lines dropped, blanks collapsed, repeats
// ignoring case dropped).
std::vector<std::string> LiveSeedsOfText(std::string_view text);
// What the history keeps of seeds: the text (one per line) and "the same seeds" key.
std::string LiveSeedText(const std::vector<std::string>& seeds);
std::string LiveSeedKey(const std::vector<std::string>& seeds);
// "sources=google,bing;expansion=az;second=0;lang=en;country=us": runs compared share it.
std::string LiveSettingsKey(const std::vector<CLiveSource>& sources, const CLiveSettings& s);

// The line told once when demand figures are first asked, for a user who acknowledged the
// notice of the services before demand existed.
std::string LiveDemandNoticeLine();

// The list of a set of answered queries (good answers only count), with groups and scores;
// demand is filled from the store's figures only (no network). seeds and lang shape groups.
CLiveResult LiveResultOf(const std::vector<CLiveStoredQuery>& queries,
                         const std::vector<CLiveSource>& sources,
                         const std::vector<std::string>& seeds, ELiveExpansion mode,
                         const std::string& lang);

// A past run from the store (that run alone is read), without the network: its list with the
// store's demand figures, and compared with the run before it of the same seeds and settings.
// The figures are taken however old they are, so the time of reading does not matter. Nothing
// found for a run that is not there; a failure carries the store's line.
CFound<CLiveResult> LoadLiveRun(CLiveStore& store, int64_t runId,
                                const std::vector<CLiveSource>& sources);
// A run stopped before its end, as far as its list got (rows in the list's order): marked by
// the comparison of the queries it answered with the previous run's. The queries it never
// asked count neither as new nor as gone, as a paused source's do, and the comparison is then
// partial. No groups or figures: a stopped run has none.
CLiveResult LiveStoppedResult(std::vector<CLiveRow> rows,
                              const std::vector<CLiveStoredQuery>& answered,
                              const CLiveStoredRun& previous);
// What an export writes: the list, then (withGone) the gone keywords as rows marked "gone".
struct CLiveExport {
    std::vector<CLiveRow> rows;
    std::vector<CLiveInsight> insight;
    std::vector<const CLiveRow*> Pointers() const;
};
CLiveExport LiveExportOf(const CLiveResult& result, bool withGone);
// The map's groups: each group's keywords weighted by their views, else by their score.
std::vector<CLiveMapGroupIn> LiveMapGroupsOf(const CLiveResult& result);

// Two past runs compared (either order: the older is the one started first).
CFound<CLiveChange> CompareStoredRuns(CLiveStore& store, int64_t a, int64_t b);
