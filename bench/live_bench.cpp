// bench-libs: live test_support
// The Live tab's merge of 100 000 suggestions from 6 sources against a plain unordered_set
// insert of the same strings; the same answers appended in batches to the list's model behind
// its filter proxy, unsorted and sorted by keyword (each batch merged into place); and the wall
// time of a 6-source run against a 1-source run of the same queries under the same pacing on the
// loopback fixture server. Prints the ratios.
#include "live/live_merge.h"
#include "live/live_model.h"
#include "live/live_run.h"
#include "platform/http_global.h"
#include "platform/worker_set.h"
#include "support/fixture_server.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include <clocale>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

constexpr size_t kSuggestions = 100000;
constexpr unsigned kSources = 6;

// 100 000 suggestions as 6 services give them: about a third of each source's keywords are
// also suggested by others, in another case or with extra blanks.
const std::vector<std::string>& Suggestions() {
    // Built once, on the first call. The benchmarks call this before their loops, so the building
    // isn't timed.
    static const std::vector<std::string> all = [] {
        std::vector<std::string> v;
        v.reserve(kSuggestions);
        const char* words[] = {"seo",    "tools", "free",   "online", "checker", "meaning",
                               "course", "jobs",  "expert", "agency", "near",    "me"};
        for (size_t i = 0; v.size() < kSuggestions; ++i) {
            std::string k = std::string(words[i % 12]) + " " + words[(i / 12) % 12] + " " +
                            std::to_string(i % 60000);
            // Every word starts with a lower-case ASCII letter, so subtracting 32 gives its
            // capital. i = 1 yields "Tools seo 1", i = 2 yields "free seo 2" with two blanks after
            // it, and i = 7 meets both tests: "Jobs seo 7", also with two blanks.
            if (i % 3 == 1)
                k[0] = static_cast<char>(k[0] - 32);
            if (i % 5 == 2)
                k += "  ";
            v.push_back(std::move(k));
        }
        return v;
    }();
    return all;
}

void BM_LiveMerge(benchmark::State& state) {
    const auto& s = Suggestions();
    for (auto _ : state) {
        // A new merge for each iteration, so every pass starts empty; building and destroying it
        // is part of the time.
        CLiveMerge merge;
        bool added = false;
        for (size_t i = 0; i < s.size(); ++i)
            merge.Add(s[i], static_cast<unsigned>(i % kSources), static_cast<int>(i % 10 + 1),
                      "seo", added);
        benchmark::DoNotOptimize(merge.Rows().size());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * s.size()));
}

// The set compares exact bytes, so "Tools" and "tools" count as different strings here. It stores
// only the keyword, without a source or the other values that Add is given, which makes it the
// bare cost of hashing and storing.
void BM_UnorderedSetInsert(benchmark::State& state) {
    const auto& s = Suggestions();
    for (auto _ : state) {
        std::unordered_set<std::string> set;
        for (const std::string& k : s)
            set.insert(k);
        benchmark::DoNotOptimize(set.size());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * s.size()));
}

// The same suggestions as 10 000 answers of 10 put into the model behind the proxy, in the
// page's batches (what arrives within 50 ms; here 100 answers each); with the argument 1 the
// list is sorted by keyword and stays in order after every batch; with 2 it is sorted and a
// filter that takes about half the rows is set.
void BM_LiveModelAppend(benchmark::State& state) {
    const auto& s = Suggestions();
    for (auto _ : state) {
        CLiveModel model;
        model.SetSourceNames({"Google", "YouTube", "Bing", "DuckDuckGo", "Wikipedia", "Amazon"});
        CLiveFilterProxy proxy;
        proxy.setSourceModel(&model);
        proxy.setDynamicSortFilter(false); // as the page has it
        if (state.range(0))
            proxy.sort(kColKeyword);
        if (state.range(0) == 2)
            proxy.SetFilterText("s -tools");
        std::vector<CLiveModel::CAnswer> batch;
        for (size_t i = 0; i < s.size(); i += 10) {
            CLiveModel::CAnswer a;
            a.source = static_cast<unsigned>((i / 10) % kSources);
            a.suggestions.assign(s.begin() + static_cast<long>(i),
                                 s.begin() + static_cast<long>(std::min(i + 10, s.size())));
            a.query = "seo";
            batch.push_back(std::move(a));
            if (batch.size() == 100) {
                model.AddAnswers(batch);
                batch.clear();
            }
        }
        model.AddAnswers(batch);
        benchmark::DoNotOptimize(proxy.rowCount());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * s.size()));
}

