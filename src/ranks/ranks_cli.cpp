#include "ranks/ranks_cli.h"

#include "platform/data_folder.h"
#include "platform/http_global.h"
#include "platform/settings_store.h"
#include "ranks/ranks_update.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

std::atomic<bool> g_stop{false};

extern "C" void OnStopSignal(int) {
    g_stop.store(true);
}

} // namespace

int UpdateListsCommand() {
    struct sigaction sa {};
    sa.sa_handler = OnStopSignal;
    sigemptyset(&sa.sa_mask);
    struct sigaction oldInt {
    }, oldTerm{};
    sigaction(SIGINT, &sa, &oldInt);
    sigaction(SIGTERM, &sa, &oldTerm);
    // Past a file-size limit a write fails with EFBIG, which the update reports with its
    // cause; the signal's default would end the program without a word.
    struct sigaction ignore {
    }, oldXfsz{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, &oldXfsz);
    const bool netOk = HttpGlobalInit();

    CUpdateConfig config;
    config.dataFolder = DataFolder();
    config.urls = ConfiguredListUrls();
    config.keep =
        std::clamp(Profile().GetProfileInt("Ranks", "KeepSnapshots", kDefaultKeptSnapshots), 1, 30);

    // On a terminal one line is rewritten; in a log, a line now and then.
    const bool tty = isatty(STDERR_FILENO) != 0;
    auto last = std::chrono::steady_clock::time_point{};
    std::string lastText;
    const auto clearProgress = [&] {
        if (tty && !lastText.empty())
            std::fprintf(stderr, "\r%-78s\r", "");
        std::fflush(stderr);
        lastText.clear();
    };
    bool allOk = true;
    // Each list's line as soon as it is done: a run stopped or killed later still said it.
    const auto onOutcome = [&](const CListOutcome& o) {
        clearProgress();
        std::fprintf(stdout, "%s\n", o.line.c_str());
        std::fflush(stdout);
        allOk = allOk && o.ok;
    };
    const std::vector<CListOutcome> outcomes = UpdateLists(
        config, g_stop,
        [&](const CUpdateProgress& p) {
            const std::string text = ProgressText(p);
            const auto now = std::chrono::steady_clock::now();
            const bool phase =
                text.substr(0, text.find(',')) != lastText.substr(0, lastText.find(','));
            if (tty) {
                std::fprintf(stderr, "\r%-78s", text.c_str());
            } else if (phase || now - last > std::chrono::seconds(5)) {
                std::fprintf(stderr, "%s\n", text.c_str());
                last = now;
            }
            lastText = text;
            std::fflush(stderr);
        },
        onOutcome);
    clearProgress();
    allOk = allOk && !outcomes.empty();
    if (netOk)
        HttpGlobalCleanup();
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGTERM, &oldTerm, nullptr);
    sigaction(SIGXFSZ, &oldXfsz, nullptr);
    return allOk ? 0 : 1;
}
