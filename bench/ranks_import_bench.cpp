// bench-libs: ranks_logic
// The Ranks tab's database: importing a 1 000 000-row Tranco CSV against the sqlite3
// command-line tool's ".import" of the same file into the same table and index (goal: ratio
// <= 0.5, at most half the reference tool's time), and looking up 10 000 sites (goal: well
// under a second). Needs the sqlite3 program on the PATH for the reference.
#include "ranks/ranks_import.h"
#include "ranks/ranks_lookup.h"
#include "ranks/ranks_store.h"
#include "ranks_bench_data.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// The benchmarks share one generated CSV, which Files() builds on first use and deletes at exit,
// and every run adds its seconds and a run count to file-level totals. Time is taken by hand with
// steady_clock and passed to SetIterationTime, so clearing old databases stays out of the figures.
// main runs the benchmarks first and then divides the totals to print the import ratio and the
// lookup time. A summary line is left out when a run count it needs is still zero, for example
// after filtering to one benchmark.
constexpr int kRows = 1000000;
constexpr int kLookups = 10000;

struct CBenchFiles {
    std::string folder;
    std::string csv;
    std::vector<std::string> domains; // every domain of the list, by rank
    CBenchFiles() {
        char tmpl[] = "/tmp/lexoria-ranks-bench-XXXXXX";
        folder = std::string(mkdtemp(tmpl)) + "/";
        csv = folder + "top-1m.csv";
        domains = BenchDomainNames(kRows);
        std::ofstream out(csv, std::ios::binary);
        for (int i = 1; i <= kRows; ++i)
            out << i << ',' << domains[static_cast<size_t>(i - 1)] << "\r\n";
    }
    ~CBenchFiles() { std::filesystem::remove_all(folder); }
};

CBenchFiles& Files() {
    // A function-local static is built on the first call, so the million rows are not written
    // until a benchmark needs them.
    static CBenchFiles files;
    return files;
}

double g_storeSeconds = 0, g_cliSeconds = 0;
int g_storeRuns = 0, g_cliRuns = 0;

void RemoveDb(const std::string& path) {
    // A side file left from the previous run would belong to a different database. Removing a file
    // that is absent returns false without throwing, so the first run passes too.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        std::filesystem::remove(path + suffix);
}

void BM_ImportStore(benchmark::State& state) {
    CBenchFiles& f = Files();
    const std::string db = f.folder + "ranks.sqlite";
    for (auto _ : state) {
        RemoveDb(db);
        const auto start = std::chrono::steady_clock::now();
        std::string error;
        auto store = CRanksStore::Open(db, error);
        const CImportResult r =
            ImportListFile(*store, {EList::Tranco, f.csv, false, {"2026-12-18", "", 0}, 2, 0});
        // Closing the store is inside the timed span, because the reference is also timed until
        // its process has exited.
        store.reset();
        const double secs =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // A failed or short import leaves before its time reaches the totals, so it cannot make
        // the ratio look better.
        if (!r.ok || r.snapshot.rows != kRows) {
            state.SkipWithError(r.error.c_str());
            return;
        }
        state.SetIterationTime(secs);
        g_storeSeconds += secs;
        ++g_storeRuns;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRows);
}
BENCHMARK(BM_ImportStore)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ImportSqliteCli(benchmark::State& state) {
    CBenchFiles& f = Files();
    const std::string db = f.folder + "reference.sqlite";
    const std::string script = f.folder + "import.sql";
    {
        std::ofstream s(script);
        s << "CREATE TABLE tranco_1(rank INTEGER NOT NULL, domain TEXT NOT NULL);\n"
          << ".import --csv " << f.csv << " tranco_1\n"
          << "CREATE INDEX tranco_1_domain ON tranco_1(domain, rank);\n";
    }
    const std::string command = "sqlite3 -bail " + db + " < " + script;
    for (auto _ : state) {
        RemoveDb(db);
        const auto start = std::chrono::steady_clock::now();
        const int rc = std::system(command.c_str());
        const double secs =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (rc != 0) {
            state.SkipWithError("the sqlite3 program failed (is it installed?)");
            return;
        }
        state.SetIterationTime(secs);
        g_cliSeconds += secs;
        ++g_cliRuns;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRows);
}
BENCHMARK(BM_ImportSqliteCli)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

double g_lookupSeconds = 0;
int g_lookupRuns = 0;

void BM_Lookup10000Sites(benchmark::State& state) {
    CBenchFiles& f = Files();
    const std::string db = f.folder + "lookup.sqlite";
    static std::unique_ptr<CRanksStore> store;
    if (!store) {
        RemoveDb(db);
        std::string error;
        store = CRanksStore::Open(db, error);
        ImportListFile(*store, {EList::Tranco, f.csv, false, {"2026-12-18", "", 0}, 2, 0});
    }
    const std::vector<std::string> sites = BenchSitesAsTyped(f.domains, kLookups);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(LookupSites(*store, sites));
        const double secs =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(secs);
        g_lookupSeconds += secs;
        ++g_lookupRuns;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kLookups);
}
BENCHMARK(BM_Lookup10000Sites)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    if (g_storeRuns && g_cliRuns) {
        const double ours = g_storeSeconds / g_storeRuns;
        const double ref = g_cliSeconds / g_cliRuns;
        std::printf("import of %d rows: %.2f s, sqlite3 .import %.2f s, ratio %.2f (goal <= 0.5)\n",
                    kRows, ours, ref, ours / ref);
    }
    if (g_lookupRuns) {
        const double secs = g_lookupSeconds / g_lookupRuns;
        std::printf("%d lookups: %.1f ms, ratio to one second %.3f (goal well under 1.0)\n",
                    kLookups, secs * 1000, secs);
    }
    benchmark::Shutdown();
    return 0;
}
