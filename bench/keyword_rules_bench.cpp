// bench-libs: keyword_logic common
// The three reply rule sets and StripTags on replies of 20 KB and 1 MB, beside a memchr scan
// of the same bytes (the speed of merely reading them) and a plain copy (every rule takes its
// reply by value here, as a worker that keeps its body would pay). Prints each one's ratio to
// memchr at the end.
#include "common/strip_tags.h"
#include "keywords/suggestion_rules.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

namespace {

// Ordinary result markup to pad a reply to its size.
std::string Filler(size_t bytes) {
    static const std::string row =
        "<tr><td class=\"result\"><a href=\"http://www.example.com/page.html\">Example result "
        "title</a><br><font size=-1>A line of text describing the result &amp; more.</font>"
        "</td></tr>\n";
    std::string out;
    while (out.size() < bytes)
        out += row;
    // Cuts to the exact byte count, so the last row may end in the middle of a tag.
    out.resize(bytes);
    return out;
}

// A reply of about `size` bytes whose suggestion region is a quarter of it.
std::string MakeReply(const std::string& head, const std::string& rowPattern,
                      const std::string& regionEnd, size_t size) {
    std::string region;
    // The region grows by whole rows until it reaches a quarter of the size: 5120 bytes for a
    // 20480-byte reply. The row number makes each row's text different.
    for (int i = 0; region.size() < size / 4; ++i) {
        std::string row = rowPattern;
        const std::string n = std::to_string(i);
        // Replaces every {n} in the row, since a pattern holds it more than once. It ends because
        // the digits put in never form another {n}.
        for (size_t p; (p = row.find("{n}")) != std::string::npos;)
            row.replace(p, 3, n);
        region += row;
    }
    std::string reply =
        "<html><head><title>Search</title></head><body>\n" + head + region + regionEnd;
    // The sizes are unsigned, so the test keeps the subtraction from wrapping to a huge count when
    // head and region already exceed the size. Otherwise the filler brings the reply to exactly
    // size bytes.
    reply += Filler(size > reply.size() ? size - reply.size() : 0);
    return reply;
}

std::string LycosReply(size_t size) {
    return MakeReply("<table><tr><td class=\"refinebox\">\n",
                     "<a href=\"/default.asp?query=digital+camera+{n}\">digital camera {n}</a>\n",
                     "</td></tr></table>\n", size);
}

// The row number fills both cells: row 7 has the count 7 and the term "digital camera 7".
std::string OvertureReply(size_t size) {
    return MakeReply(
        "<table><tr><td><b>Count</b></td><td><font><b>Search Term</font></b></td></tr>\n",
        "<tr><td align=right><font face=\"verdana\" size=2>&nbsp;{n}</font></td><td><font "
        "face=\"verdana\" size=2>&nbsp;digital camera {n}</font></td></tr>\n",
        "</table>\n", size);
}

std::string TeomaReply(size_t size) {
    return MakeReply("<img src=\"/i/resultsSectionHeadRefineText.gif\"><div class=\"txtBox\">\n",
                     "<a href=\"/search?q=digital+camera+{n}&amp;qcat=1\">Digital Camera {n}</a>"
                     "<br>\n",
                     "<a href=\"/r\">Show All Refinements</a></div>\n<table>\n", size);
}

// Builds each reply on first use and keeps it, so callers that fetch it before their timed loop
// don't measure the building. The returned reference stays valid as more replies are added,
// because std::map does not move its elements. Kinds are 'o' for Overture and 't' for Teoma; any
// other letter gives the Lycos reply.
const std::string& Reply(char kind, size_t size) {
    static std::map<std::pair<char, size_t>, std::string> cache;
    std::string& r = cache[{kind, size}];
    if (r.empty())
        r = kind == 'o' ? OvertureReply(size) : kind == 't' ? TeomaReply(size) : LycosReply(size);
    return r;
}

// Besides the console figure, this produces the bytes_per_second counter that CRatioReporter
// reads. A benchmark that doesn't call it is left out of the closing table.
void Finish(benchmark::State& state, const std::string& reply) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(reply.size()));
}

