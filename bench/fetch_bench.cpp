// bench-libs: net test_support
// FetchPage against the curl command-line tool (and a bare libcurl transfer) on 20 KB and
// 1 MB pages from the loopback fixture server; prints FetchPage's time over curl's.
#include "net/fetch_page.h"
#include "platform/http_global.h"
#include "support/fixture_server.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <map>
#include <string>

extern char** environ;

namespace {

CFixtureServer& Server() {
    static CFixtureServer* server = [] {
        auto* s = new CFixtureServer;
        s->Page("/20k", 200, std::string(20 * 1024, 'k'));
        s->Page("/1m", 200, std::string(1024 * 1024, 'm'));
        return s;
    }();
    return *server;
}

std::string UrlFor(int64_t size) {
    return Server().BaseUrl() + (size == 20 ? "/20k" : "/1m");
}

void BM_FetchPage(benchmark::State& state) {
    const std::string url = UrlFor(state.range(0));
    size_t bytes = 0;
    for (auto _ : state) {
        CLookupJob job;
        job.SetUrl(url);
        FetchPage(job);
        if (job.m_strStatus != kDownloadComplete)
            state.SkipWithError(job.m_strStatus.c_str());
        bytes += job.m_strBody.size();
        benchmark::DoNotOptimize(job.m_strBody.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

void BM_CurlTool(benchmark::State& state) {
    const std::string url = UrlFor(state.range(0));
    for (auto _ : state) {
        const char* argv[] = {"curl", "-s", "-o", "/dev/null", url.c_str(), nullptr};
        pid_t pid = 0;
        if (posix_spawnp(&pid, "curl", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
            state.SkipWithError("curl not found");
            break;
        }
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            state.SkipWithError("curl failed");
    }
}

size_t Discard(char*, size_t size, size_t count, void* total) {
    *static_cast<size_t*>(total) += size * count;
    return size * count;
}

void BM_CurlEasy(benchmark::State& state) {
    const std::string url = UrlFor(state.range(0));
    for (auto _ : state) {
        size_t total = 0;
        CURL* e = curl_easy_init();
        curl_easy_setopt(e, CURLOPT_URL, url.c_str());
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Discard);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, &total);
        if (curl_easy_perform(e) != CURLE_OK)
            state.SkipWithError("transfer failed");
        curl_easy_cleanup(e);
        benchmark::DoNotOptimize(total);
    }
}

BENCHMARK(BM_FetchPage)->Arg(20)->Arg(1024)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CurlTool)->Arg(20)->Arg(1024)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CurlEasy)->Arg(20)->Arg(1024)->Unit(benchmark::kMicrosecond);

// Keeps each run's real time per iteration, to print the ratios at the end.
class CRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& r : runs)
            if (!r.error_occurred && r.iterations > 0)
                m_times[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void PrintRatios() const {
        for (const char* size : {"20", "1024"}) {
            const auto fetch = m_times.find(std::string("BM_FetchPage/") + size);
            const auto tool = m_times.find(std::string("BM_CurlTool/") + size);
            const auto easy = m_times.find(std::string("BM_CurlEasy/") + size);
            if (fetch == m_times.end() || tool == m_times.end())
                continue;
            std::printf("%s KB page: FetchPage / curl tool = %.3f", size,
                        fetch->second / tool->second);
            if (easy != m_times.end())
                std::printf(", FetchPage / bare libcurl = %.3f", fetch->second / easy->second);
            std::printf("\n");
        }
    }

private:
    std::map<std::string, double> m_times;
};

} // namespace

int main(int argc, char** argv) {
    HttpGlobalInit();
    benchmark::Initialize(&argc, argv);
    Server();
    CRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
