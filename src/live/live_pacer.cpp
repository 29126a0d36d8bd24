/*
 * Keeps one earliest start time per source and moves it only forward, so requests stay an interval
 * apart and a longer hold survives a later Started.
 */
#include "live/live_pacer.h"

#include <algorithm>

CLivePacer::CLivePacer(size_t nSources, std::chrono::milliseconds interval)
    : m_interval(std::max(interval, std::chrono::milliseconds(0))), m_next(nSources, TimePoint{}) {}

CLivePacer::TimePoint CLivePacer::NextStart(size_t source) const {
    return source < m_next.size() ? m_next[source] : TimePoint{};
}

void CLivePacer::Started(size_t source, TimePoint now) {
    if (source < m_next.size())
        m_next[source] = std::max(m_next[source], now + m_interval);
}

void CLivePacer::HoldUntil(size_t source, TimePoint until) {
    if (source < m_next.size())
        m_next[source] = std::max(m_next[source], until);
}

std::chrono::milliseconds CLivePacer::TimeLeft(const std::vector<size_t>& remaining,
                                               TimePoint now) const {
    std::chrono::milliseconds longest{0};
    for (size_t i = 0; i < remaining.size() && i < m_next.size(); ++i) {
        if (remaining[i] == 0)
            continue;
        const auto wait =
            std::max(std::chrono::duration_cast<std::chrono::milliseconds>(m_next[i] - now),
                     std::chrono::milliseconds(0));
        // The sources wait side by side, so the longest one decides. With a 750 ms interval, 3
        // requests left and a start 200 ms away, that is 200 + 2 * 750 = 1700 ms.
        longest = std::max(longest, wait + m_interval * static_cast<long>(remaining[i] - 1));
    }
    return longest;
}
