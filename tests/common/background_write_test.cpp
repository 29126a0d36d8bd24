#include "common/atomic_file.h"
#include "common/background_write.h"

#include "support/gate.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// A writer that replaces real files and records what it wrote; the first write may wait on a
// gate, so the test can hand over bytes while a write runs.
struct CRecordingWrite {
    CGate firstMayEnd;
    bool bHoldFirst = false;
    std::mutex mutex;
    std::vector<std::string> written;
    std::atomic<int> failures{0};

    CBackgroundWrite::WriteFn Fn() {
        return [this](const std::string& path, const std::string& bytes, std::string& problem) {
            bool first;
            {
                std::lock_guard lock(mutex);
                first = written.empty();
                written.push_back(bytes);
            }
            if (first && bHoldFirst)
                firstMayEnd.Wait();
            if (bytes == "fail") {
                problem = "the disk is full";
                return false;
            }
            return WriteFileAtomic(path, bytes);
        };
    }
    std::vector<std::string> Written() {
        std::lock_guard lock(mutex);
        return written;
    }
};

TEST(BackgroundWrite, TheFileEndsAsTheLastBytesAndWaitingBytesAreReplaced) {
    CTempProgramFolder folder;
    const std::string path = folder.PathOf("list.psy");
    CRecordingWrite rec;
    rec.bHoldFirst = true;
    CBackgroundWrite writer(rec.Fn());
    EXPECT_TRUE(writer.Idle());
    writer.Write(path, "one");
    ASSERT_TRUE(WaitUntil([&] { return rec.Written().size() == 1; }));
    EXPECT_FALSE(writer.Idle()) << "a write runs, though none waits";
    // Handed over while "one" is being written: only the newest is written after it.
    writer.Write(path, "two");
    writer.Write(path, "three");
    writer.Write(path, "four");
    EXPECT_FALSE(folder.Exists("list.psy")) << "the first write has not ended yet";
    rec.firstMayEnd.Open();
    // Idle only once the newest bytes are written too, not after the first write.
    ASSERT_TRUE(WaitUntil([&] { return writer.Idle(); }));
    EXPECT_EQ(folder.ReadFile("list.psy"), "four");
    writer.Flush();
    EXPECT_EQ(rec.Written(), (std::vector<std::string>{"one", "four"}));
    EXPECT_FALSE(writer.TakeFailure());
}

TEST(BackgroundWrite, AFailureIsSignalledAndKeptOnceAndTheNextWriteStillRuns) {
    CTempProgramFolder folder;
    const std::string path = folder.PathOf("list.psy");
    CRecordingWrite rec;
    std::atomic<int> nSignals{0};
    std::thread::id signalThread;
    CBackgroundWrite writer(rec.Fn(), [&] {
        signalThread = std::this_thread::get_id();
        ++nSignals;
    });
    writer.Write(path, "fail");
    writer.Flush();
    ASSERT_TRUE(WaitUntil([&] { return nSignals == 1; }));
    EXPECT_NE(signalThread, std::this_thread::get_id()) << "signalled on the writer's thread";
    const auto failure = writer.TakeFailure();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->first, path);
    EXPECT_EQ(failure->second, "the disk is full");
    EXPECT_FALSE(writer.TakeFailure()) << "a failure is taken once";
    writer.Write(path, "fine");
    writer.Flush();
    EXPECT_EQ(folder.ReadFile("list.psy"), "fine");
    EXPECT_FALSE(writer.TakeFailure());
    EXPECT_EQ(nSignals, 1);
}

// The owner may go right after a change: the change still reaches the disk.
TEST(BackgroundWrite, GoingAwayWritesWhatWasHandedOver) {
    CTempProgramFolder folder;
    const std::string path = folder.PathOf("list.psy");
    CRecordingWrite rec;
    rec.bHoldFirst = true;
    std::thread opener;
    {
        CBackgroundWrite writer(rec.Fn());
        writer.Write(path, "one");
        ASSERT_TRUE(WaitUntil([&] { return rec.Written().size() == 1; }));
        writer.Write(path, "last");
        // The write under way ends while the writer goes, or just before.
        opener = std::thread([&] { rec.firstMayEnd.Open(); });
    }
    opener.join();
    EXPECT_EQ(folder.ReadFile("list.psy"), "last");
    // A writer given nothing never starts a thread and ends at once.
    CBackgroundWrite idle(rec.Fn());
}

} // namespace
