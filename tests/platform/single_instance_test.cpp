#include "platform/single_instance.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <gtest/gtest.h>

#include <future>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using EClaim = CSingleInstance::EClaim;

// The pid of a process that has ended, so a lock naming it was left by a killed copy.
qint64 DeadPid() {
    const pid_t pid = fork();
    if (pid == 0)
        _exit(0);
    waitpid(pid, nullptr, 0);
    return pid;
}

TEST(SingleInstance, SecondClaimAsksTheFirstToShowItself) {
    CTempProgramFolder folder;
    CSingleInstance first;
    int shown = 0;
    first.onShowRequest = [&shown] { ++shown; };
    ASSERT_EQ(first.Claim(folder.Folder()), EClaim::First);
    EXPECT_TRUE(folder.Exists(CSingleInstance::kLockFileName));

    // The second copy waits on the socket; the first answers from its event loop.
    auto second = std::async(std::launch::async, [&folder] {
        CSingleInstance other;
        return other.Claim(folder.Folder());
    });
    ASSERT_TRUE(WaitUntil(
        [&] { return second.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_EQ(second.get(), EClaim::AskedOther);
    EXPECT_EQ(shown, 1);
}

TEST(SingleInstance, OtherDataFolderRunsItsOwnCopy) {
    CTempProgramFolder a;
    CTempProgramFolder b;
    CSingleInstance first;
    CSingleInstance second;
    EXPECT_NE(CSingleInstance::ServerName(a.Folder()), CSingleInstance::ServerName(b.Folder()));
    EXPECT_EQ(first.Claim(a.Folder()), EClaim::First);
    EXPECT_EQ(second.Claim(b.Folder()), EClaim::First);
}

TEST(SingleInstance, LockAndSocketOfAKilledCopyAreTakenOver) {
    CTempProgramFolder folder;
    // What a killed copy leaves: its lock file and its socket.
    folder.WriteFile(CSingleInstance::kLockFileName, std::to_string(DeadPid()) + "\nlexoria\n" +
                                                         QSysInfo::machineHostName().toStdString() +
                                                         "\n");
    QString socketPath = QString::fromStdString(CSingleInstance::ServerName(folder.Folder()));
    if (!socketPath.startsWith('/'))
        socketPath = QDir::tempPath() + '/' + socketPath;
    QFile left(socketPath);
    ASSERT_TRUE(left.open(QIODevice::WriteOnly));
    left.close();
    CSingleInstance next;
    int shown = 0;
    next.onShowRequest = [&shown] { ++shown; };
    ASSERT_EQ(next.Claim(folder.Folder()), EClaim::First);

    auto later = std::async(std::launch::async, [&folder] {
        CSingleInstance other;
        return other.Claim(folder.Folder());
    });
    ASSERT_TRUE(WaitUntil(
        [&] { return later.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_EQ(later.get(), EClaim::AskedOther);
    EXPECT_EQ(shown, 1);
}

TEST(SingleInstance, LockReleasedAtTheEndLetsTheNextCopyRun) {
    CTempProgramFolder folder;
    {
        CSingleInstance first;
        ASSERT_EQ(first.Claim(folder.Folder()), EClaim::First);
    }
    EXPECT_FALSE(folder.Exists(CSingleInstance::kLockFileName));
    CSingleInstance next;
    EXPECT_EQ(next.Claim(folder.Folder()), EClaim::First);
}

TEST(SingleInstance, ReadOnlyOrMissingFolderRunsUnguarded) {
    CSingleInstance copy;
    EXPECT_EQ(copy.Claim("/nonexistent-folder-of-lexoria/"), EClaim::NoLock);
}

} // namespace
