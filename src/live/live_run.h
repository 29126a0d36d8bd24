#pragma once
// CLiveRun: one Live lookup: the queries of a seed sent to several services at once.
//
// UI thread: fill a CLiveRunConfig, make the run (std::make_shared), give it a sink and
// Start() it with a function that starts threads (the program's worker set). Each chosen
// source gets one worker: one request in flight per source, at least the interval between a
// source's requests, sources side by side. The first worker opens the history (once per
// CLiveHistory), finds the previous run and records this one before any request; the last
// one records its end. Nothing of the history runs on the caller's thread. The begin, answers,
// lines and progress reach the sink from the workers; the sink decides how they get to the
// page (the page's link). Abort() (any thread) stops every transfer at once and the run is
// recorded as aborted at that time; after it the sink hears nothing more. The run lives as
// long as a worker holds it. No Qt here.
#include "live/live_clock.h"
#include "live/live_pacer.h"
#include "live/live_sources.h"
#include "live/live_store.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

// The history file of the runs: opened by the first run that needs it (on that run's worker)
// and shared by the runs after it. Once it fails, later runs go without it; the reason is
// told once. Any thread.
class CLiveHistory {
public:
    explicit CLiveHistory(std::string path) : m_strPath(std::move(path)) {}
    // Opens the file the first time (waiting, on a worker, while another run opens it); null
    // when it cannot be used.
    std::shared_ptr<CLiveStore> Store();
    // Why the history stopped working, the first time this is asked after it stopped; empty
    // otherwise. Never waits for a worker inside the store.
    std::string TakeProblem();

private:
    std::string m_strPath;
    std::once_flag m_once;
    std::atomic<bool> m_bOpened{false};
    std::shared_ptr<CLiveStore> m_pStore;
    std::atomic<bool> m_bSaid{false};
};

struct CLiveRunConfig {
    std::vector<CLiveSource> sources; // the chosen ones, in the order of the tab
    std::vector<std::string> queries; // first level, the seed first
    bool secondLevel = false;         // each first-level suggestion is asked once more
    size_t budget = 300;              // requests planned in all
    std::chrono::milliseconds interval{750};
    std::chrono::milliseconds timeout{10000};
    // Retry-After up to this long is waited out; longer pauses the source for the run.
    std::chrono::milliseconds shortRetry{30000};
    bool refresh = false; // ask the services even when the store has the answer
    std::chrono::seconds maxAge{24 * 3600};
    uint64_t byteLimit = 512 * 1024;
    std::string lang = "en", country = "us";
    std::string userAgent;
    std::shared_ptr<CLiveHistory> history; // may be null or unusable: no cache, no history
    // What the history records of the run, and the key its previous run is found by.
    std::string seed, seedKey, settings;
    // The run's time and waits (a test gives one it moves itself).
    std::shared_ptr<CLiveClock> clock = std::make_shared<CLiveClock>();
};

// The history's part at the start of a run.
struct CLiveBegun {
    int64_t runId = 0; // 0: not recorded
    std::optional<CLiveStoredRun> previous;
};

struct CLiveAnswer {
    size_t source = 0; // index into the config's sources
    std::string query;
    std::vector<std::string> suggestions;
    bool fromCache = false;
};

struct CLiveProgress {
    size_t done = 0;
    size_t planned = 0;
    std::chrono::milliseconds left{0};
    size_t leftOut = 0; // queries the budget kept out of the plan
};

// How one source fares in the run: what the user reads of it is one line, updated in place,
// rather than a line per failed query.
struct CLiveSourceStatus {
    size_t source = 0; // index into the config's sources
    size_t answers = 0;
    size_t failures = 0;
    std::string cause;   // of the last failure (or the last wait asked for); empty when none
    bool paused = false; // asked no more in this run
    std::string line;    // LiveStatusLine of the above
};

// Called on worker threads, one call at a time (never after Abort()).
class ILiveRunSink {
public:
    virtual ~ILiveRunSink() = default;
    // Before any answer: the run is recorded and its previous run found (or not).
    virtual void OnBegun(const CLiveBegun&) {}
    virtual void OnAnswer(const CLiveAnswer& answer) = 0;
    virtual void OnLine(const std::string& line) = 0;
    virtual void OnProgress(const CLiveProgress& progress) = 0;
    // A source's line changed: from its first failure, pause or wait on, every change of its
    // counts (nothing for a source that only answers).
    virtual void OnSourceStatus(const CLiveSourceStatus&) {}
    // Once, by the last worker to end.
    virtual void OnFinished(bool aborted) = 0;
};

