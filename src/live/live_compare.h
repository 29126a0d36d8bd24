#pragma once
// New and gone keywords between two runs of a seed, counting only what both runs really asked.
// Plain function, any thread.
//
// A query (source and query text, the latter compared as keywords are) is compared only when
// both runs have a good answer to it; one that failed, was paused or timed out in either run,
// or that only one run asked, adds neither "new" nor "gone", and the comparison is then
// partial. A keyword of the newer run is new when one of the compared queries produced it
// there and the older run has it nowhere; a keyword of the older run is gone when a compared
// query produced it there and the newer run has it nowhere.
#include "live/live_store.h"

#include <string>
#include <unordered_set>
#include <vector>

struct CLiveChange {
    std::vector<std::string> added;            // forms of the newer run, in its order
    std::vector<std::string> gone;             // forms of the older run, in its order
    std::unordered_set<std::string> addedKeys; // LiveKeywordKey of added
    bool partial = false;                      // some query was answered in one run only
    size_t compared = 0;                       // queries with a good answer in both
    size_t leftOut = 0;                        // queries of either run that were not compared
};

CLiveChange CompareLiveRuns(const std::vector<CLiveStoredQuery>& older,
                            const std::vector<CLiveStoredQuery>& newer);

// "partly: 3 queries answered in one run only" and the like; empty for a full comparison.
std::string LiveChangeNote(const CLiveChange& change);
