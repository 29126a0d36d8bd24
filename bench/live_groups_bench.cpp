// bench-libs: live_logic
// Grouping 10 000 keywords of a run against the reference of folding and splitting the same
// keywords into a word count (the least any grouping must do). Prints the time per grouping
// and the ratio; the goal is a grouping well under 50 ms.
#include "live/live_expansion.h"
#include "live/live_groups.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// 10 000 keywords as an "all" expansion of one seed gives them: the seed, a question word or
// preposition now and then, and two or three of a few hundred words.
const std::vector<std::string>& Keywords() {
    static const std::vector<std::string> all = [] {
        std::vector<std::string> words;
        for (int i = 0; i < 400; ++i)
            words.push_back("word" + std::to_string(i) + (i % 3 == 0 ? "s" : ""));
        const char* extra[] = {"what", "for", "how", "near", "with", "best", "free", "online"};
        std::vector<std::string> v;
        for (size_t i = 0; v.size() < 10000; ++i) {
            std::string k = "seo " + words[(i * 7) % words.size()];
            if (i % 3 == 0)
                k += " " + words[(i * 13 + 5) % words.size()];
            if (i % 5 == 0)
                k = std::string(extra[i % 8]) + " " + k;
            v.push_back(k + " " + std::to_string(i % 97));
        }
        return v;
    }();
    return all;
}

double MedianMs(const std::function<void()>& work) {
    std::vector<double> ms;
    for (int i = 0; i < 9; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        work();
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                .count());
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

void BM_GroupKeywords(benchmark::State& state) {
    const auto& keywords = Keywords();
    const auto own = LiveExpansionWords(ELiveExpansion::All);
    for (auto _ : state)
        benchmark::DoNotOptimize(GroupKeywords(keywords, "seo", "en", own));
}
BENCHMARK(BM_GroupKeywords)->Unit(benchmark::kMillisecond);

void BM_FoldAndCountWords(benchmark::State& state) {
    const auto& keywords = Keywords();
    for (auto _ : state) {
        std::unordered_map<std::string, size_t> count;
        for (const std::string& k : keywords) {
            const std::string key = LiveKeywordKey(k);
            size_t i = 0;
            while (i < key.size()) {
                const size_t j = std::min(key.find(' ', i), key.size());
                ++count[key.substr(i, j - i)];
                i = j + 1;
            }
        }
        benchmark::DoNotOptimize(count);
    }
}
BENCHMARK(BM_FoldAndCountWords)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "C.UTF-8");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    const auto& keywords = Keywords();
    const auto own = LiveExpansionWords(ELiveExpansion::All);
    const double group = MedianMs([&] { GroupKeywords(keywords, "seo", "en", own); });
    const double fold = MedianMs([&] {
        size_t n = 0;
        for (const std::string& k : keywords)
            n += LiveKeywordKey(k).size();
        benchmark::DoNotOptimize(n);
    });
    std::printf("grouping %zu keywords: %.2f ms (goal under 50 ms); folding alone %.2f ms; "
                "ratio %.2f\n",
                keywords.size(), group, fold, fold > 0 ? group / fold : 0.0);
    return 0;
}
