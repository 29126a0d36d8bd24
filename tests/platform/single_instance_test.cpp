#include "platform/single_instance.h"
#include "support/file_cases.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using EClaim = CSingleInstance::EClaim;

// A clock that moves only by what the claim waits on it; a socket with data still counts.
struct CWaitedClock : CAnswerClock {
    TimePoint Now() const override { return TimePoint{} + waited; }
    bool WaitReadable(int fd, std::chrono::milliseconds upTo) const override {
        pollfd p{fd, POLLIN, 0};
        if (fd >= 0 && poll(&p, 1, 0) > 0)
            return true;
        waited += upTo;
        return false;
    }
    mutable std::chrono::milliseconds waited{0};
};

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
        // No socket answers for that holder: the claim waits out the answer limit (the first
        // copy may still be starting), then says so rather than running a second copy.
        CSingleInstance second;
        CWaitedClock clock;
        second.SetAnswerClock(clock);
        EXPECT_EQ(second.Claim(folder.Folder()), EClaim::OtherSilent);
        EXPECT_GE(clock.waited, std::chrono::milliseconds(5000));
        EXPECT_LT(clock.waited, std::chrono::milliseconds(5200));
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

// The message a copy refused by its lock file gives, for a cause.
std::string BadLockText(const std::string& path, const std::string& cause) {
    return "The lock file " + path + " cannot be used: " + cause +
           ". Lexoria does not start, so that no second copy changes the same data files; "
           "remove that file and start again.";
}

// Points $XDG_RUNTIME_DIR at a fresh folder while it lives.
class CRuntimeFolder {
public:
    CRuntimeFolder() {
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        if (old)
            m_old = old;
        m_bHadOld = old != nullptr;
        Use();
    }
    ~CRuntimeFolder() {
        if (m_bHadOld)
            setenv("XDG_RUNTIME_DIR", m_old.c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
    }
    void Use() const { setenv("XDG_RUNTIME_DIR", Path().c_str(), 1); }
    std::string Path() const { return m_dir.path().toStdString(); }

private:
    QTemporaryDir m_dir;
    std::string m_old;
    bool m_bHadOld = false;
};

std::string SocketOf(const std::string& dataFolder) {
    std::string name = CSingleInstance::ServerName(dataFolder);
    if (name.front() != '/')
        name = QDir::tempPath().toStdString() + "/" + name;
    return name;
}

// Binds a socket at path and leaves it without a listener, as a killed copy does.
void LeaveDeadSocket(const std::string& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof addr.sun_path);
    std::memcpy(addr.sun_path, path.data(), path.size());
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
    close(fd);
}

// A first copy that takes the connection but never answers (hung, or stopped in a debugger) is
// waited for up to the answer limit, then the start says it is silent.
TEST(SingleInstance, AFirstCopyThatNeverAnswersIsWaitedForUpToTheLimit) {
    CTempProgramFolder folder;
    CRuntimeFolder runtime;
    const std::string lock = folder.PathOf(CSingleInstance::kLockFileName);
    folder.WriteFile(CSingleInstance::kLockFileName, "1\nlexoria\nhere\n");
    const int held = open(lock.c_str(), O_RDWR);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
    const std::string path = SocketOf(folder.Folder());
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof addr.sun_path);
    std::memcpy(addr.sun_path, path.data(), path.size());
    const int listening = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listening, 0);
    ASSERT_EQ(bind(listening, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(listening, 4), 0); // connections wait in the backlog, never answered
    {
        CSingleInstance second;
        CWaitedClock clock;
        second.SetAnswerClock(clock);
        EXPECT_EQ(second.Claim(folder.Folder()), EClaim::OtherSilent);
        EXPECT_EQ(clock.waited, std::chrono::milliseconds(5000));
    }
    close(listening);
    unlink(path.c_str());
    close(held);
}

