#pragma once
// The Live tab's CSV export: keyword,sources,best_position,query,new (UTF-8, RFC 4180,
// formula-looking cells defused). Plain function, any thread.
#include "live/live_merge.h"

#include <string>
#include <vector>

// sourceNames[i] names bit i of a row's sources; they are joined with "; " in the cell.
std::string LiveCsv(const std::vector<const CLiveRow*>& rows,
                    const std::vector<std::string>& sourceNames);
std::string LiveSourcesText(uint32_t sources, const std::vector<std::string>& sourceNames);
