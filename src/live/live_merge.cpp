#include "live/live_merge.h"

#include "live/live_expansion.h"

#include <functional>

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

size_t CLiveMerge::Slot(std::string_view key, size_t hash) const {
    const size_t mask = m_slots.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const uint32_t at = m_slots[i];
        if (at == 0 || (m_hashes[at - 1] == hash && m_keys[at - 1] == key))
            return i;
    }
}

void CLiveMerge::Grow() {
    // Kept at most half full, so a probe ends soon.
    std::vector<uint32_t> slots(std::max<size_t>(m_slots.size() * 2, 1024), 0);
    const size_t mask = slots.size() - 1;
    for (size_t row = 0; row < m_hashes.size(); ++row) {
        size_t i = m_hashes[row] & mask;
        while (slots[i] != 0)
            i = (i + 1) & mask;
        slots[i] = static_cast<uint32_t>(row + 1);
    }
    m_slots.swap(slots);
}

size_t CLiveMerge::Add(std::string_view keyword, unsigned source, int position,
                       std::string_view query, bool& bAdded) {
    bAdded = false;
    // The form (blanks collapsed) and its key in one pass, into buffers kept between calls.
    m_form.clear();
    m_key.clear();
    bool blank = true, ascii = true;
    for (const char c : keyword) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f') {
            blank = true;
            continue;
        }
        if (blank && !m_form.empty()) {
            m_form += ' ';
            m_key += ' ';
        }
        blank = false;
        m_form += c;
        const auto u = static_cast<unsigned char>(c);
        ascii = ascii && u < 0x80;
        m_key += static_cast<char>(u >= 'A' && u <= 'Z' ? u + 32 : u);
    }
    if (m_form.empty())
        return SIZE_MAX;
    if (!ascii)
        m_key = LiveKeywordKey(m_form); // the locale folds the others
    const uint32_t bit = source < 32 ? (uint32_t{1} << source) : 0;
    const size_t hash = std::hash<std::string_view>()(m_key);
    if ((m_rows.size() + 1) * 2 > m_slots.size())
        Grow();
    const size_t slot = Slot(m_key, hash);
    if (m_slots[slot] != 0) {
        const size_t at = m_slots[slot] - 1;
        CLiveRow& row = m_rows[at];
        row.sources |= bit;
        if (position > 0 && (row.bestPosition == 0 || position < row.bestPosition))
            row.bestPosition = position;
        return at;
    }
    CLiveRow row;
    row.keyword = m_form;
    row.sources = bit;
    row.bestPosition = position;
    row.query = std::string(query);
    row.isNew = m_bHasPrevious && !m_previousKeys.count(m_key);
    if (row.isNew)
        ++m_nNew;
    m_slots[slot] = static_cast<uint32_t>(m_rows.size() + 1);
    m_keys.push_back(m_key);
    m_hashes.push_back(hash);
    m_rows.push_back(std::move(row));
    bAdded = true;
    return m_rows.size() - 1;
}

bool CLiveMerge::Put(const CLiveRow& row) {
    bool added = false;
    const size_t at = Add(row.keyword, 32, row.bestPosition, row.query, added);
    if (!added)
        return false;
    CLiveRow& r = m_rows[at];
    r.sources = row.sources;
    m_nNew += static_cast<size_t>(row.isNew) - static_cast<size_t>(r.isNew);
    r.isNew = row.isNew;
    return true;
}

void CLiveMerge::SetOutcome(bool hasPrevious, std::vector<std::string> gone) {
    m_bHasPrevious = hasPrevious;
    m_bGoneSet = true;
    m_gone = std::move(gone);
}

std::vector<std::string> CLiveMerge::Gone() const {
    if (m_bGoneSet)
        return m_gone;
    std::vector<std::string> gone;
    for (const auto& [key, form] : m_previous)
        if (m_slots.empty() || m_slots[Slot(key, std::hash<std::string_view>()(key))] == 0)
            gone.push_back(form);
    return gone;
}

void CLiveMerge::Clear() {
    m_rows.clear();
    m_keys.clear();
    m_hashes.clear();
    m_slots.clear();
    m_previous.clear();
    m_previousKeys.clear();
    m_bHasPrevious = false;
    m_bGoneSet = false;
    m_gone.clear();
    m_nNew = 0;
}