// Whatever sits at the lock file's name that is not a plain file of ours stops the start with
// one message naming it and the cause, and is left as it was: never opened through, written
// or replaced. A second copy run unguarded would change the same data files.
TEST(SingleInstance, AnUnusableLockFileStopsTheStartAndSaysWhy) {
    struct SCase {
        const char* what;
        std::function<void(const CTempProgramFolder&, const std::string& lock)> make;
        std::string cause;
        std::function<void(const CTempProgramFolder&, const std::string& lock)> unchanged;
    };
    const std::vector<SCase> cases = {
        {"a dangling link",
         [](const CTempProgramFolder& f, const std::string& lock) {
             ASSERT_EQ(symlink((f.Folder() + "elsewhere").c_str(), lock.c_str()), 0);
         },
         "it is a symbolic link",
         [](const CTempProgramFolder& f, const std::string&) {
             EXPECT_FALSE(f.Exists("elsewhere"));
         }},
        {"a link to a file of the user",
         [](const CTempProgramFolder& f, const std::string& lock) {
             f.WriteFile("notes.txt", "keep me\n");
             ASSERT_EQ(symlink((f.Folder() + "notes.txt").c_str(), lock.c_str()), 0);
         },
         "it is a symbolic link",
         [](const CTempProgramFolder& f, const std::string&) {
             EXPECT_EQ(f.ReadFile("notes.txt"), "keep me\n");
         }},
        {"a hard link to a file of the user",
         [](const CTempProgramFolder& f, const std::string& lock) {
             f.WriteFile("notes.txt", "keep me\n");
             ASSERT_EQ(link((f.Folder() + "notes.txt").c_str(), lock.c_str()), 0);
         },
         "it has other names (hard links)",
         [](const CTempProgramFolder& f, const std::string&) {
             EXPECT_EQ(f.ReadFile("notes.txt"), "keep me\n");
         }},
        {"a folder",
         [](const CTempProgramFolder&, const std::string& lock) {
             ASSERT_EQ(mkdir(lock.c_str(), 0755), 0);
         },
         "it is a folder",
         [](const CTempProgramFolder&, const std::string& lock) {
             struct stat st {};
             EXPECT_TRUE(lstat(lock.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
         }},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        CTempProgramFolder folder;
        const std::string lock = folder.PathOf(CSingleInstance::kLockFileName);
        c.make(folder, lock);
        CSingleInstance copy;
        EXPECT_EQ(copy.Claim(folder.Folder()), EClaim::BadLock);
        EXPECT_EQ(copy.ProblemText(), BadLockText(lock, c.cause));
        c.unchanged(folder, lock);
    }

    // A FIFO: opening it to read or write could wait for the other end.
    CTempProgramFolder folder;
    const std::string lock = folder.PathOf(CSingleInstance::kLockFileName);
    CFifoGuard fifo(lock);
    {
        CSingleInstance copy;
        EXPECT_EQ(copy.Claim(folder.Folder()), EClaim::BadLock);
        EXPECT_EQ(copy.ProblemText(), BadLockText(lock, "it is a FIFO"));
    }
    EXPECT_FALSE(fifo.Fired()) << "the claim opened the FIFO";
    EXPECT_TRUE(fifo.StillAFifo());
}

// A lock file of another user (root's, say, after a start with sudo) cannot be opened by us, or
// is no file of ours to write when we can: either way the start stops and says whose it is.
// Run as root, the claim runs as another user against a lock of root's; run as another user,
// a lock file without permissions stands in for it.
TEST(SingleInstance, AnotherUsersLockFileStopsTheStart) {
    CTempProgramFolder folder;
    const std::string lock = folder.PathOf(CSingleInstance::kLockFileName);
    folder.WriteFile(CSingleInstance::kLockFileName, "1\nlexoria\nelsewhere\n");
    if (geteuid() != 0) {
        ASSERT_EQ(chmod(lock.c_str(), 0), 0);
        CSingleInstance copy;
        EXPECT_EQ(copy.Claim(folder.Folder()), EClaim::BadLock);
        EXPECT_EQ(copy.ProblemText(), BadLockText(lock, "Permission denied"));
        return;
    }
    OpenFolderToOthers(folder.Folder());
    int text[2];
    ASSERT_EQ(pipe(text), 0);
    const int claimed = RunInChild(
        [&] {
            close(text[0]);
            CSingleInstance copy;
            const EClaim claim = copy.Claim(folder.Folder());
            const std::string& problem = copy.ProblemText();
            if (write(text[1], problem.data(), problem.size()) < 0)
                return 99;
            return static_cast<int>(claim);
        },
        {.bAsOtherUser = true});
    close(text[1]);
    std::string problem;
    char buf[512];
    for (ssize_t got; (got = read(text[0], buf, sizeof buf)) > 0;)
        problem.append(buf, static_cast<size_t>(got));
    close(text[0]);
    EXPECT_EQ(claimed, static_cast<int>(EClaim::BadLock));
    EXPECT_EQ(problem, BadLockText(lock, "Permission denied; it belongs to root"));

    // And root, who could write it, does not take a lock file of another user's.
    ASSERT_EQ(chown(lock.c_str(), 65534, 65534), 0);
    CSingleInstance copy;
    EXPECT_EQ(copy.Claim(folder.Folder()), EClaim::BadLock);
    EXPECT_EQ(copy.ProblemText(), BadLockText(lock, "it belongs to nobody"));
    EXPECT_EQ(folder.ReadFile(CSingleInstance::kLockFileName), "1\nlexoria\nelsewhere\n");
}

// A data folder the copy may not write holds nothing it could change: it runs unguarded, even
// with something odd at the lock's name. Run as root, the claim runs as another user.
TEST(SingleInstance, ReadOnlyFolderRunsUnguardedWhateverIsAtTheLockName) {
    CTempProgramFolder folder;
    const std::string lock = folder.PathOf(CSingleInstance::kLockFileName);
    for (const bool withLink : {false, true}) {
        SCOPED_TRACE(withLink ? "a link at the lock's name" : "no lock file");
        if (withLink) {
            ASSERT_EQ(symlink("/nowhere", lock.c_str()), 0);
        }
        OpenFolderToOthers(folder.Folder());
        ASSERT_EQ(chmod(folder.Folder().c_str(), 0555), 0);
        const int claimed = RunInChild(
            [&] {
                CSingleInstance copy;
                return static_cast<int>(copy.Claim(folder.Folder()));
            },
            {.bAsOtherUser = true});
        ASSERT_EQ(chmod(folder.Folder().c_str(), 0755), 0);
        EXPECT_EQ(claimed, static_cast<int>(EClaim::NoLock));
    }
    EXPECT_FALSE(folder.Exists("nowhere"));
}

// A second start whose $XDG_RUNTIME_DIR differs from the first one's (another login, sudo -E,
// a desktop that sets its own) finds the first copy through the lock file in the data folder,
// even past a dead socket of a killed copy in its own runtime folder.
TEST(SingleInstance, ASecondStartWithAnotherRuntimeFolderFindsTheFirstByItsLock) {
    CTempProgramFolder folder;
    CRuntimeFolder firstRuntime;
    CRuntimeFolder secondRuntime;
    for (const bool deadSocket : {false, true}) {
        SCOPED_TRACE(deadSocket ? "a dead socket in the second runtime folder" : "none there");
        firstRuntime.Use();
        const std::string listening = SocketOf(folder.Folder());
        CSingleInstance first;
        int shown = 0;
        first.onShowRequest = [&shown] { ++shown; };
        ASSERT_EQ(first.Claim(folder.Folder()), EClaim::First);
        EXPECT_NE(folder.ReadFile(CSingleInstance::kLockFileName).find("\n" + listening + "\n"),
                  std::string::npos);

        secondRuntime.Use();
        const std::string own = SocketOf(folder.Folder());
        ASSERT_NE(own, listening);
        if (deadSocket) {
            LeaveDeadSocket(own);
        }
        auto second = std::async(std::launch::async, [&folder] {
            CSingleInstance other;
            return other.Claim(folder.Folder());
        });
        ASSERT_TRUE(WaitUntil(
            [&] { return second.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
        EXPECT_EQ(second.get(), EClaim::AskedOther);
        EXPECT_EQ(shown, 1);
        unlink(own.c_str());
    }
}

// A socket of another user where a copy looks for the first one (in its own runtime folder or
// where the lock says) is never asked: that user could squat the name to stop our starts. Only
// root can run a listener as another user, so the test needs it.
TEST(SingleInstance, AnotherUsersSocketIsNotAskedToShow) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to listen as another user";
    for (const bool recorded : {false, true}) {
        SCOPED_TRACE(recorded ? "where the lock says" : "in the own runtime folder");
        CTempProgramFolder folder;
        CRuntimeFolder own;
        CRuntimeFolder elsewhere;
        own.Use();
        OpenFolderToOthers(recorded ? elsewhere.Path() : own.Path());
        const std::string path =
            recorded ? elsewhere.Path() + "/squatted" : SocketOf(folder.Folder());
        // The lock held by a copy that wrote where it listens (or did not yet).
        const std::string lock = folder.PathOf(CSingleInstance::kLockFileName);
        folder.WriteFile(CSingleInstance::kLockFileName,
                         "1\nlexoria\nhere\n\n\n" + (recorded ? path + "\n" : std::string()));
        const int held = open(lock.c_str(), O_RDWR);
        ASSERT_GE(held, 0);
        ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);

        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t squatter = fork();
        if (squatter == 0) {
            sockaddr_un addr{};
            addr.sun_family = AF_UNIX;
            std::memcpy(addr.sun_path, path.data(), path.size());
            const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
            const bool ok = setgid(65534) == 0 && setuid(65534) == 0 && fd >= 0 &&
                            bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0 &&
                            listen(fd, 8) == 0;
            if (write(ready[1], ok ? "y" : "n", 1) != 1 || !ok)
                _exit(2);
            for (;;) {
                const int peer = accept(fd, nullptr, nullptr);
                char buf[64];
                if (peer >= 0 && read(peer, buf, sizeof buf) >= 0 && write(peer, "ok\n", 3) == 3)
                    close(peer);
            }
        }
        ASSERT_GT(squatter, 0);
        char answer = 0;
        ASSERT_EQ(read(ready[0], &answer, 1), 1);
        close(ready[0]);
        close(ready[1]);
        EXPECT_EQ(answer, 'y');
        {
            CSingleInstance second;
            EXPECT_EQ(second.Claim(folder.Folder()), EClaim::OtherSilent);
        }
        kill(squatter, SIGKILL);
        waitpid(squatter, nullptr, 0);
        close(held);
    }
}

// The first copy answers no copy of another user, even one that could reach its socket (a
// socket whose mode lets others in stands for that). Only root can connect as another user.
TEST(SingleInstance, AnotherUserIsNotAnswered) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to connect as another user";
    CTempProgramFolder folder;
    CRuntimeFolder runtime;
    CSingleInstance first;
    int shown = 0;
    first.onShowRequest = [&shown] { ++shown; };
    ASSERT_EQ(first.Claim(folder.Folder()), EClaim::First);
    const std::string path = SocketOf(folder.Folder());
    OpenFolderToOthers(runtime.Path());
    ASSERT_EQ(chmod(path.c_str(), 0666), 0);
    // 0: shown; 1: connected but sent away; 2: could not connect.
    const int outcome = RunInChild(
        [&path] {
            sockaddr_un addr{};
            addr.sun_family = AF_UNIX;
            std::memcpy(addr.sun_path, path.data(), path.size());
            const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
            if (fd < 0 || connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0)
                return 2;
            // Sent away at once, the write may already find the connection closed.
            if (send(fd, "show\n", 5, MSG_NOSIGNAL) != 5)
                return 1;
            std::string got;
            char buf[64];
            pollfd p{fd, POLLIN, 0};
            while (got.find('\n') == std::string::npos && poll(&p, 1, 20000) > 0) {
                const ssize_t n = read(fd, buf, sizeof buf);
                if (n <= 0)
                    break;
                got.append(buf, static_cast<size_t>(n));
            }
            return got == "ok\n" ? 0 : 1;
        },
        {.bAsOtherUser = true, .limit = std::chrono::milliseconds(30000)});
    EXPECT_EQ(outcome, 1);
    EXPECT_EQ(shown, 0);
}

} // namespace
