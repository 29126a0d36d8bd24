// A ranks.sqlite that another program holds locked: waited for while the lock lasts, and the
// wait ended by a stop (a closing window, a cancelled update) with "cancelled", the file left
// as it was.
#include "ranks/ranks_store.h"
#include "ranks_fixtures.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <set>
#include <thread>

namespace {

std::set<std::string> Names(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.insert(e.path().filename().string());
    return names;
}

TEST(RanksStoreLock, AStopEndsTheWaitAndTheFreedFileOpens) {
    CTempProgramFolder folder;
    const std::string path = folder.PathOf(std::string(kRanksDatabaseName));
    std::string error;
    ASSERT_TRUE(CRanksStore::Open(path, error)) << error;
    CLockedDatabase other(path);
    ASSERT_TRUE(other.Held());
    const std::set<std::string> before = Names(folder.Folder());

    std::atomic<bool> stop{true};
    EXPECT_FALSE(CRanksStore::Open(path, error, &stop)) << "stopped before it began";
    EXPECT_EQ(error, "cancelled");
    stop = false;
    std::thread stopper([&] { stop = true; });
    EXPECT_FALSE(CRanksStore::Open(path, error, &stop)) << "stopped while it waits";
    stopper.join();
    EXPECT_EQ(error, "cancelled");
    EXPECT_EQ(Names(folder.Folder()), before);

    // Let go while it waits: it opens.
    stop = false;
    std::thread releaser([&] { other.Release(); });
    auto store = CRanksStore::Open(path, error, &stop);
    releaser.join();
    EXPECT_TRUE(store) << error;
}

} // namespace
