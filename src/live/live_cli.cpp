#include "live/live_cli.h"

#include "common/data_file.h"
#include "common/received_text.h"
#include "live/live_csv.h"
#include "live/live_map.h"
#include "live/live_settings.h"
#include "platform/data_folder.h"
#include "platform/http_global.h"
#include "platform/settings_store.h"
#include "platform/worker_set.h"

#include <QGuiApplication>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

std::atomic<bool> g_stop{false};

extern "C" void OnLiveStopSignal(int) {
    g_stop.store(true);
}

constexpr const char* kModes[] = {"seed", "az", "questions", "prepositions", "all"};

bool EndsWith(const std::string& s, const std::string& end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Reports on stderr; the run's lines are printed as they come, the progress line rewritten
// in place on a terminal. The progress is kept shorter than the terminal is wide, so it never
// wraps (a carriage return only goes back to the start of the last row), and it is blanked
// before any other line and for good once the run is over.
class CCliSink : public ILiveSessionSink {
public:
    explicit CCliSink(bool tty) : m_bTty(tty) {}
    void OnLine(const std::string& line) override {
        std::lock_guard lock(m_mutex);
        ClearProgress();
        std::fprintf(stderr, "%s\n", CleanReceivedText(line).c_str());
        std::fflush(stderr);
    }
    void OnProgress(const CLiveProgress& p) override {
        Progress(LiveProgressLine(p.done, p.planned, "queries"));
    }
    void OnDemandProgress(size_t done, size_t planned) override {
        Progress(LiveProgressLine(done, planned, "Wikipedia requests"));
    }
    // A service's line changes as the run goes: the last of each is told at the end.
    void OnSourceStatus(const CLiveSourceStatus& st) override {
        std::lock_guard lock(m_mutex);
        if (m_statusLines.size() <= st.source)
            m_statusLines.resize(st.source + 1);
        m_statusLines[st.source] = st.line;
    }
    void OnResult(const CLiveResult& r) override {
        std::lock_guard lock(m_mutex);
        ClearProgress();
        m_result = r;
        m_bDone = true;
        m_cv.notify_all();
    }
    // Waits for the result, or for a stop signal (false).
    bool Wait() {
        std::unique_lock lock(m_mutex);
        while (!m_bDone && !g_stop)
            m_cv.wait_for(lock, std::chrono::milliseconds(100));
        ClearProgress();
        return m_bDone;
    }
    // No progress from here on (a report of an aborted run may still be on its way): what
    // follows are whole lines.
    // Then the services' lines, in the order of the services.
    void Close() {
        std::lock_guard lock(m_mutex);
        ClearProgress();
        m_bClosed = true;
        for (const std::string& line : m_statusLines)
            if (!line.empty())
                std::fprintf(stderr, "%s\n", CleanReceivedText(line).c_str());
        std::fflush(stderr);
    }
    const CLiveResult& Result() const { return m_result; }

private:
    static std::string LiveProgressLine(size_t done, size_t planned, const char* what) {
        return std::to_string(done) + " of " + std::to_string(planned) + " " + what;
    }
    static size_t Columns() {
        winsize size{};
        if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
            return size.ws_col;
        return 80;
    }
    void Progress(std::string text) {
        if (!m_bTty)
            return;
        std::lock_guard lock(m_mutex);
        if (m_bClosed)
            return;
        // Digits and ASCII words only: bytes are columns. The last column is left free, where
        // some terminals wrap at once.
        const size_t room = Columns() - 1;
        if (text.size() > room)
            text.resize(room);
        const size_t blank = m_nShown > text.size() ? m_nShown - text.size() : 0;
        std::fprintf(stderr, "\r%s%*s", text.c_str(), static_cast<int>(blank), "");
        if (blank > 0)
            std::fprintf(stderr, "\r%s", text.c_str());
        std::fflush(stderr);
        m_nShown = text.size();
    }
    void ClearProgress() {
        if (m_bTty && m_nShown > 0) {
            std::fprintf(stderr, "\r%*s\r", static_cast<int>(m_nShown), "");
            std::fflush(stderr);
        }
        m_nShown = 0;
    }
    const bool m_bTty;
    size_t m_nShown = 0; // columns of the progress on the screen
    bool m_bClosed = false;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_bDone = false;
    CLiveResult m_result;
    std::vector<std::string> m_statusLines; // by the index among the chosen services
};

bool Save(const std::string& path, const std::string& bytes, const char* what) {
    if (path == "-") {
        std::fwrite(bytes.data(), 1, bytes.size(), stdout);
        std::fflush(stdout);
        return !std::ferror(stdout);
    }
    const CDataFileWrite saved = WriteDataFile(path, bytes);
    if (saved.status == DataFileStatus::Ok)
        return true;
    std::fprintf(stderr, "lexoria: the %s was not saved: %s\n", what,
                 DataFileProblemText(path, saved).c_str());
    return false;
}

} // namespace

