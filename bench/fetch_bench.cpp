// bench-libs: keywords net test_support CURL::libcurl
// The page fetch on 20 KB and 1 MB pages from the loopback fixture server:
// - FetchPage with no page against the curl tool, a bare libcurl transfer that discards the
//   body, and a bare libcurl transfer into memory (the reference for FetchPage's own cost);
// - FetchPage on a worker into a page whose handler does nothing, and into a real keyword tab
//   on the offscreen platform (each 512-byte piece sends its progress text to the page);
// - one blocking send alone, worker -> UI thread -> worker.
// Prints the ratios at the end.
#include "keywords/keyword_page.h"
#include "net/fetch_page.h"
#include "net/messages.h"
#include "platform/http_global.h"
#include "platform/property_sheet.h"
#include "support/fixture_server.h"
#include "support/test_env.h"

#include <QApplication>
#include <QThread>
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>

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

size_t Append(char* data, size_t size, size_t count, void* body) {
    static_cast<std::string*>(body)->append(data, size * count);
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

// What a plain program does to get a page into memory: one easy transfer into a string.
void BM_CurlMemory(benchmark::State& state) {
    const std::string url = UrlFor(state.range(0));
    for (auto _ : state) {
        std::string body;
        CURL* e = curl_easy_init();
        curl_easy_setopt(e, CURLOPT_URL, url.c_str());
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Append);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, &body);
        if (curl_easy_perform(e) != CURLE_OK)
            state.SkipWithError("transfer failed");
        curl_easy_cleanup(e);
        benchmark::DoNotOptimize(body.data());
    }
}

// Runs FetchPage on a worker thread into link while this (UI) thread serves the link's
// calls, as a lookup does.
void FetchOnWorker(benchmark::State& state, const std::shared_ptr<CPageLink>& link,
                   QObject* context) {
    const std::string url = UrlFor(state.range(0));
    for (auto _ : state) {
        CLookupJob job;
        job.SetUrl(url);
        job.m_pPage = link;
        std::atomic<bool> done{false};
        std::thread worker([&] {
            FetchPage(job);
            done = true;
            // Wakes the loop below.
            QMetaObject::invokeMethod(
                context, [] {}, Qt::QueuedConnection);
        });
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        worker.join();
        if (job.m_strStatus != kDownloadComplete)
            state.SkipWithError(job.m_strStatus.c_str());
    }
}

void BM_FetchIntoIdlePage(benchmark::State& state) {
    QObject context;
    auto link = CPageLink::Create(&context, [](const CPageMessage&) -> intptr_t { return 0; });
    FetchOnWorker(state, link, &context);
    link->Close();
}

// A window with one keyword tab; the page is a member, so it goes before the window.
class CKeywordSheet : public CPropertySheet {
public:
    CKeywordSheet() : CPropertySheet("Lexoria") {
        m_page.SetSourceName("Overture");
        AddPage(&m_page);
    }
    ~CKeywordSheet() override { Shutdown(); }
    CKeywordPage m_page;
};

void BM_FetchIntoKeywordPage(benchmark::State& state) {
    CTempProgramFolder folder;
    CKeywordSheet sheet;
    sheet.show();
    QCoreApplication::processEvents();
    FetchOnWorker(state, sheet.m_page.GetLink(), &sheet.m_page);
}

// The blocking send alone: this thread is the worker; the page's thread serves the calls.
void BM_BlockingSend(benchmark::State& state) {
    QThread ui;
    ui.start();
    auto* context = new QObject;
    context->moveToThread(&ui);
    auto link = CPageLink::Create(context, [](const CPageMessage&) -> intptr_t { return 0; });
    const CPageMessage msg{WM_LOOKUP_STATUS, kStatusText, 0, "1024 bytes transferred"};
    for (auto _ : state)
        benchmark::DoNotOptimize(link->Send(msg));
    link->Close();
    QMetaObject::invokeMethod(
        context, [context] { delete context; }, Qt::QueuedConnection);
    ui.quit();
    ui.wait();
}

