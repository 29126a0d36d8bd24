#pragma once
// CLivePacer: when each source may send its next request. Pure bookkeeping on time points
// given by the caller (the run's clock, or a test's), so it is tested without waiting.
// Not thread-safe: the run guards it with its own mutex.
#include <chrono>
#include <vector>

class CLivePacer {
public:
    using Clock = std::chrono::steady_clock;
    using TimePoint = Clock::time_point;

    CLivePacer(size_t nSources, std::chrono::milliseconds interval);

    // The earliest start of the source's next request.
    TimePoint NextStart(size_t source) const;
    bool MayStart(size_t source, TimePoint now) const { return now >= NextStart(source); }
    // A request of the source starts now: the next one waits the interval from here.
    void Started(size_t source, TimePoint now);
    // The service asked for a pause (Retry-After): nothing before until.
    void HoldUntil(size_t source, TimePoint until);
    // The time the remaining requests need at least, given how many each source has left.
    std::chrono::milliseconds TimeLeft(const std::vector<size_t>& remaining, TimePoint now) const;
    std::chrono::milliseconds Interval() const { return m_interval; }

private:
    std::chrono::milliseconds m_interval;
    std::vector<TimePoint> m_next;
};
