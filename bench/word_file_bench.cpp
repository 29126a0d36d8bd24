// bench-libs: kpad
// Reading and writing the keyword pad's word file: splitting 1 MB and 16 MB of words, and
// formatting 100,000 words for a save. The word file has no size limit, so the split must stay
// a single pass over the bytes.
#include "kpad/word_file.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

std::string WordBytes(size_t bytes) {
    std::string text;
    text.reserve(bytes + 64);
    for (int i = 0; text.size() < bytes; ++i)
        text += "keyword phrase " + std::to_string(i) + (i % 7 == 0 ? ", " : "\r\n");
    return text;
}

void BM_ParseWords(benchmark::State& state) {
    const std::string bytes = WordBytes(static_cast<size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(ParseWords(bytes));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_ParseWords)->Arg(1 << 20)->Arg(16 << 20)->Unit(benchmark::kMillisecond);

void BM_FormatWords(benchmark::State& state) {
    std::vector<std::string> words;
    for (int i = 0; i < state.range(0); ++i)
        words.push_back("keyword phrase " + std::to_string(i));
    for (auto _ : state)
        benchmark::DoNotOptimize(FormatWords(words));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_FormatWords)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
