#pragma once
// A Live run's clock for tests: it stands still until the test moves it, so pacing and
// time-outs are checked on the clock, never by waiting through real time.
#include "live/live_clock.h"

#include <algorithm>
#include <vector>

// A clock that stands still until Advance() moves it; its wall time moves with it.
class CLiveManualClock : public CLiveClock {
public:
    explicit CLiveManualClock(TimePoint start = TimePoint(std::chrono::hours(1)),
                              std::time_t wallStart = 1700000000);

    TimePoint SteadyNow() override;
    std::time_t WallNow() override;
    void WaitUntil(TimePoint until, const std::function<bool()>& stop) override;
    bool Watch(TimePoint at, std::atomic<bool>* flag) override;
    void Unwatch(std::atomic<bool>* flag) override;

    void Advance(std::chrono::milliseconds by);
    // How many threads wait in WaitUntil, and the earliest time one of them waits for (the
    // current time when none does).
    size_t Waiting();
    TimePoint NextWake();
    // Deadlines being watched.
    size_t Watched();

private:
    TimePoint m_now;
    TimePoint m_start;
    std::time_t m_wallStart;
    std::vector<TimePoint> m_waits;
    std::vector<std::pair<TimePoint, std::atomic<bool>*>> m_watches;
};

inline CLiveManualClock::CLiveManualClock(TimePoint start, std::time_t wallStart)
    : m_now(start), m_start(start), m_wallStart(wallStart) {}

inline CLiveClock::TimePoint CLiveManualClock::SteadyNow() {
    std::lock_guard lock(m_mutex);
    return m_now;
}

inline std::time_t CLiveManualClock::WallNow() {
    std::lock_guard lock(m_mutex);
    return m_wallStart +
           static_cast<std::time_t>(
               std::chrono::duration_cast<std::chrono::seconds>(m_now - m_start).count());
}

inline void CLiveManualClock::WaitUntil(TimePoint until, const std::function<bool()>& stop) {
    std::unique_lock lock(m_mutex);
    m_waits.push_back(until);
    m_cv.wait(lock, [&] { return m_now >= until || stop(); });
    m_waits.erase(std::find(m_waits.begin(), m_waits.end(), until));
}

inline bool CLiveManualClock::Watch(TimePoint at, std::atomic<bool>* flag) {
    std::lock_guard lock(m_mutex);
    if (m_now >= at)
        *flag = true;
    else
        m_watches.emplace_back(at, flag);
    return true;
}

inline void CLiveManualClock::Unwatch(std::atomic<bool>* flag) {
    std::lock_guard lock(m_mutex);
    std::erase_if(m_watches, [&](const auto& w) { return w.second == flag; });
}

inline void CLiveManualClock::Advance(std::chrono::milliseconds by) {
    std::lock_guard lock(m_mutex);
    m_now += by;
    // Set under the lock: Unwatch cannot return while a flag it guards is being set.
    std::erase_if(m_watches, [&](const auto& w) {
        if (w.first > m_now)
            return false;
        *w.second = true;
        return true;
    });
    m_cv.notify_all();
}

inline size_t CLiveManualClock::Waiting() {
    std::lock_guard lock(m_mutex);
    return m_waits.size();
}

inline CLiveClock::TimePoint CLiveManualClock::NextWake() {
    std::lock_guard lock(m_mutex);
    return m_waits.empty() ? m_now : *std::min_element(m_waits.begin(), m_waits.end());
}

inline size_t CLiveManualClock::Watched() {
    std::lock_guard lock(m_mutex);
    return m_watches.size();
}