void BM_Memchr(benchmark::State& state) {
    const std::string& reply = Reply('l', static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        // A byte the reply never holds: one pass over every byte.
        const void* hit = std::memchr(reply.data(), '\x01', reply.size());
        benchmark::DoNotOptimize(hit);
        // Makes the compiler assume memory has changed, so it can't scan once and reuse the result
        // for every iteration.
        benchmark::ClobberMemory();
    }
    Finish(state, reply);
}

void BM_Copy(benchmark::State& state) {
    const std::string& reply = Reply('l', static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        std::string copy = reply;
        benchmark::DoNotOptimize(copy.data());
    }
    Finish(state, reply);
}

void BM_StripTags(benchmark::State& state) {
    const std::string& reply = Reply('l', static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        // StripTags works in place, so each pass needs the reply with its tags still there. The
        // time therefore includes one copy, which BM_Copy measures alone on the same bytes.
        std::string text = reply;
        StripTags(text);
        benchmark::DoNotOptimize(text.data());
    }
    Finish(state, reply);
}

void BM_LycosRules(benchmark::State& state) {
    const std::string& reply = Reply('l', static_cast<size_t>(state.range(0)));
    size_t rows = 0;
    for (auto _ : state)
        rows = ApplyLycosRules(reply).words.size();
    // The row count of the last pass, shown beside the time. A count of 0 reveals that the rules
    // no longer match the made-up markup and the speed means little.
    state.counters["rows"] = static_cast<double>(rows);
    Finish(state, reply);
}

void BM_OvertureRules(benchmark::State& state) {
    const std::string& reply = Reply('o', static_cast<size_t>(state.range(0)));
    size_t rows = 0;
    for (auto _ : state)
        rows = ApplyOvertureRules(reply, "http://inventory.overture.com/").words.size();
    state.counters["rows"] = static_cast<double>(rows);
    Finish(state, reply);
}

void BM_TeomaRules(benchmark::State& state) {
    const std::string& reply = Reply('t', static_cast<size_t>(state.range(0)));
    size_t rows = 0;
    for (auto _ : state)
        rows = ApplyTeomaRules(reply).words.size();
    state.counters["rows"] = static_cast<double>(rows);
    Finish(state, reply);
}

// Used after an arrow, this expands to two chained Arg calls. The sizes become name suffixes,
// /20480 and /1048576, by which the reporter pairs a benchmark with its memchr run.
#define SIZES Arg(20 * 1024)->Arg(1024 * 1024)
BENCHMARK(BM_Memchr)->SIZES;
BENCHMARK(BM_Copy)->SIZES;
BENCHMARK(BM_StripTags)->SIZES;
BENCHMARK(BM_LycosRules)->SIZES;
BENCHMARK(BM_OvertureRules)->SIZES;
BENCHMARK(BM_TeomaRules)->SIZES;

// Console output as usual, then each benchmark's speed as a fraction of memchr's.
class CRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // Skips aggregates such as mean and median, which appear when repetitions are asked
            // for. Repetitions share a name, so the last one's speed is kept.
            if (run.run_type != Run::RT_Iteration)
                continue;
            const auto it = run.counters.find("bytes_per_second");
            if (it != run.counters.end())
                m_speed[run.benchmark_name()] = it->second.value;
        }
    }
    // The ratios wait until here because the library calls this after all benchmarks have run,
    // when the memchr speeds for both sizes are known.
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n%-28s %14s %10s\n", "benchmark", "MB/s", "vs memchr");
        for (const auto& [name, speed] : m_speed) {
            // BM_StripTags/20480 gives /20480 and so the base BM_Memchr/20480. substr throws if
            // the name has no slash, so every benchmark that reports bytes here needs a size
            // argument.
            const std::string size = name.substr(name.find('/'));
            const auto base = m_speed.find("BM_Memchr" + size);
            // The base is missing when a filter left memchr out; the ratio then prints as 0
            // instead of dividing. With 2000 MB/s against 8000 MB/s the line shows 0.2500 (1/4).
            const double ratio = base == m_speed.end() ? 0 : speed / base->second;
            std::printf("%-28s %14.1f %9.4f (1/%.0f)\n", name.c_str(), speed / 1e6, ratio,
                        ratio > 0 ? 1 / ratio : 0);
        }
    }

private:
    std::map<std::string, double> m_speed;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    CRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
