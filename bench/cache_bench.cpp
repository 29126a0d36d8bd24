// bench-libs: keywords linkpop common
// Loading the cache files against a plain read of the same file: the load is the read plus
// one pass over the bytes, so it should stay within a few times the read.
//   BM_PlainRead/<file>        open, read the whole file into memory, close (the reference)
//   BM_SuggestionCacheLoad     a full .sfk: 1000 seeds of 40 rows (about 1.3 MB)
//   BM_LinkPopCacheLoad        a full LinkPop.lnp: 100 sites of four engines
//   BM_SuggestionCacheSave*    the exit of a run: unchanged (no write) against a changed cache
#include "common/data_file.h"
#include "keywords/suggestion_cache.h"
#include "linkpop/link_pop_cache.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::string Folder() {
    static const std::string folder = [] {
        char dir[] = "/tmp/lexoria-cache-bench-XXXXXX";
        const char* made = ::mkdtemp(dir);
        return std::string(made ? made : "/tmp") + "/";
    }();
    return folder;
}

const std::string& SuggestionFile() {
    static const std::string path = [] {
        CSuggestionCache cache;
        cache.Initialise(kMaxHistorySize);
        std::vector<std::string> words, counts;
        for (int r = 0; r < 40; ++r) {
            words.push_back("suggested keyword phrase " + std::to_string(r));
            counts.push_back(std::to_string(100000 + r * 37));
        }
        for (int s = 0; s < kMaxHistorySize; ++s)
            cache.Store("seed keyword " + std::to_string(s), words, counts);
        const std::string file = Folder() + "Overture.sfk";
        cache.Save(file);
        return file;
    }();
    return path;
}

const std::string& LinkPopFile() {
    static const std::string path = [] {
        CLinkPopCache cache;
        cache.Initialise(kLinkPopSlots);
        const std::vector<std::string> names = {"Altavista", "Lycos", "MSN", "Google"};
        for (int s = 0; s < kLinkPopSlots; ++s)
            cache.Store("www.site" + std::to_string(s) + ".example.com", names,
                        {std::to_string(s * 11), std::to_string(s * 13), "Aborted!",
                         std::to_string(s * 17)});
        const std::string file = Folder() + "LinkPop.lnp";
        cache.Save(file);
        return file;
    }();
    return path;
}

// What any program must do to have the file in memory: its size, one buffer, one read.
std::string PlainRead(const std::string& path) {
    std::string out;
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return out;
    struct stat st {};
    ::fstat(fd, &st);
    out.resize(static_cast<size_t>(st.st_size));
    size_t got = 0;
    for (ssize_t n; got < out.size() && (n = ::read(fd, out.data() + got, out.size() - got)) > 0;)
        got += static_cast<size_t>(n);
    out.resize(got);
    ::close(fd);
    return out;
}

void BM_PlainRead(benchmark::State& state, const std::string& (*file)()) {
    const std::string& path = file();
    size_t bytes = 0;
    for (auto _ : state) {
        const std::string data = PlainRead(path);
        bytes = data.size();
        benchmark::DoNotOptimize(data.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK_CAPTURE(BM_PlainRead, sfk, &SuggestionFile)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PlainRead, lnp, &LinkPopFile)->Unit(benchmark::kMicrosecond);

void BM_SuggestionCacheLoad(benchmark::State& state) {
    const std::string& path = SuggestionFile();
    for (auto _ : state) {
        CSuggestionCache cache;
        cache.Initialise(kMaxHistorySize);
        if (cache.Load(path) != CacheLoadStatus::Loaded)
            state.SkipWithError("the cache did not load");
        benchmark::DoNotOptimize(cache.Count());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(ReadDataFile(path).bytes.size()));
}
BENCHMARK(BM_SuggestionCacheLoad)->Unit(benchmark::kMicrosecond);

void BM_LinkPopCacheLoad(benchmark::State& state) {
    const std::string& path = LinkPopFile();
    for (auto _ : state) {
        CLinkPopCache cache;
        cache.Initialise(kLinkPopSlots);
        if (cache.Load(path) != LinkPopLoadStatus::Loaded)
            state.SkipWithError("the cache did not load");
        benchmark::DoNotOptimize(cache.Count());
    }
}
BENCHMARK(BM_LinkPopCacheLoad)->Unit(benchmark::kMicrosecond);

// The end of a run that visited the tab: nothing changed, nothing is written.
void BM_SuggestionCacheSaveUnchanged(benchmark::State& state) {
    CSuggestionCache cache;
    cache.Initialise(kMaxHistorySize);
    cache.Load(SuggestionFile());
    for (auto _ : state)
        benchmark::DoNotOptimize(cache.Save(SuggestionFile()));
}
BENCHMARK(BM_SuggestionCacheSaveUnchanged)->Unit(benchmark::kMicrosecond);

void BM_SuggestionCacheSaveChanged(benchmark::State& state) {
    CSuggestionCache cache;
    cache.Initialise(kMaxHistorySize);
    cache.Load(SuggestionFile());
    const std::string copy = Folder() + "copy.sfk";
    int n = 0;
    for (auto _ : state) {
        cache.Store("seed keyword 0", {"changed " + std::to_string(++n)}, {"1"});
        benchmark::DoNotOptimize(cache.Save(copy));
    }
}
BENCHMARK(BM_SuggestionCacheSaveChanged)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
