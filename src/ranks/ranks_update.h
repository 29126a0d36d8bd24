#pragma once
// Update lists: downloads each top-site list into the data folder and imports it as a new
// snapshot. Shared by the "Ranks" tab (on a worker) and "lexoria --update-lists".
//
// UpdateLists() runs on the calling thread and returns one outcome per list; onOutcome gets each
// of them as soon as its list is done, and onProgress runs at most about ten times a second,
// both on that thread too. *stop (set from any thread) ends the download or import in hand
// within moments; the lists held stay as they were. One update per data folder runs at a time
// (a lock file there, for the tab and the command line alike): a second one returns at once with
// a single outcome, busy, that says so. No Qt here.
#include "ranks/ranks_store.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct CListUrls {
    std::string tranco;
    std::string trancoId;
    std::string majestic;
    std::string commonCrawlIndex; // graphinfo.json: the releases, newest first
    std::string commonCrawl;      // "{id}" stands for the newest release's id
    std::string crux;
};
// The addresses in force (endpoints.ini, section [ranks]).
CListUrls ConfiguredListUrls();

// The lists an update fetches when the settings name none.
inline constexpr const char* kDefaultUpdateLists = "tranco,majestic";
// "tranco, majestic,CrUX": the lists named, once each, in the order the tab shows them; false
// with the unknown name in bad when one is not a list (an empty text names none).
bool ParseListNames(std::string_view text, std::vector<EList>& lists, std::string& bad);
// The lists chosen in the settings ([Ranks] Lists); the default ones when it is unset or names
// no list it knows.
std::vector<EList> ConfiguredUpdateLists();

// The size of a list's download before it starts (a one-byte range request: the total of its
// Content-Range, or the Content-Length of a server that ignores ranges), Common Crawl's newest
// release found first. -1 with error set when it cannot be told.
struct CDownloadSize {
    int64_t bytes = -1;
    std::string url; // the address the list comes from
    std::string error;
};
CDownloadSize ListDownloadSize(const CListUrls& urls, EList list, const std::atomic<bool>& stop);
// The question asked before a big download: its size, or why it cannot be told.
std::string DownloadSizeQuestion(EList list, const CDownloadSize& size);

struct CUpdateConfig {
    std::string dataFolder; // with a trailing separator
    CListUrls urls;
    std::vector<EList> lists = {EList::Tranco, EList::Majestic};
    int keep = kDefaultKeptSnapshots;
    // A whole list's length, for the rule on lists cut short (see CSnapshotMeta).
    int64_t fullListRows = kFullListRows;
    // Largest downloads taken; a bigger one is refused.
    uint64_t maxTrancoBytes = uint64_t(256) << 20;
    uint64_t maxMajesticBytes = uint64_t(1) << 30;
    uint64_t maxCommonCrawlBytes = uint64_t(16) << 30;
    uint64_t maxCruxBytes = uint64_t(256) << 20;
    // Free bytes for the data folder; -1 with errno set when it cannot be told (statvfs).
    std::function<int64_t(const std::string& folder)> freeSpace;
    std::chrono::milliseconds timeout{std::chrono::minutes(30)};
    // A download that moves no byte for this long is given up (whole seconds).
    std::chrono::seconds stallTime{60};
};

struct CUpdateProgress {
    EList list = EList::Tranco;
    bool importing = false;
    uint64_t bytes = 0; // downloaded so far
    int64_t total = -1; // the announced size; -1 when unknown
    double rate = 0;    // bytes per second
    int64_t rows = 0;   // imported so far
};

struct CListOutcome {
    EList list = EList::Tranco;
    bool ok = false;
    bool stopped = false;
    bool busy = false; // another update of the data folder runs; this one did nothing
    std::string line;  // one line for the user
    CSnapshotInfo snapshot;
};

std::vector<CListOutcome>
UpdateLists(const CUpdateConfig& config, const std::atomic<bool>& stop,
            const std::function<void(const CUpdateProgress&)>& onProgress,
            const std::function<void(const CListOutcome&)>& onOutcome = {});

// The site list of the tab, whose figures every update adds to the history.
inline constexpr const char* kRanksSitesFile = "ranks-sites.txt";

// Removes the partial downloads a killed update left in the data folder (regular files of the
// update's own names only), unless an update runs there now. For start-up; returns how many.
// Common Crawl's download is kept: the next update of the same release continues it.
int RemoveStaleListDownloads(const std::string& dataFolder);

// "Tranco: 12.3 of 80.0 MB, 2.1 MB/s, 0:35 left", "Tranco: importing, 523000 rows".
std::string ProgressText(const CUpdateProgress& p);
// "Tranco: 2026-12-18, 1000000 rows (list Z2XKG)"; "Tranco: none held".
std::string HeldListText(EList list, const std::vector<CSnapshotInfo>& snapshots);
