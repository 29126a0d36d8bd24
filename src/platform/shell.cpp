/*
 * Starts outside programs from argument lists and works out the command of the registered web
 * browser. RunProgram starts a program in its own session and waits a limited time; one still
 * running then goes to g_pending, which a timer on the UI thread reaps. QueryProgramOutput instead
 * collects the output and kills the program at its limit. For the browser,
 * RegisteredWebBrowserEntry gives an entry id, FindDesktopEntry its path, ReadDesktopExec the
 * command and SplitExecWords the arguments. An optional stop flag cuts either wait short.
 */
#include "platform/shell.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QString>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

// Children that outlived the wait are collected once they end, so none stays a zombie.
std::mutex g_pendingMutex;
std::vector<pid_t> g_pending;

void ReapPending() {
    std::lock_guard lock(g_pendingMutex);
    // waitpid gives 0 while the child runs. The pid when it has ended and -1 when it is no longer
    // our child both take it off the list.
    std::erase_if(g_pending, [](pid_t pid) { return waitpid(pid, nullptr, WNOHANG) != 0; });
}

bool HavePending() {
    std::lock_guard lock(g_pendingMutex);
    return !g_pending.empty();
}

// UI thread.
void StartReapTimer() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    // The application owns the timer; QPointer turns null when it is deleted, so a later
    // application object gets a new one.
    static QPointer<QTimer> timer;
    if (!timer) {
        timer = new QTimer(app);
        timer->setInterval(1000);
        QObject::connect(timer, &QTimer::timeout, [] {
            ReapPending();
            // An empty list stops the ticking; the next ReapLater starts it again.
            if (!HavePending() && timer)
                timer->stop();
        });
    }
    timer->start();
}

void ReapLater(pid_t pid) {
    {
        std::lock_guard lock(g_pendingMutex);
        // Listed before the timer is started: a tick that has just found the list empty may stop
        // the timer, and the start that follows sets it going again.
        g_pending.push_back(pid);
    }
    // The timer lives on the UI thread.
    QCoreApplication* app = QCoreApplication::instance();
    // Without an application object there is no timer, and the child is collected by the
    // ReapPending at the next RunProgram.
    if (!app)
        return;
    if (QThread::currentThread() == app->thread())
        StartReapTimer();
    else
        QMetaObject::invokeMethod(
            app, [] { StartReapTimer(); }, Qt::QueuedConnection);
}

std::string TrimBlanks(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return {};
    const auto e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// Key-file escapes of a desktop entry value.
std::string UnescapeKeyValue(const std::string& v) {
    std::string out;
    out.reserve(v.size());
    for (size_t i = 0; i < v.size(); ++i) {
        // A lone backslash at the end has nothing to escape and is kept.
        if (v[i] != '\\' || i + 1 == v.size()) {
            out += v[i];
            continue;
        }
        const char c = v[++i];
        switch (c) {
        case 's':
            out += ' ';
            break;
        case 'n':
            out += '\n';
            break;
        case 't':
            out += '\t';
            break;
        case 'r':
            out += '\r';
            break;
        case '\\':
            out += '\\';
            break;
        default: // not a key-file escape: left for the Exec quoting rules
            out += '\\';
            out += c;
            break;
        }
    }
    return out;
}

// Matches only a word that is nothing but the code: "%u" is dropped, while "--url=%u" stays as
// written.
bool IsDroppedFieldCode(const std::string& w) {
    return w.size() == 2 && w[0] == '%' &&
           std::string_view("uUfFickdDnNvm").find(w[1]) != std::string_view::npos;
}

std::string UndoubledPercent(const std::string& w) {
    std::string out;
    out.reserve(w.size());
    for (size_t i = 0; i < w.size(); ++i) {
        out += w[i];
        // Skips the second sign of a pair, so "100%%" becomes "100%" and "%%%%" becomes "%%".
        if (w[i] == '%' && i + 1 < w.size() && w[i + 1] == '%')
            ++i;
    }
    return out;
}

// The user's own folder comes first, so its entries win over the system's in FindDesktopEntry.
std::vector<std::string> DataFolders() {
    std::vector<std::string> dirs;
    const char* home = std::getenv("XDG_DATA_HOME");
    if (home && *home)
        dirs.emplace_back(home);
    else if (const char* h = std::getenv("HOME"); h && *h)
        dirs.push_back(std::string(h) + "/.local/share");
    const char* data = std::getenv("XDG_DATA_DIRS");
    const std::string list = (data && *data) ? data : "/usr/local/share/:/usr/share/";
    size_t start = 0;
    // Empty parts are skipped and a closing slash is cut below: "/a::/b/" gives "/a" and "/b".
    while (start <= list.size()) {
        size_t end = list.find(':', start);
        if (end == std::string::npos)
            end = list.size();
        if (end > start)
            dirs.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    for (std::string& d : dirs)
        if (!d.empty() && d.back() == '/')
            d.pop_back();
    return dirs;
}

// The pointers refer into argv's strings, so argv must outlive the result and stay unchanged. The
// closing null is what exec requires.
std::vector<char*> ArgumentVector(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    return args;
}

// Starts args[0] from PATH with stdin on /dev/null, clean of our signal handling. With
// nOutputFd >= 0 its stdout goes there and its stderr to /dev/null; otherwise both are ours.
// posix_spawn rather than QProcess: glibc's child runs only glibc's own code until the exec,
// while QProcess starts the child with clone(CLONE_VM | CLONE_VFORK), which ThreadSanitizer
// takes for a fork and, running its after-fork code in the shared memory, leaves the starting
// thread unchecked and unsynchronised for the rest of the run. Returns 0 or the errno.
int Spawn(std::vector<char*>& args, int nOutputFd, bool bOwnSession, pid_t& pid) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (nOutputFd >= 0) {
        // The copy on descriptor 1 stays open across exec, while the original, opened with
        // O_CLOEXEC, closes; the program then holds the pipe only as its stdout.
        posix_spawn_file_actions_adddup2(&actions, nOutputFd, 1);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Blocked and ignored signals are inherited across exec, so the child gets an empty mask and
    // default handling of SIGPIPE and SIGCHLD.
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGCHLD);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr,
                             static_cast<short>(POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF |
                                                (bOwnSession ? POSIX_SPAWN_SETSID : 0)));
    const int rc = posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    return rc;
}

} // namespace

