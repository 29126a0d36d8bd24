#pragma once
// CSiteRows: the site list as the Site Pop page keeps it. Plain C++; the page's (UI) thread.
//
// The rows, an index from each site (ignoring case) to its first row, and the file image of
// "zedizova.psy" kept in step with every change, so a change costs what the change is and
// a save is the file write alone:
//   Find, Append, SetFigures    O(1) (plus the row's own bytes; SetFigures moves the image's
//                               tail when the texts change length)
//   Erase                       O(rows after it): moves and offset and index updates
//   Sort                        O(n log n), stable, the order of SortSiteRows
//   Assign, Clear               O(n)
// Bytes() is always SiteListBytes(Rows()).
#include "sitepop/site_list.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class CSiteRows {
public:
    CSiteRows();
    CSiteRows(const CSiteRows&) = delete;
    CSiteRows& operator=(const CSiteRows&) = delete;

    size_t Size() const { return m_rows.size(); }
    const CSiteRow& Row(size_t i) const { return m_rows[i]; }
    const std::vector<CSiteRow>& Rows() const { return m_rows; }
    const std::string& Bytes() const { return m_bytes; }

    // The first row whose site equals site ignoring case, or -1.
    int Find(std::string_view site) const;
    // Appends a row; false (nothing changed) when the list holds kMaxSiteRows already.
    bool Append(CSiteRow row);
    void SetFigures(size_t i, const std::string& rank, const std::string& links);
    void Erase(size_t i);
    void Clear();
    // Takes rows (at most kMaxSiteRows are kept: the file holds no more).
    void Assign(std::vector<CSiteRow> rows);
    // As SortSiteRows(Rows(), nMode).
    void Sort(int nMode);

private:
    struct Entry {
        uint32_t first = 0; // the first row of this site
        uint32_t count = 0; // rows of this site
    };
    using Index = std::unordered_map<std::u32string, Entry>;
    using Node = Index::value_type;

    void Rebuild();
    void WriteImage();
    Node* Enter(const std::string& site, uint32_t row);
    void WriteCount();

    std::vector<CSiteRow> m_rows;
    // Per row: its site's index entry (elements of an unordered_map keep their place).
    std::vector<Node*> m_nodes;
    // Per row: where its record starts in m_bytes.
    std::vector<size_t> m_offsets;
    Index m_index;
    std::string m_bytes;
};
