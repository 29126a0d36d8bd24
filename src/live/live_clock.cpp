#include "live/live_clock.h"

#include <algorithm>

CLiveClock::TimePoint CLiveClock::SteadyNow() {
    return std::chrono::steady_clock::now();
}

std::time_t CLiveClock::WallNow() {
    return std::time(nullptr);
}

void CLiveClock::WaitUntil(TimePoint until, const std::function<bool()>& stop) {
    std::unique_lock lock(m_mutex);
    m_cv.wait_until(lock, until, stop);
}

void CLiveClock::Wake() {
    // Under the lock, so a waiter between its look at stop() and its wait is not missed.
    std::lock_guard lock(m_mutex);
    m_cv.notify_all();
}

bool CLiveClock::Watch(TimePoint, std::atomic<bool>*) {
    return false;
}

void CLiveClock::Unwatch(std::atomic<bool>*) {}
