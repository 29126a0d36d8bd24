// bench-libs: ranks_logic
// The Ranks tab looks up every site of its list at each Go: 10 000 sites against all four
// lists (Tranco, Majestic, Common Crawl, CrUX) of 300 000 rows each. Goal: at most 50 ms for
// the 10 000 (the figure printed, and its ratio to the goal).
#include "ranks/ranks_lookup.h"
#include "ranks/ranks_store.h"
#include "ranks_bench_data.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>

namespace {

constexpr int kRows = 300000;
constexpr int kLookups = 10000;
constexpr double kGoalSeconds = 0.050;

struct CBenchStore {
    std::string folder;
    std::vector<std::string> domains; // Tranco's, by rank
    std::unique_ptr<CRanksStore> store;
    std::string error;

    CBenchStore() {
        char tmpl[] = "/tmp/lexoria-ranks-lookup-XXXXXX";
        folder = std::string(mkdtemp(tmpl)) + "/";
        store = CRanksStore::Open(folder + "ranks.sqlite", error);
        if (!store)
            return;
        // Each list holds the same names in another order, as the real lists mostly overlap.
        domains = BenchDomainNames(kRows);
        std::mt19937 rng(12345);
        std::vector<std::string> shuffled = domains;
        std::string tranco, majestic =
                                "GlobalRank,TldRank,Domain,TLD,RefSubNets,RefIPs,IDN_Domain,"
                                "IDN_TLD,PrevGlobalRank,PrevTldRank,PrevRefSubNets,PrevRefIPs\n";
        std::string cc = "#harmonicc_pos\tharmonicc_val\tpr_pos\tpr_val\thost_rev\tn_hosts\n";
        std::string crux = "origin,rank\n";
        for (int i = 1; i <= kRows; ++i)
            tranco += std::to_string(i) + "," + domains[size_t(i - 1)] + "\r\n";
        std::shuffle(shuffled.begin(), shuffled.end(), rng);
        for (int i = 1; i <= kRows; ++i) {
            const std::string& d = shuffled[size_t(i - 1)];
            const std::string t = d.substr(d.rfind('.') + 1), r = std::to_string(i);
            majestic += r + "," + r + "," + d + "," + t + ",5,7," + d + "," + t + "," + r + "," +
                        r + ",5,7\n";
        }
        std::shuffle(shuffled.begin(), shuffled.end(), rng);
        for (int i = 1; i <= kRows; ++i) {
            std::string d = shuffled[size_t(i - 1)], rev;
            for (size_t end = d.size(); end != std::string::npos;) {
                const size_t dot = d.rfind('.', end - 1);
                const size_t from = dot == std::string::npos ? 0 : dot + 1;
                rev += (rev.empty() ? "" : ".") + d.substr(from, end - from);
                end = dot == std::string::npos || dot == 0 ? std::string::npos : dot;
            }
            cc += std::to_string(i) + "\t1.5E7\t" + std::to_string(kRows + 1 - i) + "\t0.0012\t" +
                  rev + "\t" + std::to_string(i % 7 + 1) + "\n";
        }
        std::shuffle(shuffled.begin(), shuffled.end(), rng);
        for (int i = 1; i <= kRows; ++i)
            crux += "https://www." + shuffled[size_t(i - 1)] + "," +
                    (i <= 1000    ? "1000"
                     : i <= 10000 ? "10000"
                                  : "1000000") +
                    "\n";
        const std::pair<EList, const std::string*> lists[] = {{EList::Tranco, &tranco},
                                                              {EList::Majestic, &majestic},
                                                              {EList::CommonCrawl, &cc},
                                                              {EList::Crux, &crux}};
        for (const auto& [list, bytes] : lists) {
            CSnapshotWriter writer(*store, list, {"2026-12-18", "", 0});
            writer.Feed(*bytes);
            const CImportResult r = writer.Finish();
            if (!r.ok) {
                error = std::string(ListTitle(list)) + ": " + r.error;
                store.reset();
                return;
            }
        }
    }
    ~CBenchStore() {
        store.reset();
        std::filesystem::remove_all(folder);
    }
};

double g_seconds = 0;
int g_runs = 0;

void BM_Lookup10000SitesInFourLists(benchmark::State& state) {
    static CBenchStore b;
    if (!b.store) {
        state.SkipWithError(b.error.c_str());
        return;
    }
    const std::vector<std::string> sites = BenchSitesAsTyped(b.domains, kLookups);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        CRows<CSiteFigures> found = LookupSites(*b.store, sites);
        const double secs =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!found.error.empty() || found.size() != sites.size()) {
            state.SkipWithError(found.error.c_str());
            return;
        }
        benchmark::DoNotOptimize(found);
        state.SetIterationTime(secs);
        g_seconds += secs;
        ++g_runs;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kLookups);
}
BENCHMARK(BM_Lookup10000SitesInFourLists)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    if (g_runs) {
        const double secs = g_seconds / g_runs;
        std::printf("%d lookups in four lists of %d rows: %.1f ms, ratio to the goal of %.0f ms "
                    "%.2f (goal <= 1.0)\n",
                    kLookups, kRows, secs * 1000, kGoalSeconds * 1000, secs / kGoalSeconds);
    }
    benchmark::Shutdown();
    return 0;
}
