// bench-libs: ranks_logic
// Common Crawl's domain ranks imported end to end as an update does: a generated gzip file of
// 20 000 000 rows read in pieces, unpacked (CGunzipStream), read (the web graph reader inside
// CSnapshotWriter) and written as a new snapshot. Goals: at least 2 000 000 rows per second, and
// a peak resident memory of the import under 200 MiB (measured in a child process of its own,
// so nothing of the generator or the benchmark counts). Plain gunzip of the same file is timed
// in the same run, so a slow machine shows as such. The file is made once per run, in parallel
// gzip members (as gzip allows, and the reader takes), at a low compression level.
#include "ranks/gunzip_stream.h"
#include "ranks/ranks_store.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int64_t kRows = 20000000;
constexpr double kGoalRowsPerSecond = 2000000;
constexpr double kGoalPeakMiB = 200;
constexpr size_t kPiece = size_t(1) << 20;

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Rows [from, to) as one gzip member in path; the first member carries the header line.
bool WriteMember(const std::string& path, int64_t from, int64_t to) {
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return false;
    z_stream z{};
    if (deflateInit2(&z, 1, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        std::fclose(out);
        return false;
    }
    static const char* const tlds[] = {"com", "net", "org", "de", "uk.co", "io", "ru", "jp"};
    uint64_t x = 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(from);
    const auto next = [&x] {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        return x;
    };
    std::string text, packed(size_t(1) << 22, '\0');
    bool ok = true;
    const auto deflateText = [&](int flush) {
        z.next_in = reinterpret_cast<Bytef*>(text.data());
        z.avail_in = static_cast<uInt>(text.size());
        do {
            z.next_out = reinterpret_cast<Bytef*>(packed.data());
            z.avail_out = static_cast<uInt>(packed.size());
            deflate(&z, flush);
            const size_t n = packed.size() - z.avail_out;
            ok = ok && std::fwrite(packed.data(), 1, n, out) == n;
        } while (z.avail_out == 0);
        text.clear();
    };
    if (from == 1)
        text = "#harmonicc_pos\tharmonicc_val\tpr_pos\tpr_val\thost_rev\tn_hosts\n";
    char num[32];
    const auto add = [&](auto v) {
        const auto r = std::to_chars(num, num + sizeof num, v);
        text.append(num, r.ptr);
    };
    for (int64_t i = from; i < to; ++i) {
        add(i);
        text += '\t';
        add(3.0e7 / static_cast<double>(i));
        text += '\t';
        add((i * 7919) % kRows + 1);
        text += '\t';
        add(1.0e-3 / static_cast<double>(i));
        text += '\t';
        // A reversed name: suffix first, then a label of letters and the row's number.
        text += tlds[next() % 8];
        text += '.';
        if (next() % 10 == 0)
            text += "cdn.";
        const int len = 4 + static_cast<int>(next() % 11);
        for (int k = 0; k < len; ++k)
            text += static_cast<char>('a' + next() % 26);
        add(i % 997);
        text += '\t';
        add(1 + static_cast<int64_t>(next() % 500));
        text += '\n';
        if (text.size() >= (size_t(1) << 22))
            deflateText(Z_NO_FLUSH);
    }
    deflateText(Z_FINISH);
    deflateEnd(&z);
    return std::fclose(out) == 0 && ok;
}

// The whole file, made by several threads in a child process (its memory goes with it).
bool Generate(const std::string& path) {
    const pid_t pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        const int parts = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
        std::vector<std::thread> threads;
        std::vector<int> ok(static_cast<size_t>(parts), 0);
        for (int p = 0; p < parts; ++p) {
            threads.emplace_back([&, p] {
                const int64_t from = 1 + kRows * p / parts, to = 1 + kRows * (p + 1) / parts;
                ok[static_cast<size_t>(p)] =
                    WriteMember(path + ".part" + std::to_string(p), from, to) ? 1 : 0;
            });
        }
        for (std::thread& t : threads)
            t.join();
        FILE* out = std::fopen(path.c_str(), "wb");
        bool all = out != nullptr && std::all_of(ok.begin(), ok.end(), [](int v) { return v; });
        std::vector<char> buf(kPiece);
        for (int p = 0; p < parts && all; ++p) {
            const std::string part = path + ".part" + std::to_string(p);
            FILE* in = std::fopen(part.c_str(), "rb");
            all = in != nullptr;
            for (size_t n; all && (n = std::fread(buf.data(), 1, buf.size(), in)) > 0;)
                all = std::fwrite(buf.data(), 1, n, out) == n;
            if (in)
                std::fclose(in);
            std::remove(part.c_str());
        }
        all = out != nullptr && std::fclose(out) == 0 && all;
        _exit(all ? 0 : 1);
    }
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct CBenchFile {
    std::string folder;
    std::string gz;
    double generateSeconds = 0;
    bool ok = false;
    CBenchFile() {
        char tmpl[] = "/tmp/lexoria-webgraph-XXXXXX";
        folder = std::string(mkdtemp(tmpl)) + "/";
        gz = folder + "domain-ranks.txt.gz";
        const auto start = std::chrono::steady_clock::now();
        ok = Generate(gz);
        generateSeconds = Seconds(start);
    }
    ~CBenchFile() { std::filesystem::remove_all(folder); }
};

CBenchFile& File() {
    static CBenchFile file;
    return file;
}

// The file in pieces, as a download arrives; false when it cannot be read.
template <class F> bool ReadPieces(const std::string& path, F&& take) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    std::vector<char> buf(kPiece);
    ssize_t n;
    while ((n = read(fd, buf.data(), buf.size())) > 0)
        if (!take(std::string_view(buf.data(), static_cast<size_t>(n))))
            break;
    close(fd);
    return n == 0;
}

