#include "platform/page_link.h"
#include "platform/worker_set.h"
#include "support/test_env.h"

#include <QObject>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

struct LinkFixture : ::testing::Test {
    QObject context;
    std::atomic<int> handled{0};
    QThread* handlerThread = nullptr;
    std::shared_ptr<CPageLink> link = CPageLink::Create(&context, [this](const CPageMessage& m) {
        handlerThread = QThread::currentThread();
        ++handled;
        return m.wParam * 2 + static_cast<intptr_t>(m.text.size());
    });
};

} // namespace

TEST_F(LinkFixture, SendRunsTheHandlerOnTheUiThreadAndReturnsItsResult) {
    std::optional<intptr_t> result;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        result = link->Send(CPageMessage{WM_USER, 20, 0, "abc"});
        done = true;
    });
    // Joining first would hang: the worker sits in Send until this thread runs the handler.
    ASSERT_TRUE(WaitUntil([&] { return done.load(); }));
    worker.join();
    ASSERT_TRUE(result.has_value());
    // 20 * 2 plus the three characters of "abc" is 43, so both the number and the text must have
    // crossed over.
    EXPECT_EQ(*result, 43);
    EXPECT_EQ(handlerThread, QThread::currentThread());
}

TEST_F(LinkFixture, WorkerBlockedInSendIsReleasedWhenTheWindowGoes) {
    std::atomic<bool> entered{false}, done{false};
    // Starts with a value, so that an empty result can only have come from Send.
    std::optional<intptr_t> result = 1;
    std::thread worker([&] {
        entered = true;
        result = link->Send(CPageMessage{WM_USER, 1, 0, {}});
        done = true;
    });
    // The UI thread never serves the queue here: only Close can release the worker.
    while (!entered)
        std::this_thread::yield();
    // The flag is raised just before Send, so Close may land before or during the call; either way
    // the result must be empty.
    link->Close();
    worker.join();
    EXPECT_TRUE(done);
    EXPECT_FALSE(result.has_value());
    ProcessEvents(); // the queued call must not run now either
    EXPECT_EQ(handled, 0);
}

TEST_F(LinkFixture, NothingRunsOnceTheLinkIsClosed) {
    link->Post(CPageMessage{WM_USER, 1, 0, {}}); // queued before the close: dropped too
    link->Close();
    EXPECT_FALSE(link->Send(CPageMessage{WM_USER, 1, 0, {}}).has_value());
    EXPECT_FALSE(link->Post(CPageMessage{WM_USER, 1, 0, {}}));
    bool ran = false;
    EXPECT_FALSE(link->Invoke([&] { ran = true; }));
    std::thread worker([&] { EXPECT_FALSE(link->Send(CPageMessage{WM_USER, 1, 0, {}})); });
    // Joined without pumping: on a closed link Send must return by itself.
    worker.join();
    ProcessEvents();
    EXPECT_EQ(handled, 0);
    EXPECT_FALSE(ran);
}

TEST_F(LinkFixture, PostRunsLaterInOrder) {
    std::vector<intptr_t> seen;
    auto ordered = CPageLink::Create(&context, [&](const CPageMessage& m) {
        seen.push_back(m.wParam);
        return 0;
    });
    std::thread worker([&] {
        for (int i = 0; i < 5; ++i)
            ordered->Post(CPageMessage{WM_USER, i, 0, {}});
    });
    worker.join();
    // All five posts are queued by now, but this thread has not served its queue yet.
    EXPECT_TRUE(seen.empty());
    ASSERT_TRUE(WaitUntil([&] { return seen.size() == 5; }));
    EXPECT_EQ(seen, (std::vector<intptr_t>{0, 1, 2, 3, 4}));
}

TEST_F(LinkFixture, QueuedCallsRunInOrderOnTheUiThreadAndNotAfterTheClose) {
    std::vector<int> seen;
    std::vector<QThread*> threads;
    std::thread worker([&] {
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(link->Queue([&, i] {
                seen.push_back(i);
                threads.push_back(QThread::currentThread());
            }));
    });
    worker.join(); // the worker never waited for the window
    EXPECT_TRUE(seen.empty());
    ASSERT_TRUE(WaitUntil([&] { return seen.size() == 3; }));
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2}));
    for (QThread* t : threads)
        EXPECT_EQ(t, QThread::currentThread());
    bool late = false;
    EXPECT_TRUE(link->Queue([&] { late = true; }));
    link->Close(); // queued before the close: dropped
    EXPECT_FALSE(link->Queue([&] { late = true; }));
    ProcessEvents();
    EXPECT_FALSE(late);
}

TEST(PageLink, HandlerThatClosesItsOwnWindowStillCompletesTheSend) {
    QObject context;
    std::shared_ptr<CPageLink> link;
    // Captured by reference because link is still empty while Create runs. The close comes in the
    // middle of a Send, which must still deliver the 7.
    link = CPageLink::Create(&context, [&](const CPageMessage&) {
        link->Close();
        return intptr_t{7};
    });
    std::optional<intptr_t> result;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        result = link->Send(CPageMessage{WM_USER, 0, 0, {}});
        done = true;
    });
    ASSERT_TRUE(WaitUntil([&] { return done.load(); }));
    worker.join();
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, 7);
}

TEST(PageLink, SendFromTheUiThreadRunsAtOnce) {
    QObject context;
    int calls = 0;
    auto link = CPageLink::Create(&context, [&](const CPageMessage&) { return intptr_t{++calls}; });
    // Nothing pumps the queue here, so a Send that queued its call and waited on its own thread
    // would never return.
    EXPECT_EQ(link->Send(CPageMessage{WM_USER, 0, 0, {}}), std::optional<intptr_t>(1));
    link->Close();
    EXPECT_FALSE(link->Send(CPageMessage{WM_USER, 0, 0, {}}).has_value());
    EXPECT_EQ(calls, 1);
}

TEST(WorkerSet, StopAndJoinReleasesWorkersBlockedOnAPage) {
    QObject context;
    auto link = CPageLink::Create(&context, [](const CPageMessage&) { return intptr_t{0}; });
    CWorkerSet workers;
    std::atomic<int> finished{0};
    std::atomic<bool> stop{false};
    for (int i = 0; i < 4; ++i)
        workers.Start(
            [&, link] {
                // A worker that reports until told to stop; its sends are never served.
                while (!stop)
                    if (!link->Send(CPageMessage{WM_USER, 4, 0, "progress"}))
                        break;
                // Reached only after the loop has ended, so a count of 4 means that no worker is
                // still inside Send.
                ++finished;
            },
            [&] { stop = true; });
    // Closing the window first releases the senders; stop makes the loops end.
    link->Close();
    workers.StopAndJoinAll();
    EXPECT_EQ(finished, 4);
    EXPECT_EQ(workers.Running(), 0u);
}

TEST(WorkerSet, FinishedWorkersAreJoinedAsNewOnesStart) {
    CWorkerSet workers;
    std::atomic<int> runs{0};
    for (int i = 0; i < 3; ++i) {
        workers.Start([&] { ++runs; }, {});
        // Waiting for zero makes sure that the next Start finds a worker that has already ended.
        ASSERT_TRUE(WaitUntil([&] { return workers.Running() == 0; }));
    }
    EXPECT_EQ(runs, 3);
    workers.StopAndJoinAll();
}