// There are three outcomes: nStartError is set when the start failed, bFinished when the program
// ended within the wait, and neither when it was still running at the deadline or at a stop.
ProgramRun RunProgram(const std::vector<std::string>& argv, std::chrono::milliseconds wait,
                      const std::atomic<bool>* stop) {
    ProgramRun run;
    if (argv.empty() || argv[0].empty()) {
        run.nStartError = ENOENT;
        return run;
    }
    ReapPending();
    std::vector<char*> args = ArgumentVector(argv);
    pid_t pid = -1;
    // Detached from our terminal, so the browser is not taken down with the program.
    const int rc = Spawn(args, -1, true, pid);
    if (rc != 0) {
        run.nStartError = rc;
        return run;
    }

    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        int status = 0;
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            run.bFinished = true;
            // An exit code of -1 stands for a program ended by a signal.
            run.nExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            return run;
        }
        if (r < 0 && errno != EINTR) { // reaped elsewhere: it ended, status unknown
            run.bFinished = true;
            return run;
        }
        // Tested after waitpid, so even a wait of zero looks at the child once.
        if (std::chrono::steady_clock::now() >= deadline || (stop && *stop))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ReapLater(pid);
    return run;
}

std::optional<std::string> QueryProgramOutput(const std::vector<std::string>& argv,
                                              std::chrono::milliseconds limit,
                                              const std::atomic<bool>* stop) {
    if (argv.empty() || argv[0].empty())
        return std::nullopt;
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        return std::nullopt;
    const int nRead = pipeFds[0];
    // Only our end: the program writes to a pipe that blocks when full.
    fcntl(nRead, F_SETFL, fcntl(nRead, F_GETFL) | O_NONBLOCK);
    std::vector<char*> args = ArgumentVector(argv);
    pid_t pid = -1;
    const int rc = Spawn(args, pipeFds[1], false, pid);
    // Our copy of the write end has to go, or read would never report the end of the output.
    close(pipeFds[1]);
    if (rc != 0) {
        close(nRead);
        return std::nullopt;
    }

    std::string out;
    bool bOutputClosed = false;
    // Reads what is there without waiting; the end of the output is noted.
    auto drain = [&] {
        char buf[4096];
        for (;;) {
            const ssize_t n = read(nRead, buf, sizeof buf);
            if (n > 0) {
                out.append(buf, static_cast<size_t>(n));
            } else if (n == 0) {
                bOutputClosed = true;
                return;
            } else if (errno != EINTR) {
                // EAGAIN only means nothing is there yet; any other error is treated as the end of
                // the output.
                bOutputClosed = bOutputClosed || errno != EAGAIN;
                return;
            }
        }
    };
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::optional<int> exitCode;
    for (;;) {
        if (bOutputClosed) {
            // Once the output is closed, poll would return at once on every pass and the loop
            // would spin, so it sleeps instead.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        } else {
            pollfd p{nRead, POLLIN, 0};
            // The 10 ms cap lets a silent program's exit, the deadline and the stop flag be
            // noticed too.
            if (poll(&p, 1, 10) > 0)
                drain();
        }
        int status = 0;
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            break;
        }
        if (r < 0 && errno != EINTR) // reaped elsewhere: its verdict is lost
            break;
        if (std::chrono::steady_clock::now() >= deadline || (stop && *stop)) {
            // SIGKILL cannot be caught, so the blocking wait below is expected to be short, and it
            // leaves no zombie. exitCode stays empty, so output gathered so far is discarded.
            kill(pid, SIGKILL);
            while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
            break;
        }
    }
    // What it wrote before it ended; a descendant still holding the pipe is not waited for.
    if (exitCode)
        drain();
    close(nRead);
    // An empty optional also differs from 0, so a killed program, a lost status and a failing exit
    // code all give no result.
    if (exitCode != 0)
        return std::nullopt;
    return out;
}