CFixtureServer& Server() {
    // The server is never deleted, so it serves until the process ends. No page is registered: the
    // fallback gives every path the same four suggestions.
    static CFixtureServer* server = [] {
        auto* s = new CFixtureServer;
        s->Fallback([](const httplib::Request&, httplib::Response& res) {
            res.set_content("[\"seo\",[\"seo tools\",\"seo meaning\",\"seo course\",\"seo jobs\"]]",
                            "application/json");
        });
        return s;
    }();
    return *server;
}

struct CDoneSink : ILiveRunSink {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    size_t answers = 0;
    void OnAnswer(const CLiveAnswer&) override { ++answers; }
    void OnLine(const std::string&) override {}
    void OnProgress(const CLiveProgress&) override {}
    void OnFinished(bool) override {
        // Setting done under the mutex means the waiter can't test it, miss the notification and
        // then sleep for good.
        std::lock_guard lock(m);
        done = true;
        cv.notify_all();
    }
};

// One run of 8 queries per source, 40 ms between a source's requests.
void BM_LiveRun(benchmark::State& state) {
    const auto nSources = static_cast<size_t>(state.range(0));
    // Declared outside the loop because the launcher passed to Start holds a reference to it; all
    // iterations share it.
    CWorkerSet workers;
    for (auto _ : state) {
        CLiveRunConfig cfg;
        for (size_t i = 0; i < nSources; ++i)
            cfg.sources.push_back({"S" + std::to_string(i), "s" + std::to_string(i),
                                   Server().BaseUrl() + "/s" + std::to_string(i) + "?q={q}",
                                   ELiveReply::OpenSearch, false});
        for (int q = 0; q < 8; ++q)
            cfg.queries.push_back("seo " + std::to_string(q));
        // Eight queries have seven gaps, so pacing alone takes about 280 ms per source. If the
        // sources proceed side by side, six should take little longer than one, which is what the
        // final ratio checks.
        cfg.interval = std::chrono::milliseconds(40);
        auto sink = std::make_shared<CDoneSink>();
        auto run = std::make_shared<CLiveRun>(cfg, sink);
        run->Start([&](std::function<void()> w, std::function<void()> s) {
            workers.Start(std::move(w), std::move(s));
        });
        std::unique_lock lock(sink->m);
        // The predicate covers a run that finishes before this thread begins to wait, and also
        // spurious wakeups.
        sink->cv.wait(lock, [&] { return sink->done; });
        // Each source must answer all its queries: 8 for one source, 48 for six. An error here
        // also keeps the run out of the ratios, so a run cut short can't pass as a fast one.
        if (sink->answers != 8 * nSources)
            state.SkipWithError("answers missing");
    }
    // Comes after the timed loop, so joining the threads isn't measured.
    workers.StopAndJoinAll();
}

BENCHMARK(BM_LiveMerge)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnorderedSetInsert)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LiveModelAppend)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LiveRun)->Arg(1)->Arg(6)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

class CRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& r : runs)
            if (!r.error_occurred && r.iterations > 0)
                m_times[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    // Prints nothing if either time is missing, as when a filter or an error left a benchmark out.
    // Times are in each benchmark's own unit, so both sides must be registered with the same one.
    void Ratio(const char* what, const std::string& a, const std::string& b) const {
        const auto x = m_times.find(a), y = m_times.find(b);
        if (x != m_times.end() && y != m_times.end())
            std::printf("%s = %.3f\n", what, x->second / y->second);
    }

private:
    std::map<std::string, double> m_times;
};

} // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "C.UTF-8");
    QCoreApplication app(argc, argv);
    HttpGlobalInit();
    benchmark::Initialize(&argc, argv);
    Server();
    CRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.Ratio("merge and dedupe / unordered_set insert", "BM_LiveMerge",
                   "BM_UnorderedSetInsert");
    reporter.Ratio("model append, sorted, 100 000 rows / merge alone", "BM_LiveModelAppend/1",
                   "BM_LiveMerge");
    reporter.Ratio("model append, sorted / unsorted (goal <= 2)", "BM_LiveModelAppend/1",
                   "BM_LiveModelAppend/0");
    reporter.Ratio("model append, sorted and filtered / unsorted", "BM_LiveModelAppend/2",
                   "BM_LiveModelAppend/0");
    reporter.Ratio("6-source run / 1-source run (goal <= 1.1)",
                   "BM_LiveRun/6/iterations:5/real_time", "BM_LiveRun/1/iterations:5/real_time");
    benchmark::Shutdown();
    return 0;
}
