#pragma once
// CLiveDemandFetch: the demand figures of a run's keywords, from Wikipedia (live_demand.h).
//
// A run's worker makes one and calls Fetch() after the suggestions are in; Stop() (any
// thread) ends it at once, mid-transfer too. The titles are asked 50 keywords to a request,
// then each article's monthly views, one request at a time with the run's interval between
// them, within a budget of requests. What the history holds younger than seven days is used
// without asking. A 429 with a short Retry-After is waited out once; a longer one, or any
// other failure, leaves the figures it would have given empty and is told in one line. No Qt.
#include "live/live_clock.h"
#include "live/live_demand.h"
#include "live/live_store.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

inline constexpr size_t kDefaultDemandBudget = 200;

struct CLiveDemandConfig {
    std::string titlesUrl = kDefaultWikiTitlesUrl;       // {lang}, {titles}
    std::string pageviewsUrl = kDefaultWikiPageviewsUrl; // {project}, {article}, {start}, {end}
    std::string lang = "en";
    size_t budget = kDefaultDemandBudget; // requests in all
    std::chrono::milliseconds interval{750};
    std::chrono::milliseconds timeout{10000};
    std::chrono::milliseconds shortRetry{30000};
    std::chrono::seconds maxAge{7 * 24 * 3600};
    uint64_t byteLimit = 512 * 1024;
    std::string userAgent;
};

// One keyword's figures: its article and the views of each month asked (nullopt: no data).
struct CLiveDemandFigure {
    std::string title; // empty: no article (or not known)
    std::vector<std::optional<int64_t>> months;
    // The last full month's views: the "Wiki views" figure.
    std::optional<int64_t> Last() const { return months.empty() ? std::nullopt : months.back(); }
};

struct CLiveDemand {
    std::vector<std::string> months;        // "YYYY-MM", oldest first
    std::vector<CLiveDemandFigure> figures; // one per keyword given
    size_t requests = 0;                    // sent to Wikipedia
    std::string problem; // the one line when some figures are missing for a failure
    bool stopped = false;
};

class CLiveDemandFetch {
public:
    // store may be null (figures are then asked and not kept); lines go to the run's messages.
    CLiveDemandFetch(CLiveDemandConfig config, CLiveStore* store, CLiveClock& clock)
        : m_config(std::move(config)), m_store(store), m_clock(clock) {}
    CLiveDemandFetch(const CLiveDemandFetch&) = delete;
    CLiveDemandFetch& operator=(const CLiveDemandFetch&) = delete;

    // progress(done, planned) after each request.
    CLiveDemand Fetch(const std::vector<std::string>& keywords,
                      const std::function<void(size_t, size_t)>& progress = {});
    void Stop();

private:
    struct CGot {
        int status = 0; // 0: no answer
        std::string body;
        std::string error; // the line's cause when it failed
    };
    // One request, paced and within the budget; false when stopped or refused for good.
    bool Get(const std::string& url, CGot& got);
    void Problem(const std::string& cause);

    CLiveDemandConfig m_config;
    CLiveStore* m_store;
    CLiveClock& m_clock;
    std::atomic<bool> m_bStop{false};
    std::atomic<bool> m_transferStop{false};
    std::optional<CLiveClock::TimePoint> m_next; // the next request's earliest start
    bool m_bRefused = false; // the budget is spent or Wikipedia asked for a long pause
    size_t m_nRequests = 0;
    std::string m_strProblem;
};
