/*
 * Helpers that put file code under real system conditions: a forked child with fewer rights, a
 * FIFO nobody writes to, a size limit on written files. RunInChild() applies its restrictions
 * after the fork, so the test process keeps its own user and limits, while CFileSizeLimit changes
 * the calling process until it is destroyed. CFifoGuard runs a thread that waits on state shared
 * with the guard, and its destructor stops and joins that thread. StampOf() is taken before and
 * after an operation and the two stamps compared.
 */
#include "support/file_cases.h"

#include "support/test_env.h"

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

int RunInChild(const std::function<int()>& fn, const CChildOptions& options) {
    const pid_t child = ::fork();
    if (child < 0)
        return -2;
    if (child == 0) {
        // The group is dropped first, because after setuid() the process no longer has the right
        // to change it. The child leaves through _exit(), so exit handlers and stdio buffers
        // inherited from the parent do not run or flush twice.
        if (options.bAsOtherUser && ::geteuid() == 0 &&
            (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(250);
        if (options.nFileSizeLimit >= 0) {
            ::signal(SIGXFSZ, SIG_IGN);
            struct rlimit lim {};
            lim.rlim_cur = lim.rlim_max = static_cast<rlim_t>(options.nFileSizeLimit);
            if (::setrlimit(RLIMIT_FSIZE, &lim) != 0)
                ::_exit(251);
        }
        ::_exit(fn() & 0xFF);
    }
    int status = 0;
    pid_t done = 0;
    const bool ended = WaitUntil(
        [&] {
            // WNOHANG gives 0 while the child runs, so the wait goes on. An error gives -1, which
            // also ends it and is reported as -2 below.
            done = ::waitpid(child, &status, WNOHANG);
            return done != 0;
        },
        options.limit);
    if (!ended) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        return -1;
    }
    if (done != child || !WIFEXITED(status))
        return -2;
    return WEXITSTATUS(status);
}

void OpenFolderToOthers(const std::string& folder) {
    std::string dir = folder;
    // Trailing slashes go first, or the search below would find the folder itself instead of its
    // parent: "/tmp/a/b/" gives 0777 on "/tmp/a/b" and 0755 on "/tmp/a". For "/a" the root is left
    // alone.
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    ::chmod(dir.c_str(), 0777);
    const size_t slash = dir.rfind('/');
    if (slash != std::string::npos && slash > 0)
        ::chmod(dir.substr(0, slash).c_str(), 0755);
}

struct CFifoGuard::CState {
    std::mutex mutex;
    std::condition_variable cv;
    bool bStop = false;
    std::atomic<bool> bFired{false};
    std::thread thread;
};

CFifoGuard::CFifoGuard(const std::string& path, std::chrono::milliseconds limit)
    : m_state(std::make_shared<CState>()), m_path(path) {
    ::mkfifo(path.c_str(), 0644);
    // The thread captures the shared state and copies, not the guard itself.
    m_state->thread = std::thread([state = m_state, path, limit] {
        std::unique_lock lock(state->mutex);
        if (state->cv.wait_for(lock, limit, [&] { return state->bStop; }))
            return;
        lock.unlock();
        // A reader is stuck in open(): a writer that comes and goes lets it go on.
        for (int tries = 0; tries < 1000; ++tries) {
            // With O_NONBLOCK this open fails at once while no reader has the FIFO open, so the
            // loop retries every 5 ms, up to 1000 times (about 5 s).
            const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                // Set before the close, so a reader that gets end of file already finds Fired()
                // true.
                state->bFired = true;
                ::close(fd);
                return;
            }
            std::unique_lock again(state->mutex);
            if (state->cv.wait_for(again, std::chrono::milliseconds(5),
                                   [&] { return state->bStop; }))
                return;
        }
    });
}

CFifoGuard::~CFifoGuard() {
    {
        // The flag changes under the mutex, so the thread cannot miss the notification between
        // testing the flag and going to sleep.
        std::lock_guard lock(m_state->mutex);
        m_state->bStop = true;
    }
    m_state->cv.notify_all();
    m_state->thread.join();
}

bool CFifoGuard::Fired() const {
    return m_state->bFired;
}

bool CFifoGuard::StillAFifo() const {
    struct stat st {};
    // lstat() does not follow links, so a symbolic link put at the path counts as a replacement.
    return ::lstat(m_path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

CFileSizeLimit::CFileSizeLimit(long long bytes) {
    ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit lim {};
    ::getrlimit(RLIMIT_FSIZE, &lim);
    m_old = static_cast<long long>(lim.rlim_cur);
    // Only the soft limit is lowered. The hard limit stays, which lets the destructor raise the
    // soft one again without privileges.
    lim.rlim_cur = static_cast<rlim_t>(bytes);
    ::setrlimit(RLIMIT_FSIZE, &lim);
}

CFileSizeLimit::~CFileSizeLimit() {
    struct rlimit lim {};
    ::getrlimit(RLIMIT_FSIZE, &lim);
    lim.rlim_cur = static_cast<rlim_t>(m_old);
    ::setrlimit(RLIMIT_FSIZE, &lim);
}

// A missing file yields the default stamp, so two stamps of missing files compare equal. Otherwise
// 2 s and 5 ns become 2000000005.
CFileStamp StampOf(const std::string& path) {
    struct stat st {};
    CFileStamp stamp;
    if (::stat(path.c_str(), &st) != 0)
        return stamp;
    stamp.bExists = true;
    stamp.inode = st.st_ino;
    stamp.mtimeNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    return stamp;
}
