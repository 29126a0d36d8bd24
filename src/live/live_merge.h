#pragma once
// CLiveMerge: one list from the answers of every source. One thread (the page's).
//
// Add() each suggestion as it arrives; the first form of a keyword seen is kept (blanks
// collapsed), later ones only add their source and a better position. With the previous
// run's keywords given, rows not among them are "new", and Gone() lists the old keywords
// this run has not produced.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

struct CLiveRow {
    std::string keyword;
    uint32_t sources = 0; // bit i: source i suggested it
    int bestPosition = 0; // 1 = first suggestion
    std::string query;    // the query that first produced it
    bool isNew = false;
};

class CLiveMerge {
public:
    // Keywords of the previous run (any form); none: nothing is marked new.
    void SetPrevious(const std::vector<std::string>& keywords);
    bool HasPrevious() const { return m_bHasPrevious; }

    // Returns the row's index; bAdded tells whether it is a new row. Empty keywords are
    // dropped (returns SIZE_MAX).
    size_t Add(std::string_view keyword, unsigned source, int position, std::string_view query,
               bool& bAdded);

    // A whole row as a finished run has it (sources, best position and mark kept); false when
    // its keyword is empty or already there.
    bool Put(const CLiveRow& row);
    // What a finished run's comparison found: whether there was a run to compare with, and the
    // keywords gone (in place of what the previous keywords would give).
    void SetOutcome(bool hasPrevious, std::vector<std::string> gone);

    const std::vector<CLiveRow>& Rows() const { return m_rows; }
    size_t NewCount() const { return m_nNew; }
    // Previous keywords (first form) that this run has not produced, in their order.
    std::vector<std::string> Gone() const;
    void Clear();

private:
    // The rows' folded keys in an open-addressing table of row numbers: each keyword is hashed
    // once, found without allocating, and added with no node of its own.
    size_t Slot(std::string_view key, size_t hash) const;
    void Grow();

    std::vector<CLiveRow> m_rows;
    std::vector<std::string> m_keys; // per row
    std::vector<size_t> m_hashes;    // per row
    std::vector<uint32_t> m_slots;   // row + 1, or 0 for an empty slot; a power of two long
    std::string m_form, m_key;       // reused: no allocation for a keyword already in
    std::vector<std::pair<std::string, std::string>> m_previous; // key, form
    std::unordered_set<std::string> m_previousKeys;
    bool m_bHasPrevious = false;
    bool m_bGoneSet = false;
    std::vector<std::string> m_gone;
    size_t m_nNew = 0;
};
