/*
 * Merges suggestions into rows that are only appended until Clear, so an index returned by Add
 * stays good until then. SetPrevious must come before the first Add, because a row's isNew is
 * settled when it is created.
 */
#include "live/live_merge.h"

#include "live/live_expansion.h"

void CLiveMerge::SetPrevious(const std::vector<std::string>& keywords) {
    m_previous.clear();
    m_previousKeys.clear();
    m_bHasPrevious = true;
    for (const std::string& k : keywords) {
        std::string key = LiveKeywordKey(k);
        // The set answers lookups; the vector keeps the old order for Gone().
        if (!key.empty() && m_previousKeys.insert(key).second)
            m_previous.emplace_back(std::move(key), CollapseBlanks(k));
    }
}

size_t CLiveMerge::Add(std::string_view keyword, unsigned source, int position,
                       std::string_view query, bool& bAdded) {
    bAdded = false;
    std::string key = LiveKeywordKey(keyword);
    if (key.empty())
        return SIZE_MAX;
    const uint32_t bit = source < 32 ? (uint32_t{1} << source) : 0;
    // The size before the append is the index the new row will get, so the push_back below must
    // follow on this path.
    auto [it, inserted] = m_index.try_emplace(std::move(key), m_rows.size());
    if (!inserted) {
        CLiveRow& row = m_rows[it->second];
        row.sources |= bit;
        // Position 0 means none known: a best of 4 becomes 2 when 2 arrives, and stays 4 for 7 or
        // 0.
        if (position > 0 && (row.bestPosition == 0 || position < row.bestPosition))
            row.bestPosition = position;
        return it->second;
    }
    CLiveRow row;
    row.keyword = CollapseBlanks(keyword);
    row.sources = bit;
    row.bestPosition = position;
    row.query = std::string(query);
    row.isNew = m_bHasPrevious && !m_previousKeys.count(it->first);
    if (row.isNew)
        ++m_nNew;
    m_rows.push_back(std::move(row));
    bAdded = true;
    return m_rows.size() - 1;
}

std::vector<std::string> CLiveMerge::Gone() const {
    std::vector<std::string> gone;
    for (const auto& [key, form] : m_previous)
        if (!m_index.count(key))
            gone.push_back(form);
    return gone;
}

void CLiveMerge::Clear() {
    // The previous keywords go as well, so SetPrevious has to be called after Clear, not before.
    m_rows.clear();
    m_index.clear();
    m_previous.clear();
    m_previousKeys.clear();
    m_bHasPrevious = false;
    m_nNew = 0;
}
