/*
 * Writes the rows as CSV in the order given, one record each after the header, with the source
 * bits turned into names.
 */
#include "live/live_csv.h"

#include "common/csv.h"

std::string LiveSourcesText(uint32_t sources, const std::vector<std::string>& sourceNames) {
    std::string out;
    // A shift of 32 or more is undefined for uint32_t, hence the limit. Sources 5 (bits 0 and 2)
    // with names A, B, C gives "A; C".
    for (size_t i = 0; i < sourceNames.size() && i < 32; ++i) {
        if (!(sources & (uint32_t{1} << i)))
            continue;
        if (!out.empty())
            out += "; ";
        out += sourceNames[i];
    }
    return out;
}

std::string LiveCsv(const std::vector<const CLiveRow*>& rows,
                    const std::vector<std::string>& sourceNames) {
    std::string out = CsvRecord({"keyword", "sources", "best_position", "query", "new"});
    for (const CLiveRow* row : rows) {
        out += CsvRecord({row->keyword, LiveSourcesText(row->sources, sourceNames),
                          std::to_string(row->bestPosition), row->query, row->isNew ? "1" : "0"});
    }
    return out;
}