bool ParseLiveCliArgs(const std::vector<std::string>& args, CLiveCliArgs& out, std::string& error) {
    out = CLiveCliArgs();
    bool options = true;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (!options || a.empty() || a[0] != '-' || a == "-") {
            if (const std::vector<std::string> s = LiveSeedsOfText(a); !s.empty())
                out.seeds.insert(out.seeds.end(), s.begin(), s.end());
            continue;
        }
        if (a == "--") {
            options = false;
            continue;
        }
        std::string name = a, value;
        bool hasValue = false;
        if (const size_t eq = a.find('='); eq != std::string::npos) {
            name = a.substr(0, eq);
            value = a.substr(eq + 1);
            hasValue = true;
        }
        if (name == "--refresh" && !hasValue) {
            out.refresh = true;
            continue;
        }
        std::string* target = name == "--expansion" ? &out.expansion
                              : name == "--sources" ? &out.sources
                              : name == "--csv"     ? &out.csv
                              : name == "--xlsx"    ? &out.xlsx
                              : name == "--map"     ? &out.map
                                                    : nullptr;
        if (!target) {
            error = "--live: unknown option " + QuoteReceived(a, 60);
            return false;
        }
        if (!hasValue) {
            if (i + 1 >= args.size()) {
                error = "--live: " + name + " needs a value";
                return false;
            }
            value = args[++i];
        }
        if (value.empty()) {
            error = "--live: " + name + " needs a value";
            return false;
        }
        *target = value;
    }
    if (out.seeds.empty()) {
        error = "--live needs at least one seed";
        return false;
    }
    if (!out.expansion.empty() &&
        std::find(std::begin(kModes), std::end(kModes), Lower(out.expansion)) == std::end(kModes)) {
        error = "--live: --expansion is one of seed, az, questions, prepositions, all";
        return false;
    }
    if (!out.map.empty() && !EndsWith(Lower(out.map), ".svg") &&
        !EndsWith(Lower(out.map), ".png")) {
        error = "--live: the map is a .svg or a .png file";
        return false;
    }
    if (out.xlsx == "-") {
        error = "--live: the workbook needs a file name";
        return false;
    }
    return true;
}

