// bench-libs: sitepop_logic common
// The Alexa reply rules on a page at the byte limit, and the site list at its largest.
#include "sitepop/alexa_details.h"
#include "sitepop/site_list.h"

#include <benchmark/benchmark.h>

#include <clocale>
#include <string>

namespace {

// The three fields come after the filler, so a search from the front of the page passes over all
// of it first. The loop ends on a whole row, at most one row beyond 46000 bytes.
std::string DetailsPage() {
    std::string page = "<html><body>";
    while (page.size() < 46000)
        page += "<tr><td class=\"x\">filler&nbsp;text, more filler%2Fpath%3Fq</td></tr>\r\n";
    page += "<li><b>Traffic Rank for <a href=\"/t\">example.com</a>:</b> <a href=\"/t\">#&nbsp;"
            "1,234</a></li><li><b>Online Since:</b> 1995</li><li><b>Other sites that link to "
            "this site:</b> <a href=\"/ls\">5,678</a></li></body></html>";
    return page;
}

std::vector<CSiteRow> ManyRows() {
    std::vector<CSiteRow> rows;
    rows.reserve(kMaxSiteRows);
    // The multipliers scatter sites and ranks so the rows don't arrive in order: ranks for i = 0,
    // 1, 2 are 0, 104729 and 9458 (209458 % 200000). Link counts start over after 4999, which
    // gives ties in longer lists.
    for (size_t i = 0; i < kMaxSiteRows; ++i)
        rows.push_back({"site" + std::to_string((i * 7919) % kMaxSiteRows) + ".example.com",
                        std::to_string((i * 104729) % 200000), std::to_string(i % 5000)});
    return rows;
}

void BM_ReadAlexaReply(benchmark::State& state) {
    const std::string page = DetailsPage();
    for (auto _ : state) {
        AlexaReply r = ReadAlexaReply(page);
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_ReadAlexaReply);

void BM_SortSites(benchmark::State& state) {
    // setlocale acts on the whole process, so this stays in force after the benchmark ends.
    std::setlocale(LC_ALL, "C.UTF-8");
    const std::vector<CSiteRow> rows = ManyRows();
    for (auto _ : state) {
        // Each iteration needs an unsorted copy; otherwise every pass after the first would sort
        // sorted rows. The copying is part of the measured time.
        std::vector<CSiteRow> copy = rows;
        SortSiteRows(copy, static_cast<int>(state.range(0)));
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(BM_SortSites)
    ->Arg(kSortByRank)
    ->Arg(kSortBySite)
    ->Arg(kSortByLinks)
    ->Unit(benchmark::kMillisecond);

void BM_SiteListRoundTrip(benchmark::State& state) {
    const std::vector<CSiteRow> rows = ManyRows();
    for (auto _ : state) {
        const std::string bytes = SiteListBytes(rows);
        CSiteListRead read = ReadSiteListBytes(bytes);
        benchmark::DoNotOptimize(read.rows.data());
    }
}
BENCHMARK(BM_SiteListRoundTrip)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
