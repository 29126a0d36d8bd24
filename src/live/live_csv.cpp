#include "live/live_csv.h"

#include "common/csv.h"
#include "live/live_xlsx.h"

#include <cmath>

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

std::string LiveScoreText(double score) {
    if (!std::isfinite(score) || score <= 0)
        return "0";
    // Fixed point by hand: the C library's would follow the locale's decimal separator.
    const auto scaled = static_cast<long long>(std::llround(score * 10000.0));
    std::string text = std::to_string(scaled / 10000);
    std::string frac = std::to_string(scaled % 10000);
    frac.insert(0, 4 - frac.size(), '0');
    while (!frac.empty() && frac.back() == '0')
        frac.pop_back();
    if (!frac.empty())
        text += "." + frac;
    return text;
}

std::string LiveCsv(const std::vector<const CLiveRow*>& rows,
                    const std::vector<CLiveInsight>& insight,
                    const std::vector<std::string>& sourceNames) {
    std::string out = CsvRecord({"keyword", "sources", "best_position", "query", "new", "group",
                                 "score", "wiki_title", "wiki_views", "change"});
    static const CLiveInsight kNone;
    for (size_t i = 0; i < rows.size(); ++i) {
        const CLiveRow& row = *rows[i];
        const CLiveInsight& in = i < insight.size() ? insight[i] : kNone;
        const bool gone = in.change == "gone";
        out +=
            CsvRecord({row.keyword, LiveSourcesText(row.sources, sourceNames),
                       row.bestPosition > 0 ? std::to_string(row.bestPosition) : "", row.query,
                       row.isNew ? "1" : "0", in.group, gone ? "" : LiveScoreText(in.score),
                       in.wikiTitle, in.wikiViews ? std::to_string(*in.wikiViews) : "", in.change});
    }
    return out;
}
