// The wait for a ranks.sqlite that another program holds locked: over once the file is free, at
// the limit, or at the stop; nothing else ever holds it up, and it leaves no file behind.
#include "ranks/ranks_store.h"
#include "ranks/ranks_update.h"
#include "ranks_fixtures.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <set>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::set<std::string> Names(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.insert(e.path().filename().string());
    return names;
}

struct DatabaseWait : ::testing::Test {
    CTempProgramFolder folder;
    std::string path = folder.PathOf(std::string(kRanksDatabaseName));
    std::atomic<bool> stop{false};
    // A clock a second further on at each look.
    Clock::time_point fake{};
    int looks = 0;
    std::function<Clock::time_point()> clock = [this] {
        ++looks;
        fake += 1s;
        return fake;
    };
    void MakeStore() {
        std::string error;
        ASSERT_TRUE(CRanksStore::Open(path, error)) << error;
    }
};

TEST_F(DatabaseWait, AFileNobodyHoldsIsFreeAtOnce) {
    struct Case {
        const char* what;
        std::function<void()> make;
    } const cases[] = {
        {"no file", [] {}},
        {"a store", [&] { MakeStore(); }},
        {"not a database", [&] { folder.WriteFile("ranks.sqlite", "just some text\n"); }},
        {"a folder", [&] { ASSERT_EQ(mkdir(path.c_str(), 0700), 0); }},
        // Opening a pipe would block until someone writes to it.
        {"a FIFO", [&] { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(path);
        c.make();
        const std::set<std::string> before = Names(folder.Folder());
        looks = 0;
        EXPECT_EQ(WaitForDatabase(path, stop, 5s, clock), EDatabaseWait::Free);
        EXPECT_LE(looks, 1) << "it waited";
        EXPECT_EQ(Names(folder.Folder()), before) << "a side file was left";
    }
    std::filesystem::remove_all(path);
}

TEST_F(DatabaseWait, ALockedFileIsWaitedForUntilTheLimitOrTheStop) {
    MakeStore();
    CLockedDatabase other(path);
    ASSERT_TRUE(other.Held());

    // Until the limit, by the clock given.
    EXPECT_EQ(WaitForDatabase(path, stop, 5s, clock), EDatabaseWait::Busy);
    EXPECT_GE(looks, 5);
    EXPECT_LE(looks, 7);
    EXPECT_EQ(DatabaseInUseText(), "ranks.sqlite is in use by another program");

    // A stop set while it waits ends it at the next look.
    looks = 0;
    const auto stopAtThird = [&] {
        if (++looks == 3)
            stop = true;
        return Clock::time_point{};
    };
    EXPECT_EQ(WaitForDatabase(path, stop, 5s, stopAtThird), EDatabaseWait::Stopped);
    EXPECT_EQ(looks, 3);
    // Already stopped: the file is not even opened.
    looks = 0;
    EXPECT_EQ(WaitForDatabase(path, stop, 5s, clock), EDatabaseWait::Stopped);
    EXPECT_EQ(looks, 0);

    // Free as soon as the other program lets go.
    stop = false;
    other.Release();
    EXPECT_EQ(WaitForDatabase(path, stop, 5s, clock), EDatabaseWait::Free);
    EXPECT_EQ(Names(folder.Folder()), std::set<std::string>{"ranks.sqlite"});
}

} // namespace
