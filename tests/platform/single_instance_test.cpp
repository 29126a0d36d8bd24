#include "platform/single_instance.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <future>
#include <sys/file.h>
#include <sys/stat.h>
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

// A copy in another process holds the lock for as long as it lives, whatever it wrote in the
// file; the moment it is killed the lock is free, with no stale-lock guessing.
TEST(SingleInstance, LockHeldByALiveProcessIsRespectedUntilItIsKilled) {
    CTempProgramFolder folder;
    const std::string path = folder.Folder() + CSingleInstance::kLockFileName;
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    if (holder == 0) {
        const int fd = open(path.c_str(), O_RDWR | O_CREAT, 0644);
        const bool locked = fd >= 0 && flock(fd, LOCK_EX) == 0;
        // A pid that is not its own: only the kernel's lock may count.
        if (locked && write(fd, "1\nlexoria\nnowhere\n", 19) < 0)
            _exit(3);
        if (write(ready[1], locked ? "y" : "n", 1) != 1)
            _exit(2);
        pause();
        _exit(0);
    }
    ASSERT_GT(holder, 0);
    char answer = 0;
    ASSERT_EQ(read(ready[0], &answer, 1), 1);
    close(ready[0]);
    close(ready[1]);
    ASSERT_EQ(answer, 'y');
    {
        // No socket answers for that holder: the claim says so rather than running a second copy.
        CSingleInstance second;
        EXPECT_EQ(second.Claim(folder.Folder()), EClaim::OtherSilent);
    }
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    CSingleInstance next;
    EXPECT_EQ(next.Claim(folder.Folder()), EClaim::First);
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

// Never a lock taken through a link or on something that is not a plain file: opening a FIFO
// or a device could block or write where it must not.
TEST(SingleInstance, LockFileThatIsNotAPlainFileRunsUnguarded) {
    CTempProgramFolder folder;
    const std::string path = folder.Folder() + CSingleInstance::kLockFileName;
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    {
        CSingleInstance copy;
        EXPECT_EQ(copy.Claim(folder.Folder()), EClaim::NoLock);
    }
    ASSERT_EQ(unlink(path.c_str()), 0);
    const std::string target = folder.Folder() + "elsewhere";
    ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
    CSingleInstance linked;
    EXPECT_EQ(linked.Claim(folder.Folder()), EClaim::NoLock);
    EXPECT_FALSE(folder.Exists("elsewhere"));
}

} // namespace