// The same sends into the main (GUI) thread, as a lookup's worker makes them: 1000 sends per
// iteration, so milliseconds per iteration are microseconds per send.
void BM_BlockingSendToMain(benchmark::State& state) {
    QObject context;
    auto link = CPageLink::Create(&context, [](const CPageMessage&) -> intptr_t { return 0; });
    const CPageMessage msg{WM_LOOKUP_STATUS, kStatusText, 0, "1024 bytes transferred"};
    constexpr int kSends = 1000;
    for (auto _ : state) {
        std::atomic<bool> done{false};
        std::thread worker([&] {
            for (int i = 0; i < kSends; ++i)
                link->Send(msg);
            done = true;
            QMetaObject::invokeMethod(
                &context, [] {}, Qt::QueuedConnection);
        });
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        worker.join();
    }
    link->Close();
}

// The reference for the send: the toolkit's own blocking call into another thread.
void BM_BlockingQueuedConnection(benchmark::State& state) {
    QThread ui;
    ui.start();
    auto* context = new QObject;
    context->moveToThread(&ui);
    intptr_t result = 0;
    for (auto _ : state) {
        QMetaObject::invokeMethod(
            context, [&result] { ++result; }, Qt::BlockingQueuedConnection);
        benchmark::DoNotOptimize(result);
    }
    QMetaObject::invokeMethod(
        context, [context] { delete context; }, Qt::QueuedConnection);
    ui.quit();
    ui.wait();
}

BENCHMARK(BM_FetchPage)->Arg(20)->Arg(1024)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CurlTool)->Arg(20)->Arg(1024)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CurlEasy)->Arg(20)->Arg(1024)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CurlMemory)->Arg(20)->Arg(1024)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FetchIntoIdlePage)->Arg(20)->Arg(1024)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_FetchIntoKeywordPage)
    ->Arg(20)
    ->Arg(1024)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(BM_BlockingSend)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_BlockingSendToMain)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BlockingQueuedConnection)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Keeps each run's real time per iteration, to print the ratios at the end.
class CRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        // With repetitions the median stands for the run.
        for (const auto& r : runs) {
            if (r.error_occurred || r.iterations == 0)
                continue;
            if (r.run_type == Run::RT_Iteration && !m_medians.count(r.run_name.str()))
                m_times[r.run_name.str()] = r.GetAdjustedRealTime();
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
                m_medians.insert(r.run_name.str());
                m_times[r.run_name.str()] = r.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Ratio(const char* label, const std::string& a, const std::string& b) const {
        const auto x = m_times.find(a);
        const auto y = m_times.find(b);
        if (x != m_times.end() && y != m_times.end())
            std::printf("%s: %.3f\n", label, x->second / y->second);
    }
    void PrintRatios() const {
        for (const char* size : {"20", "1024"}) {
            const std::string s = size;
            std::printf("%s KB page:\n", size);
            Ratio("  FetchPage / curl tool", "BM_FetchPage/" + s, "BM_CurlTool/" + s);
            Ratio("  FetchPage / bare libcurl into memory", "BM_FetchPage/" + s,
                  "BM_CurlMemory/" + s);
            Ratio("  keyword page / do-nothing page", "BM_FetchIntoKeywordPage/" + s + "/real_time",
                  "BM_FetchIntoIdlePage/" + s + "/real_time");
        }
        const auto send = m_times.find("BM_BlockingSend/real_time");
        if (send != m_times.end())
            std::printf("blocking send worker -> UI -> worker: %.2f us\n", send->second);
        const auto toMain = m_times.find("BM_BlockingSendToMain/real_time");
        if (toMain != m_times.end())
            std::printf("blocking send into the GUI thread: %.2f us\n", toMain->second);
        Ratio("blocking send / toolkit's blocking queued call", "BM_BlockingSend/real_time",
              "BM_BlockingQueuedConnection/real_time");
    }

private:
    std::map<std::string, double> m_times;
    std::set<std::string> m_medians;
};

} // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    std::setlocale(LC_ALL, "C.UTF-8");
    benchmark::Initialize(&argc, argv);
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    HttpGlobalInit();
    Server();
    CRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    HttpGlobalCleanup();
    return 0;
}
