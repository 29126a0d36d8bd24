// bench-libs: sitepop test_support
// The Site Pop list in the real page on the offscreen platform: "&Add" of a new site at 1 000,
// 10 000 and 60 000 rows, timed until the window has handled what the change queued (layout and
// repaint of the shown page) and the page's writer has put the list on disk, against an atomic
// rewrite of the same file bytes in the same folder (the save alone); and a sort of 60 000 rows by
// each column. Each Add is followed, untimed, by a delete of the new row, so the size stays. The
// two sides alternate in one loop, so both see the same disk; the ratio is printed as the counter
// "add/rewrite"; "window_cpu_ms" is the processor time the window thread spent on an Add, which the
// scheduler's placement of the writer thread does not move.
#include "common/atomic_file.h"
#include "sitepop/site_list.h"
#include "sitepop/ved_ere_page.h"
#include "support/test_env.h"

#include <QApplication>
#include <QLineEdit>

#include <benchmark/benchmark.h>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int IDC_ADD = 1023;
constexpr int IDC_URL = 1037;
// The menu's delete and sort commands.
constexpr int ID_DELETE = 32775;
constexpr int ID_SORT_SITE = 32803;
constexpr int ID_SORT_RANK = 32778;
constexpr int ID_SORT_LINKS = 32804;

std::vector<CSiteRow> MakeRows(int n) {
    std::vector<CSiteRow> rows;
    rows.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        // Mixed case and an unordered spread, as a list built over time looks.
        const int k = (i * 7919) % n;
        rows.push_back({(k % 3 ? "www.Site" : "shop.site") + std::to_string(k) + ".example.com",
                        k % 11 == 0 ? "< 100000" : std::to_string((k * 37) % 99991),
                        k % 13 == 0 ? "-" : std::to_string((k * 53) % 7001)});
    }
    return rows;
}

struct CSitePopRig {
    CTempProgramFolder folder;
    std::unique_ptr<CVedErePage> page;

    explicit CSitePopRig(int rows) {
        folder.WriteFile(kSiteListFileName, SiteListBytes(MakeRows(rows)));
        page = std::make_unique<CVedErePage>();
        page->Create();
        page->resize(640, 480);
        page->show();
        ProcessEvents();
        if (page->List()->GetItemCount() != rows)
            std::fprintf(stderr, "site list bench: %d rows loaded, %d wanted\n",
                         page->List()->GetItemCount(), rows);
    }
    std::string Path() const { return folder.PathOf(kSiteListFileName); }
};

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// The calling thread's processor time: what the window thread itself spent, whatever the
// scheduler made it wait for.
double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void BM_SiteListAdd(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    CSitePopRig rig(n);
    const std::string reference = rig.folder.PathOf("reference.psy");
    QLineEdit* edit = rig.page->Item<QLineEdit>(IDC_URL);
    double addSeconds = 0, commandSeconds = 0, rewriteSeconds = 0, windowCpuSeconds = 0;
    int k = 0;
    for (auto _ : state) {
        edit->setText(QString::fromStdString("new" + std::to_string(k++) + ".example.org"));
        // The typed site is on screen before the button is pressed: its repaint is no part of
        // the Add.
        ProcessEvents();
        const double c0 = ThreadSeconds();
        const auto a0 = Clock::now();
        rig.page->OnCommand(IDC_ADD);
        const auto am = Clock::now();
        ProcessEvents();
        windowCpuSeconds += ThreadSeconds() - c0;
        // Until the change is on disk too: the page's writer replaces the file on its thread
        // while the window repaints. Watched, not slept on: a sleeping wait would add the wake
        // of this thread, which no user waits for (the window goes back to its events). Each
        // look yields, so a writer sharing this processor runs as it would beside an idle window.
        while (rig.page->SavePending())
            std::this_thread::yield();
        const auto a1 = Clock::now();
        rig.page->FlushSave();
        commandSeconds += Seconds(am - a0);
        // The save alone: the bytes the page has just written, replaced the same way.
        std::string bytes;
        ReadWholeFile(rig.Path(), bytes);
        const auto r0 = Clock::now();
        WriteFileAtomic(reference, bytes);
        const auto r1 = Clock::now();
        state.SetIterationTime(Seconds(a1 - a0));
        addSeconds += Seconds(a1 - a0);
        rewriteSeconds += Seconds(r1 - r0);
        // Back to n rows: the new row is the selected one.
        ProcessEvents();
        rig.page->OnCommand(ID_DELETE);
        ProcessEvents();
        rig.page->FlushSave();
    }
    state.counters["rewrite_ms"] =
        benchmark::Counter(rewriteSeconds * 1e3 / static_cast<double>(state.iterations()));
    state.counters["add/rewrite"] = benchmark::Counter(addSeconds / rewriteSeconds);
    // The command alone (list, model, handing the bytes to the writer), without the window's
    // layout and repaint after it and without waiting for the disk.
    state.counters["command/rewrite"] = benchmark::Counter(commandSeconds / rewriteSeconds);
    // The window thread's own work for an Add (command, layout, repaint), in processor time.
    state.counters["window_cpu_ms"] =
        benchmark::Counter(windowCpuSeconds * 1e3 / static_cast<double>(state.iterations()));
    if (rig.page->List()->GetItemCount() != n)
        state.SkipWithError("the list did not keep its size");
}
BENCHMARK(BM_SiteListAdd)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(60000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Sorting the list by one column, the list first put in another column's order (untimed).
void BM_SiteListSort(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const int modes[] = {ID_SORT_SITE, ID_SORT_RANK, ID_SORT_LINKS};
    const int mode = modes[state.range(1)];
    const int before = modes[(state.range(1) + 1) % 3];
    CSitePopRig rig(n);
    const std::string reference = rig.folder.PathOf("reference.psy");
    double sortSeconds = 0, rewriteSeconds = 0;
    for (auto _ : state) {
        rig.page->OnCommand(before);
        ProcessEvents();
        rig.page->FlushSave();
        const auto s0 = Clock::now();
        rig.page->OnCommand(mode);
        ProcessEvents();
        rig.page->FlushSave();
        const auto s1 = Clock::now();
        std::string bytes;
        ReadWholeFile(rig.Path(), bytes);
        const auto r0 = Clock::now();
        WriteFileAtomic(reference, bytes);
        const auto r1 = Clock::now();
        state.SetIterationTime(Seconds(s1 - s0));
        sortSeconds += Seconds(s1 - s0);
        rewriteSeconds += Seconds(r1 - r0);
    }
    state.counters["rewrite_ms"] =
        benchmark::Counter(rewriteSeconds * 1e3 / static_cast<double>(state.iterations()));
    state.counters["sort/rewrite"] = benchmark::Counter(sortSeconds / rewriteSeconds);
}
BENCHMARK(BM_SiteListSort)
    ->ArgNames({"rows", "by"})
    ->Args({60000, 0})
    ->Args({60000, 1})
    ->Args({60000, 2})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    std::setlocale(LC_ALL, "C.UTF-8");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
