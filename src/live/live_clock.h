#pragma once
// CLiveClock: the time a Live run goes by, and its waits. Any thread.
//
// The run asks it the time, waits on it for a source's next turn (WaitUntil, woken by Wake()
// when the run is aborted) and hands it each request's deadline (Watch). The real clock is
// the steady and wall clocks, waits on a condition variable and leaves deadlines to the
// transfer's own time-out; a test's clock moves only when told, so pacing and time-outs are
// checked without waiting through real time. No Qt here.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <functional>
#include <mutex>

class CLiveClock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    CLiveClock() = default;
    virtual ~CLiveClock() = default;
    CLiveClock(const CLiveClock&) = delete;
    CLiveClock& operator=(const CLiveClock&) = delete;

    virtual TimePoint SteadyNow();
    virtual std::time_t WallNow();
    // Returns once the steady clock reaches until or stop() holds (looked at on each Wake()).
    virtual void WaitUntil(TimePoint until, const std::function<bool()>& stop);
    void Wake();
    // Sets *flag once the steady clock passes at, unless Unwatch(flag) came first. False when
    // the clock leaves that to the transfer's own time-out (the real clock does).
    virtual bool Watch(TimePoint at, std::atomic<bool>* flag);
    virtual void Unwatch(std::atomic<bool>* flag);

protected:
    std::mutex m_mutex;
    std::condition_variable m_cv;
};