class CLiveRun : public std::enable_shared_from_this<CLiveRun> {
public:
    using Spawner = std::function<void(std::function<void()> work, std::function<void()> stop)>;

    CLiveRun(CLiveRunConfig config, std::shared_ptr<ILiveRunSink> sink);
    CLiveRun(const CLiveRun&) = delete;
    CLiveRun& operator=(const CLiveRun&) = delete;

    // The queries planned before the run starts (the budget applied), and those it left out.
    size_t Planned() const;
    size_t LeftOut() const;
    void Start(const Spawner& spawn);
    void Abort();
    bool Aborted() const { return m_bAbort.load(); }
    const CLiveRunConfig& Config() const { return m_config; }

private:
    struct Item {
        std::string query;
        bool level1 = true;
    };
    void Work(size_t source);
    // The history's start, by the first worker; the others wait for it. False once aborted.
    bool Prepare();
    void Begin();
    void Finish();
    void CheckHistory();
    bool WaitForTurn(size_t source);
    bool NextItem(size_t source, Item& item);
    // Returns false when the source is done for the run.
    bool Ask(size_t source, const Item& item);
    void PlanSecondLevel(const std::vector<std::string>& suggestions);
    void DropSource(size_t source);
    // The source's line after an answer, a failure or a pause (its worker only).
    void Answered(size_t source);
    void Failed(size_t source, std::string cause, bool pause);
    void Waits(size_t source, std::string cause);
    void ReportStatus(size_t source);
    size_t LeftOutLocked() const;
    void ItemDone(bool level1);
    void ReportProgress();
    void Deliver(size_t source, const std::string& query, std::vector<std::string> suggestions,
                 bool fromCache);
    void Line(const std::string& line);

    CLiveRunConfig m_config;
    std::shared_ptr<ILiveRunSink> m_sink;
    CLiveClock& m_clock;
    std::atomic<bool> m_bAbort{false};
    std::atomic<std::time_t> m_abortedAt{0};
    // Per source: stops its transfer (an abort, or the clock passing the deadline).
    std::unique_ptr<std::atomic<bool>[]> m_stops;

    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    CLivePacer m_pacer;
    std::vector<std::deque<Item>> m_queues;
    std::vector<std::unordered_set<std::string>> m_asked; // keys planned per source
    std::vector<bool> m_dropped;
    // Keys the budget kept from each source (counted once however often they come up).
    std::vector<std::unordered_set<std::string>> m_leftOut;
    // Each source's status: touched by that source's worker alone.
    std::vector<CLiveSourceStatus> m_status;
    size_t m_nPlanned = 0;
    size_t m_nDone = 0;
    size_t m_nLevel1Open = 0; // first-level items not finished (more may follow from them)
    size_t m_nWorkers = 0;
    enum class EPrep { NotYet, Going, Done } m_prep = EPrep::NotYet;
    std::shared_ptr<CLiveStore> m_pStore; // set by Prepare, read after it
    int64_t m_nRunId = 0;
    std::mutex m_sinkMutex; // one sink call at a time across workers
};

// "too many requests (HTTP 429)" and the other causes of a pause.
std::string LivePauseCause(int status, bool captcha);
// "Google: 12 answered, 2 failed; last: "seo a": HTTP 503", or for a paused source
// "Google paused: too many requests (HTTP 429); 0 answered, 1 failed".
std::string LiveStatusLine(const std::string& source, const CLiveSourceStatus& status);
// Why a failed request means the service cannot be reached at all (its host is not found, or
// nothing listens there); empty for other failures.
std::string LiveUnreachableCause(const std::string& clientError);

// The progress line's texts: while the run goes, when it ended, and the plan.
std::string LiveProgressText(const CLiveProgress& progress);
std::string LiveEndText(size_t done, size_t planned, bool stopped);
// "259 queries planned", or "300 of 1040 planned within the budget of 300." when the budget
// left some out.
std::string LivePlannedText(size_t planned, size_t leftOut, size_t budget);
