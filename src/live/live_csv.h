#pragma once
// The Live tab's CSV export: keyword,sources,best_position,query,new (UTF-8, RFC 4180,
// formula-looking cells defused). Plain function, any thread.
#include "live/live_merge.h"

#include <string>
#include <vector>

// sourceNames[i] names bit i of a row's sources; they are joined with "; " in the cell.
std::string LiveCsv(const std::vector<const CLiveRow*>& rows,
                    const std::vector<std::string>& sourceNames);
// With what the run knows of each row (insight[i] for rows[i]; missing entries read as
// empty): the columns above, then group,score,wiki_title,wiki_views,change. Numbers are plain
// numbers ("1.75", "48210"); a row with no figure has an empty cell.
struct CLiveInsight;
std::string LiveCsv(const std::vector<const CLiveRow*>& rows,
                    const std::vector<CLiveInsight>& insight,
                    const std::vector<std::string>& sourceNames);
// A score as a plain number: up to four decimals, no trailing zeros, a point whatever the
// locale ("1.75", "0.3333", "2").
std::string LiveScoreText(double score);
std::string LiveSourcesText(uint32_t sources, const std::vector<std::string>& sourceNames);
