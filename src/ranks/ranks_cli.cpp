#include "ranks/ranks_cli.h"

#include "common/data_file.h"
#include "common/received_text.h"
#include "platform/data_folder.h"
#include "platform/http_global.h"
#include "platform/settings_store.h"
#include "ranks/domain_name.h"
#include "ranks/ranks_lookup.h"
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

int UpdateListsCommand(const std::vector<std::string>& args) {
    std::vector<EList> lists = ConfiguredUpdateLists();
    if (args.size() > 1) {
        std::fprintf(stderr,
                     "lexoria: --update-lists takes one comma list of lists (try --help)\n");
        return 2;
    }
    if (!args.empty()) {
        std::string bad;
        if (!ParseListNames(args.front(), lists, bad) || lists.empty()) {
            std::fprintf(stderr,
                         "lexoria: %s is not a list (tranco, majestic, commoncrawl, crux) "
                         "(try --help)\n",
                         bad.empty() ? "nothing" : ("'" + bad + "'").c_str());
            return 2;
        }
    }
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
    config.lists = lists;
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

int RanksCommand(const std::vector<std::string>& args) {
    const auto refuse = [](const std::string& why) {
        std::fprintf(stderr, "lexoria: --ranks: %s (try --help)\n", why.c_str());
        return 2;
    };
    std::vector<std::string> sites;
    std::string csvPath;
    bool csv = false, history = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--csv") {
            if (csv)
                return refuse("--csv is given twice");
            if (i + 1 >= args.size())
                return refuse("--csv needs a file name or -");
            csv = true;
            csvPath = args[++i];
        } else if (a.rfind("--csv=", 0) == 0) {
            if (csv)
                return refuse("--csv is given twice");
            csv = true;
            csvPath = a.substr(6);
            if (csvPath.empty())
                return refuse("--csv needs a file name or -");
        } else if (a == "--history") {
            history = true;
        } else if (a.size() > 1 && a[0] == '-') {
            return refuse("unknown option '" + QuoteReceived(a, 80) + "'");
        } else {
            for (std::string& s : SplitSiteList(a))
                sites.push_back(std::move(s));
        }
    }
    if (sites.empty())
        return refuse("no site given");

    std::string error;
    const std::string dbPath = DataFolder() + std::string(kRanksDatabaseName);
    std::unique_ptr<CRanksStore> store = CRanksStore::Open(dbPath, error);
    if (!store) {
        std::fprintf(stderr, "lexoria: no lists can be read: %s\n", error.c_str());
        return 1;
    }
    if (!store->HoldsAny()) {
        std::fprintf(stderr, "lexoria: no lists are held yet: run lexoria --update-lists\n");
        return 1;
    }
    std::string text;
    if (history) {
        std::vector<std::pair<std::string, CRows<CHistorySeries>>> all;
        for (const std::string& site : sites) {
            CRows<CHistorySeries> h = SiteHistory(*store, site);
            if (!h.error.empty() && h.empty() && NormalizeSite(site).host.empty()) {
                std::fprintf(stderr, "lexoria: %s: %s\n", QuoteReceived(site, 200).c_str(),
                             h.error.c_str());
                continue;
            }
            if (!h.error.empty()) {
                std::fprintf(stderr, "lexoria: the history cannot be read: %s\n", h.error.c_str());
                return 1;
            }
            all.emplace_back(site, std::move(h));
        }
        text = HistoryCsv(all);
    } else {
        const CRows<CSiteFigures> found = LookupSites(*store, sites);
        if (!found.error.empty()) {
            std::fprintf(stderr, "lexoria: the lists cannot be read: %s\n", found.error.c_str());
            return 1;
        }
        if (csv) {
            text = RanksCsv(found);
        } else {
            // Columns as the tab shows them, one line per site, separated by tabs.
            for (int c = 0; c < kRanksColumns; ++c)
                text += (c ? "\t" : "") + ColumnTitle(static_cast<ERanksColumn>(c));
            text += "\n";
            for (const CSiteFigures& f : found) {
                for (int c = 0; c < kRanksColumns; ++c)
                    text += (c ? "\t" : "") +
                            CleanReceivedText(FigureText(f, static_cast<ERanksColumn>(c)));
                text += "\n";
            }
        }
    }
    if (csv && csvPath != "-") {
        const CDataFileWrite saved = WriteDataFile(csvPath, text);
        if (saved.status != DataFileStatus::Ok) {
            std::fprintf(stderr, "lexoria: %s\n", DataFileProblemText(csvPath, saved).c_str());
            return 1;
        }
        return 0;
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    return 0;
}