struct CImportRun {
    double seconds = 0;
    int64_t rows = 0;
    double peakMiB = 0;
    char error[240] = {};
};

// The import as the update runs it, in a child process: its peak resident memory is its own.
CImportRun ImportInChild(const std::string& gz, const std::string& db) {
    CImportRun run;
    int fds[2];
    if (pipe(fds) != 0) {
        std::snprintf(run.error, sizeof run.error, "no pipe");
        return run;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        CImportRun r;
        const auto start = std::chrono::steady_clock::now();
        std::string error;
        std::unique_ptr<CRanksStore> store = CRanksStore::Open(db, error);
        if (store) {
            CSnapshotWriter writer(*store, EList::CommonCrawl, {"2026-12-18", "", 0});
            CGunzipStream unpack;
            const bool read = ReadPieces(gz, [&](std::string_view packed) {
                return unpack.Feed(packed, [&](std::string_view bytes) { writer.Feed(bytes); }) &&
                       writer.Error().empty();
            });
            if (!read || !unpack.Finish()) {
                error = read ? unpack.Error() : "the file cannot be read";
            } else {
                const CImportResult result = writer.Finish();
                error = result.error;
                r.rows = result.snapshot.rows;
            }
            store.reset();
        }
        r.seconds = Seconds(start);
        std::snprintf(r.error, sizeof r.error, "%s", error.c_str());
        const bool sent = write(fds[1], &r, sizeof r) == static_cast<ssize_t>(sizeof r);
        _exit(sent ? 0 : 1);
    }
    close(fds[1]);
    const bool got = pid > 0 && read(fds[0], &run, sizeof run) == static_cast<ssize_t>(sizeof run);
    close(fds[0]);
    int status = 0;
    struct rusage usage {};
    if (pid > 0 && wait4(pid, &status, 0, &usage) == pid)
        run.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0; // KiB on Linux
    if (!got)
        std::snprintf(run.error, sizeof run.error, "the import's process ended without an answer");
    return run;
}

double g_importSeconds = 0, g_peakMiB = 0, g_gunzipSeconds = 0;
int g_importRuns = 0, g_gunzipRuns = 0;

void BM_GunzipOnly(benchmark::State& state) {
    CBenchFile& f = File();
    if (!f.ok) {
        state.SkipWithError("the file could not be made");
        return;
    }
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        CGunzipStream unpack;
        uint64_t bytes = 0;
        const bool read = ReadPieces(f.gz, [&](std::string_view packed) {
            return unpack.Feed(packed, [&](std::string_view b) { bytes += b.size(); });
        });
        const double secs = Seconds(start);
        if (!read || !unpack.Finish()) {
            state.SkipWithError(unpack.Error().c_str());
            return;
        }
        benchmark::DoNotOptimize(bytes);
        state.SetIterationTime(secs);
        state.counters["MB"] = static_cast<double>(bytes) / 1e6;
        g_gunzipSeconds += secs;
        ++g_gunzipRuns;
    }
}
BENCHMARK(BM_GunzipOnly)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ImportCommonCrawl20M(benchmark::State& state) {
    CBenchFile& f = File();
    if (!f.ok) {
        state.SkipWithError("the file could not be made");
        return;
    }
    const std::string db = f.folder + "ranks.sqlite";
    for (auto _ : state) {
        for (const char* suffix : {"", "-wal", "-shm", "-journal"})
            std::filesystem::remove(db + suffix);
        const CImportRun run = ImportInChild(f.gz, db);
        if (run.error[0] || run.rows != kRows) {
            state.SkipWithError(run.error[0] ? run.error : "not every row was imported");
            return;
        }
        state.SetIterationTime(run.seconds);
        state.counters["peak_MiB"] = run.peakMiB;
        g_importSeconds += run.seconds;
        g_peakMiB = std::max(g_peakMiB, run.peakMiB);
        ++g_importRuns;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRows);
}
BENCHMARK(BM_ImportCommonCrawl20M)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    std::printf("generating the %lld-row file took %.1f s (not timed)\n",
                static_cast<long long>(kRows), File().generateSeconds);
    if (g_importRuns) {
        const double secs = g_importSeconds / g_importRuns;
        const double rate = static_cast<double>(kRows) / secs;
        std::printf("import of %lld Common Crawl rows from gzip: %.1f s, %.2f M rows/s, ratio to "
                    "the goal of %.0f M rows/s %.2f (goal >= 1.0); peak resident memory %.0f MiB, "
                    "ratio to the goal of %.0f MiB %.2f (goal <= 1.0)\n",
                    static_cast<long long>(kRows), secs, rate / 1e6, kGoalRowsPerSecond / 1e6,
                    rate / kGoalRowsPerSecond, g_peakMiB, kGoalPeakMiB, g_peakMiB / kGoalPeakMiB);
        if (g_gunzipRuns) {
            const double gunzip = g_gunzipSeconds / g_gunzipRuns;
            std::printf("plain gunzip of the file: %.1f s (%.2f M rows/s); the import takes %.1f "
                        "times as long\n",
                        gunzip, static_cast<double>(kRows) / gunzip / 1e6, secs / gunzip);
        }
    }
    benchmark::Shutdown();
    return 0;
}