std::string RegisteredWebBrowserEntry(const std::atomic<bool>* stop) {
    const auto out = QueryProgramOutput({"xdg-mime", "query", "default", "text/html"},
                                        std::chrono::milliseconds(3000), stop);
    if (!out)
        return {};
    // Only the first line counts. The length test below asks for at least one character before
    // ".desktop" and keeps size() - 8 from wrapping.
    std::string id = TrimBlanks(out->substr(0, out->find('\n')));
    // An id names a file in the applications folders, never a path.
    if (id.find('/') != std::string::npos || id.size() <= 8 ||
        id.compare(id.size() - 8, 8, ".desktop") != 0)
        return {};
    return id;
}

std::string FindDesktopEntry(const std::string& strId) {
    if (strId.empty() || strId.find('/') != std::string::npos)
        return {};
    // "vendor-app.desktop" may live as applications/vendor/app.desktop.
    std::vector<std::string> names{strId};
    std::string n = strId;
    // Turns one more dash into a slash each time: "a-b-c.desktop" is also tried as "a/b-c.desktop"
    // and "a/b/c.desktop".
    for (size_t pos = n.find('-'); pos != std::string::npos; pos = n.find('-', pos + 1)) {
        n[pos] = '/';
        names.push_back(n);
    }
    // Folders form the outer loop, so any spelling found in an earlier folder beats an exact name
    // in a later one.
    for (const std::string& dir : DataFolders()) {
        for (const std::string& name : names) {
            const std::string path = dir + "/applications/" + name;
            if (QFileInfo(QString::fromLocal8Bit(path.c_str())).isFile())
                return path;
        }
    }
    return {};
}

std::optional<std::string> ReadDesktopExec(const std::string& strPath) {
    std::ifstream in(strPath, std::ios::binary);
    if (!in)
        return std::nullopt;
    bool bInGroup = false;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::string t = TrimBlanks(line);
        if (t.empty() || t[0] == '#')
            continue;
        if (t[0] == '[') {
            // Other groups, such as those for extra actions, may have an Exec line of their own,
            // which must not be taken.
            bInGroup = t == "[Desktop Entry]";
            continue;
        }
        if (!bInGroup)
            continue;
        const auto eq = t.find('=');
        if (eq == std::string::npos || TrimBlanks(t.substr(0, eq)) != "Exec")
            continue;
        // Trimmed before unescaping, so that a blank written as "\s" at either end survives.
        return UnescapeKeyValue(TrimBlanks(t.substr(eq + 1)));
    }
    return std::nullopt;
}

std::vector<std::string> SplitExecWords(const std::string& strCommand) {
    std::vector<std::string> words;
    std::string word;
    // Kept apart from the text so that an empty pair of quotes still yields an empty argument,
    // while runs of blanks yield none.
    bool bHaveWord = false;
    bool bInQuote = false;
    for (size_t i = 0; i < strCommand.size(); ++i) {
        const char c = strCommand[i];
        if (bInQuote) {
            // This is the second round of unescaping: "\\$x" in the file, quotes included, leaves
            // ReadDesktopExec as "\$x" and becomes the word $x here.
            if (c == '\\' && i + 1 < strCommand.size() &&
                std::string_view("\"`$\\").find(strCommand[i + 1]) != std::string_view::npos) {
                word += strCommand[++i];
            } else if (c == '"') {
                bInQuote = false;
            } else {
                word += c;
            }
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\n') {
            if (bHaveWord)
                words.push_back(std::move(word));
            // A moved-from string has unspecified contents, so it is cleared before the next word.
            word.clear();
            bHaveWord = false;
        } else if (c == '"') {
            bInQuote = true;
            bHaveWord = true;
        } else {
            word += c;
            bHaveWord = true;
        }
    }
    // The last word has no blank after it. An unclosed quote simply ends with the string, and its
    // text is kept.
    if (bHaveWord)
        words.push_back(std::move(word));
    std::vector<std::string> out;
    // The quotes are gone by now, so a quoted "%u" is dropped like a bare one.
    for (const std::string& w : words)
        if (!IsDroppedFieldCode(w))
            out.push_back(UndoubledPercent(w));
    return out;
}
