#pragma once
// A downloaded list file into the database: a Tranco zip or a Majestic CSV, read in pieces
// straight into CRanksStore::Import. Plain C++, the worker's thread.
#include "ranks/ranks_store.h"

#include <atomic>
#include <functional>
#include <string>

struct CImportRequest {
    EList list = EList::Tranco;
    std::string path;   // the downloaded file
    bool zipped = true; // a zip holding one CSV (Tranco), else the CSV itself (Majestic)
    CSnapshotMeta meta;
    int keep = kDefaultKeptSnapshots;
    uint64_t maxInflated = 0; // 0: the standard 1 GB
};

// onRows: rows imported so far.
CImportResult ImportListFile(CRanksStore& store, const CImportRequest& request,
                             const std::atomic<bool>* stop = nullptr,
                             const std::function<void(int64_t rows)>& onRows = {});
