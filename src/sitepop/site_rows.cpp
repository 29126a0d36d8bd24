/*
 * Holds one list four ways at once: the rows, an index from folded site to its first row, a
 * pointer from each row to its index entry, and the file image with each record's offset. Append,
 * SetFigures and Erase patch all of these in place, while Clear and Assign rebuild them from the
 * rows. Sort reorders rows and pointers, then writes the image again. A change to one structure
 * must reach the others before the method returns, because the next call relies on matching
 * positions.
 */
#include "sitepop/site_rows.h"

#include "common/archive.h"
#include "common/text.h"

#include <algorithm>
#include <numeric>

namespace {

// Must write the same strings in the same order as WriteImage, or a patched image would differ
// from a rebuilt one.
std::string RecordBytes(const CSiteRow& row) {
    CArchiveWriter w;
    w.WriteString(row.site);
    w.WriteString(row.rank);
    w.WriteString(row.links);
    return w.TakeBytes();
}

// The rank as the sort reads it: "< " ignored, then the leading integer.
int RankValue(std::string text) {
    // "< 500" becomes "500" and sorts as 500.
    ReplaceAll(text, "< ", "");
    return LeadingInt(text);
}

} // namespace

// Even an empty list needs its image: WriteCount stores into the first two bytes, which must
// exist.
CSiteRows::CSiteRows() {
    Rebuild();
}

int CSiteRows::Find(std::string_view site) const {
    const auto it = m_index.find(FoldedKey(site));
    return it == m_index.end() ? -1 : static_cast<int>(it->second.first);
}

// An entry already there keeps its first row, so callers must enter rows in ascending order. The
// count starts at 0 and is raised here for new and known sites alike.
CSiteRows::Node* CSiteRows::Enter(const std::string& site, uint32_t row) {
    auto [it, inserted] = m_index.try_emplace(FoldedKey(site), Entry{row, 0});
    ++it->second.count;
    return &*it;
}

void CSiteRows::WriteCount() {
    // Low byte first: 258 rows are stored as 2, then 1.
    const auto n = static_cast<uint16_t>(m_rows.size() & 0xFFFF);
    m_bytes[0] = static_cast<char>(n & 0xFF);
    m_bytes[1] = static_cast<char>(n >> 8);
}

bool CSiteRows::Append(CSiteRow row) {
    if (m_rows.size() >= kMaxSiteRows)
        return false;
    // The row's number and offset are the sizes before anything is added, and the row is moved
    // away only after its site and bytes have been used.
    m_nodes.push_back(Enter(row.site, static_cast<uint32_t>(m_rows.size())));
    m_offsets.push_back(m_bytes.size());
    m_bytes += RecordBytes(row);
    m_rows.push_back(std::move(row));
    WriteCount();
    return true;
}

void CSiteRows::SetFigures(size_t i, const std::string& rank, const std::string& links) {
    if (i >= m_rows.size())
        return;
    CSiteRow& row = m_rows[i];
    if (row.rank == rank && row.links == links)
        return;
    row.rank = rank;
    row.links = links;
    const size_t begin = m_offsets[i];
    // A record ends where the next one starts, or at the end of the image for the last row.
    const size_t end = i + 1 < m_offsets.size() ? m_offsets[i + 1] : m_bytes.size();
    const std::string record = RecordBytes(row);
    m_bytes.replace(begin, end - begin, record);
    // Signed, because the new texts may be shorter. A record at 2 growing from 12 to 15 bytes
    // moves the next offset from 14 to 17.
    const auto delta = static_cast<ptrdiff_t>(record.size()) - static_cast<ptrdiff_t>(end - begin);
    if (delta != 0)
        for (size_t j = i + 1; j < m_offsets.size(); ++j)
            m_offsets[j] = static_cast<size_t>(static_cast<ptrdiff_t>(m_offsets[j]) + delta);
}

