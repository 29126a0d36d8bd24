#pragma once
// The Live tab's spreadsheet export: a "Keywords" sheet with typed columns (numbers as
// numbers, an empty cell where there is no figure) and a "Groups" sheet of the groups and
// their sizes. Plain function, any thread; the caller saves the bytes as any data file.
#include "live/live_merge.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What a run knows of a row beyond the merge.
struct CLiveInsight {
    std::string group;
    double score = 0;
    std::string wikiTitle;            // empty: no article
    std::optional<int64_t> wikiViews; // the last full month
    std::string change;               // "new", "gone" or empty
};

// The workbook's bytes, or nullopt with error set (the cause in words). insight has one
// entry per row (missing entries read as empty); groups are (name, keywords) pairs.
std::optional<std::string> LiveXlsx(const std::vector<const CLiveRow*>& rows,
                                    const std::vector<CLiveInsight>& insight,
                                    const std::vector<std::string>& sourceNames,
                                    const std::vector<std::pair<std::string, size_t>>& groups,
                                    std::string& error);