int LiveCommand(const std::vector<std::string>& args) {
    CLiveCliArgs a;
    std::string error;
    if (!ParseLiveCliArgs(args, a, error)) {
        std::fprintf(stderr, "lexoria: %s (try --help)\n", error.c_str());
        return 2;
    }
    const std::vector<CLiveSource> all = ConfiguredLiveSources();
    CLiveSettings settings = ReadLiveSettings(Profile(), all);
    if (!a.expansion.empty())
        settings.expansion = ParseLiveExpansion(Lower(a.expansion));
    if (!a.sources.empty()) {
        settings.sources.clear();
        size_t pos = 0;
        while (pos <= a.sources.size()) {
            size_t comma = a.sources.find(',', pos);
            if (comma == std::string::npos)
                comma = a.sources.size();
            const std::string name = a.sources.substr(pos, comma - pos);
            const std::vector<size_t> found = ChosenLiveSources(all, name);
            if (found.empty()) {
                std::fprintf(stderr, "lexoria: --live: no service is named %s (try --help)\n",
                             QuoteReceived(name, 60).c_str());
                return 2;
            }
            settings.sources.push_back(all[found.front()].key);
            pos = comma + 1;
        }
    }
    if (settings.sources.empty()) {
        std::fprintf(stderr, "lexoria: --live: no service is chosen (try --help)\n");
        return 2;
    }
    settings.refresh = a.refresh;

    struct sigaction sa {};
    sa.sa_handler = OnLiveStopSignal;
    sigemptyset(&sa.sa_mask);
    struct sigaction oldInt {
    }, oldTerm{};
    sigaction(SIGINT, &sa, &oldInt);
    sigaction(SIGTERM, &sa, &oldTerm);
    const bool netOk = HttpGlobalInit();

    // No dialog here: where the queries go is said once, on standard error. The tab's own
    // notice stays due: this line is not it.
    SettingsStore& p = Profile();
    if (TakeLiveCliPrivacyLine(p)) {
        std::string names;
        for (const CLiveSource& s : all)
            if (std::find(settings.sources.begin(), settings.sources.end(), s.key) !=
                settings.sources.end())
                names += (names.empty() ? "" : ", ") + s.name;
        std::fprintf(stderr,
                     "The seeds and their expansions are sent to these services: %s. Their own "
                     "privacy rules apply to what they receive.\n",
                     names.c_str());
    }
    if (TakeLiveDemandNotice(p, settings))
        std::fprintf(stderr, "%s\n", LiveDemandNoticeLine().c_str());

    auto history = std::make_shared<CLiveHistory>(DataFolder() + kLiveDatabaseName);
    const bool tty = isatty(STDERR_FILENO) != 0;
    auto sink = std::make_shared<CCliSink>(tty);
    auto session =
        std::make_shared<CLiveSession>(LiveSessionSetup(all, settings, a.seeds, history), sink);
    CWorkerSet workers;
    session->Start([&workers](std::function<void()> work, std::function<void()> stop) {
        workers.Start(std::move(work), std::move(stop));
    });
    const bool done = sink->Wait();
    if (!done)
        session->Abort();
    workers.StopAndJoinAll();
    sink->Close();
    int rc = 1;
    if (done) {
        const CLiveResult& r = sink->Result();
        std::fprintf(stderr, "%s\n", r.Summary().c_str());
        rc = r.allAnswered ? 0 : 1;
        const CLiveExport e = LiveExportOf(r, true);
        if (!a.csv.empty() && !Save(a.csv, LiveCsv(e.Pointers(), e.insight, r.sourceNames), "CSV"))
            rc = 1;
        if (!a.xlsx.empty()) {
            std::string why;
            const std::optional<std::string> book =
                LiveXlsx(e.Pointers(), e.insight, r.sourceNames, r.groups, why);
            if (!book) {
                std::fprintf(stderr, "lexoria: the workbook was not made: %s\n", why.c_str());
                rc = 1;
            } else if (!Save(a.xlsx, *book, "workbook")) {
                rc = 1;
            }
        }
        if (!a.map.empty()) {
            std::string why;
            const CLiveMapLayout layout = LayOutLiveMap(LiveSeedText(a.seeds), LiveMapGroupsOf(r));
            if (!SaveLiveMap(a.map, layout, QGuiApplication::palette(), QSize(1200, 1200), why)) {
                std::fprintf(stderr, "lexoria: the map was not saved: %s\n", why.c_str());
                rc = 1;
            }
        }
        if (a.csv.empty() && a.xlsx.empty() && a.map.empty()) {
            for (const CLiveRow& row : r.rows)
                std::fprintf(stdout, "%s\n", CleanReceivedText(row.keyword).c_str());
            std::fflush(stdout);
        }
    } else {
        std::fprintf(stderr, "Stopped: the run is kept as aborted.\n");
    }
    if (netOk)
        HttpGlobalCleanup();
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGTERM, &oldTerm, nullptr);
    return rc;
}