void CSiteRows::Erase(size_t i) {
    if (i >= m_rows.size())
        return;
    const size_t begin = m_offsets[i];
    const size_t end = i + 1 < m_offsets.size() ? m_offsets[i + 1] : m_bytes.size();
    m_bytes.erase(begin, end - begin);
    m_offsets.erase(m_offsets.begin() + static_cast<ptrdiff_t>(i));
    // With offsets 2, 10, 25, erasing row 1 removes 15 bytes and leaves 2, 10.
    for (size_t j = i; j < m_offsets.size(); ++j)
        m_offsets[j] -= end - begin;

    Node* gone = m_nodes[i];
    m_rows.erase(m_rows.begin() + static_cast<ptrdiff_t>(i));
    m_nodes.erase(m_nodes.begin() + static_cast<ptrdiff_t>(i));
    bool bNeedFirst = false;
    if (--gone->second.count == 0) {
        m_index.erase(gone->first);
        gone = nullptr;
    } else {
        bNeedFirst = gone->second.first == i;
    }
    // Every row below moved up one place; a site whose first row was one of them follows it.
    for (size_t j = i; j < m_nodes.size(); ++j) {
        // For sites a, b, a, erasing row 0 leaves b, a: b's first row goes from 1 to 0, and a,
        // which lost its first row, takes the next row found, 1.
        Entry& e = m_nodes[j]->second;
        if (bNeedFirst && m_nodes[j] == gone) {
            e.first = static_cast<uint32_t>(j);
            bNeedFirst = false;
        } else if (e.first == j + 1) {
            e.first = static_cast<uint32_t>(j);
        }
    }
    WriteCount();
}

void CSiteRows::Clear() {
    m_rows.clear();
    Rebuild();
}

void CSiteRows::Assign(std::vector<CSiteRow> rows) {
    if (rows.size() > kMaxSiteRows)
        rows.resize(kMaxSiteRows);
    m_rows = std::move(rows);
    Rebuild();
}

void CSiteRows::Rebuild() {
    // The pointers in m_nodes lead into m_index, so both are emptied together.
    m_index.clear();
    m_index.reserve(m_rows.size());
    m_nodes.clear();
    m_nodes.reserve(m_rows.size());
    for (size_t i = 0; i < m_rows.size(); ++i)
        m_nodes.push_back(Enter(m_rows[i].site, static_cast<uint32_t>(i)));
    WriteImage();
}

void CSiteRows::WriteImage() {
    m_offsets.clear();
    m_offsets.reserve(m_rows.size());
    CArchiveWriter w;
    w.WriteU16(static_cast<uint16_t>(m_rows.size() & 0xFFFF));
    for (const CSiteRow& row : m_rows) {
        // Taken before the row is written; the first record starts at 2, after the count.
        m_offsets.push_back(w.Bytes().size());
        w.WriteString(row.site);
        w.WriteString(row.rank);
        w.WriteString(row.links);
    }
    m_bytes = w.TakeBytes();
}

void CSiteRows::Sort(int nMode) {
    const size_t n = m_rows.size();
    std::vector<uint32_t> order(n);
    std::iota(order.begin(), order.end(), 0u);
    // Keys are made once per row, not at every comparison.
    switch (nMode) {
    case kSortBySite:
        // The index keys are already folded, so they serve as sort keys.
        std::stable_sort(order.begin(), order.end(), [this](uint32_t a, uint32_t b) {
            return m_nodes[a]->first < m_nodes[b]->first;
        });
        break;
    case kSortByRank:
    case kSortByLinks: {
        std::vector<int> value(n);
        for (size_t i = 0; i < n; ++i)
            value[i] =
                nMode == kSortByRank ? RankValue(m_rows[i].rank) : LeadingInt(m_rows[i].links);
        // Descending order uses ">" rather than a reversed result, which would turn equal rows
        // around.
        if (nMode == kSortByRank)
            std::stable_sort(order.begin(), order.end(),
                             [&](uint32_t a, uint32_t b) { return value[a] < value[b]; });
        else
            std::stable_sort(order.begin(), order.end(),
                             [&](uint32_t a, uint32_t b) { return value[a] > value[b]; });
        break;
    }
    default:
        return;
    }
    std::vector<CSiteRow> rows;
    std::vector<Node*> nodes;
    rows.reserve(n);
    nodes.reserve(n);
    for (uint32_t from : order) {
        rows.push_back(std::move(m_rows[from]));
        nodes.push_back(m_nodes[from]);
    }
    m_rows = std::move(rows);
    m_nodes = std::move(nodes);
    // The sites are the same: only their first rows move.
    const auto unset = static_cast<uint32_t>(n);
    // n is no valid row number, so it marks entries not yet seen; the ascending pass then gives
    // each site its lowest row.
    for (Node* node : m_nodes)
        node->second.first = unset;
    for (size_t i = 0; i < n; ++i)
        if (m_nodes[i]->second.first == unset)
            m_nodes[i]->second.first = static_cast<uint32_t>(i);
    WriteImage();
}
