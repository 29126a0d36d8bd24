#include "platform/single_instance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QSocketNotifier>
#include <QSysInfo>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <pwd.h>
#include <string_view>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

// Plain local sockets rather than the toolkit's network module: that module and what it loads
// would be the start-up's largest cost for one short message.

namespace {
constexpr std::string_view kShow = "show\n";
constexpr std::string_view kShown = "ok\n";
// A first copy that has its lock may still be building its window before it listens.
constexpr std::chrono::milliseconds kAnswerLimit(5000);
constexpr std::size_t kLineLimit = 64;
// The lock file's lines: pid, program, host, two ids left empty (as the toolkit's own lock file
// reads them when they are missing), then the socket's path.
constexpr int kSocketLine = 5;

std::string SocketPath(const std::string& name) {
    if (!name.empty() && name.front() == '/')
        return name;
    return QDir::tempPath().toStdString() + "/" + name;
}

// False for an empty path or one that leaves no room for the closing zero, which the memset
// supplies. With Linux's 108-byte sun_path the longest path accepted has 107 bytes.
bool FillAddress(const std::string& path, sockaddr_un& addr) {
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof addr.sun_path)
        return false;
    std::memcpy(addr.sun_path, path.data(), path.size());
    return true;
}

// Only a copy run by the same user may ask, and be asked, to show itself.
bool PeerIsOurUser(int fd) {
    ucred cred{};
    socklen_t len = sizeof cred;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == getuid();
}

std::string KindOf(mode_t mode) {
    if (S_ISLNK(mode))
        return "it is a symbolic link";
    if (S_ISDIR(mode))
        return "it is a folder";
    if (S_ISFIFO(mode))
        return "it is a FIFO";
    return "it is not a regular file";
}

std::string UserName(uid_t uid) {
    passwd pw{};
    passwd* found = nullptr;
    char buf[1024];
    if (::getpwuid_r(uid, &pw, buf, sizeof buf, &found) == 0 && found && found->pw_name)
        return found->pw_name;
    return "user " + std::to_string(uid);
}

// Why the lock file at path cannot be opened, from what open said.
std::string OpenFailure(const std::string& path, int err) {
    std::string cause = std::strerror(err);
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return cause;
    if (!S_ISREG(st.st_mode))
        return KindOf(st.st_mode);
    if (st.st_uid != ::geteuid())
        cause += "; it belongs to " + UserName(st.st_uid);
    return cause;
}

// What makes an open lock file no file of ours to lock and write, or empty when it is.
std::string NotOurs(const struct stat& st) {
    if (!S_ISREG(st.st_mode))
        return KindOf(st.st_mode);
    if (st.st_uid != ::geteuid())
        return "it belongs to " + UserName(st.st_uid);
    // Writing our pid would change the same file under its other names.
    if (st.st_nlink > 1)
        return "it has other names (hard links)";
    return {};
}

// A copy that may make no file in its data folder changes none there, so it needs no lock.
bool FolderIsReadOnly(const std::string& folder) {
    return ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0;
}

// Where the copy that holds the lock listens, as it wrote it there; empty when it wrote none
// (yet) or the file is not our user's.
std::string RecordedSocket(const std::string& lockPath) {
    const int fd =
        ::open(lockPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return {};
    std::string text;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && NotOurs(st).empty()) {
        char buf[4096];
        const ssize_t got = ::pread(fd, buf, sizeof buf, 0);
        if (got > 0)
            text.assign(buf, static_cast<std::size_t>(got));
    }
    ::close(fd);
    std::size_t at = 0;
    for (int line = 0; line < kSocketLine && at != std::string::npos; ++line) {
        at = text.find('\n', at);
        if (at != std::string::npos)
            ++at;
    }
    const std::size_t end = at == std::string::npos ? at : text.find('\n', at);
    if (end == std::string::npos || end == at || text[at] != '/')
        return {};
    return text.substr(at, end - at);
}

// A connected socket to path, or -1.
int ConnectTo(const std::string& path) {
    sockaddr_un addr;
    if (!FillAddress(path, addr))
        return -1;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0)
        return fd;
    ::close(fd);
    return -1;
}

// Asks the copy at the other end of fd to show itself; whether it said it did.
bool Converse(int fd, CAnswerClock::TimePoint deadline, const CAnswerClock& clock) {
    if (::send(fd, kShow.data(), kShow.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(kShow.size()))
        return false;
    std::string answer;
    while (answer.find('\n') == std::string::npos && answer.size() < kLineLimit) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock.Now());
        if (left.count() <= 0 || !clock.WaitReadable(fd, left))
            break;
        char buf[kLineLimit];
        const ssize_t got = ::read(fd, buf, sizeof buf);
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (got <= 0)
            break;
        answer.append(buf, static_cast<std::size_t>(got));
    }
    return answer.starts_with(kShown);
}

const CAnswerClock& RealClock() {
    static const CAnswerClock clock;
    return clock;
}
} // namespace

struct CSingleInstance::SServer {
    int fd = -1;
    std::string path;
    std::unique_ptr<QSocketNotifier> accepting;
    std::map<QSocketNotifier*, std::string> peers; // each connection and what it sent so far

    ~SServer() {
        for (auto& [notifier, line] : peers) {
            ::close(static_cast<int>(notifier->socket()));
            delete notifier;
        }
        // The notifier goes before its descriptor is closed, so the event loop does not watch a
        // closed number.
        accepting.reset();
        // Still -1 when Listen gave up, so a socket file this copy did not place is left alone.
        if (fd >= 0) {
            ::close(fd);
            ::unlink(path.c_str());
        }
    }

    // Runs inside the notifier's own activated signal, hence deleteLater rather than delete.
    // Erasing the entry also ends any reference to its line, so callers return right after.
    void Drop(QSocketNotifier* notifier) {
        notifier->setEnabled(false);
        ::close(static_cast<int>(notifier->socket()));
        peers.erase(notifier);
        notifier->deleteLater();
    }
};

CAnswerClock::TimePoint CAnswerClock::Now() const {
    return std::chrono::steady_clock::now();
}

bool CAnswerClock::WaitReadable(int fd, std::chrono::milliseconds upTo) const {
    const TimePoint until = Now() + upTo;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Now());
        pollfd p{fd, POLLIN, 0};
        const int ready =
            ::poll(&p, fd < 0 ? 0 : 1, static_cast<int>(std::max<int64_t>(0, left.count())));
        if (ready < 0 && errno == EINTR)
            continue;
        return ready > 0;
    }
}

CSingleInstance::CSingleInstance() : m_pClock(&RealClock()) {}

CSingleInstance::~CSingleInstance() {
    // The socket goes while the lock is still held. Released the other way round, a new first copy
    // could place its socket and have it unlinked here.
    m_server.reset();
    if (m_lockFd >= 0) {
        // Removed while still held: a copy that opens it now finds it gone and makes its own.
        ::unlink(m_lockPath.c_str());
        ::close(m_lockFd);
    }
}

// Hashes the folder as spelled plus the user id, so both copies must pass the same spelling. The
// name has a fixed 32 characters (8 of prefix, 24 of hash) however long the folder is: under
// /run/user/1000/ the path takes 47 bytes, well within a socket address.
std::string CSingleInstance::ServerName(const std::string& dataFolder) {
    QByteArray key = QByteArray::fromStdString(dataFolder);
    key += '\n' + QByteArray::number(static_cast<qulonglong>(getuid()));
    const QByteArray hash =
        QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(24);
    const std::string name = "lexoria-" + hash.toStdString();
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime == '/')
        return std::string(runtime) + "/" + name;
    return name;
}

CSingleInstance::EClaim CSingleInstance::Claim(const std::string& dataFolder) {
    m_strProblem.clear();
    const std::string path = dataFolder + kLockFileName;
    const std::string name = ServerName(dataFolder);
    for (int attempt = 0; attempt < 5; ++attempt) {
        // Anything but a plain file is never opened: a FIFO or a device could block or answer.
        struct stat seen {};
        if (::lstat(path.c_str(), &seen) == 0 && !S_ISREG(seen.st_mode))
            return Refuse(dataFolder, path, KindOf(seen.st_mode));
        // Non-blocking, no links followed: the lock file is never anything but our own file.
        const int fd = ::open(
            path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
        if (fd < 0)
            return Refuse(dataFolder, path, OpenFailure(path, errno));
        struct stat held {};
        std::string why = ::fstat(fd, &held) == 0 ? NotOurs(held) : std::strerror(errno);
        if (!why.empty()) {
            ::close(fd);
            return Refuse(dataFolder, path, why);
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int err = errno;
            ::close(fd);
            if (err == EWOULDBLOCK)
                return AskToShow(name, path) ? EClaim::AskedOther : EClaim::OtherSilent;
            return Refuse(dataFolder, path,
                          std::string("it cannot be locked: ") + std::strerror(err));
        }
        // The holder before us may have removed the file between our open and our lock.
        struct stat now {};
        if (::stat(path.c_str(), &now) != 0 || now.st_ino != held.st_ino ||
            now.st_dev != held.st_dev) {
            ::close(fd);
            continue;
        }
        const bool listening = Listen(name);
        // Who holds it, in the lock file form the toolkit's own lock reads (pid, program, host),
        // and where it listens, for a copy started with another runtime folder.
        std::string who = std::to_string(::getpid()) + "\nlexoria\n" +
                          QSysInfo::machineHostName().toStdString() + "\n\n\n";
        if (listening)
            who += SocketPath(name) + "\n";
        if (::ftruncate(fd, 0) == 0) {
            [[maybe_unused]] const ssize_t wrote = ::pwrite(fd, who.data(), who.size(), 0);
        }
        m_lockFd = fd;
        m_lockPath = path;
        return EClaim::First;
    }
    return Refuse(dataFolder, path, "it was replaced again and again while being locked");
}

CSingleInstance::EClaim CSingleInstance::Refuse(const std::string& dataFolder,
                                                const std::string& path, const std::string& cause) {
    if (FolderIsReadOnly(dataFolder))
        return EClaim::NoLock;
    m_strProblem = "The lock file " + path + " cannot be used: " + cause +
                   ". Lexoria does not start, so that no second copy changes the same data "
                   "files; remove that file and start again.";
    return EClaim::BadLock;
}

bool CSingleInstance::AskToShow(const std::string& name, const std::string& lockPath) const {
    const std::string own = SocketPath(name);
    const CAnswerClock& clock = *m_pClock;
    const CAnswerClock::TimePoint deadline = clock.Now() + kAnswerLimit;
    while (clock.Now() < deadline) {
        // Our own runtime folder first, then where the holder wrote it listens: it may have
        // been started with another runtime folder.
        std::vector<std::string> paths{own};
        std::string recorded = RecordedSocket(lockPath);
        if (!recorded.empty() && recorded != own)
            paths.push_back(std::move(recorded));
        bool foreign = false;
        for (const std::string& path : paths) {
            const int fd = ConnectTo(path);
            if (fd < 0)
                continue;
            if (!PeerIsOurUser(fd)) {
                ::close(fd);
                foreign = true;
                continue;
            }
            const bool shown = Converse(fd, deadline, clock);
            ::close(fd);
            return shown;
        }
        if (foreign)
            return false; // only another user's copy answers there
        // Not listening yet: the first copy is still starting.
        clock.WaitReadable(-1, std::chrono::milliseconds(50));
    }
    return false;
}

bool CSingleInstance::Listen(const std::string& name) {
    auto server = std::make_unique<SServer>();
    server->path = SocketPath(name);
    sockaddr_un addr;
    if (!FillAddress(server->path, addr))
        return false;
    // Made in a private folder and moved into place, so no other user can ever connect to it.
    const std::string folder = server->path.substr(0, server->path.rfind('/') + 1);
    std::string privateFolder = folder + ".lexoria-XXXXXX";
    if (!::mkdtemp(privateFolder.data()))
        return false;
    const std::string made = privateFolder + "/s";
    sockaddr_un madeAddr;
    server->fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const bool ok =
        server->fd >= 0 && FillAddress(made, madeAddr) &&
        ::bind(server->fd, reinterpret_cast<const sockaddr*>(&madeAddr), sizeof madeAddr) == 0 &&
        ::chmod(made.c_str(), S_IRUSR | S_IWUSR) == 0 && ::listen(server->fd, 8) == 0;
    // We hold the lock, so a socket of that name was left by a copy that was killed.
    const bool placed = ok && ::rename(made.c_str(), server->path.c_str()) == 0;
    ::unlink(made.c_str());
    ::rmdir(privateFolder.c_str());
    if (!placed) {
        if (server->fd >= 0)
            ::close(server->fd);
        server->fd = -1;
        return false;
    }

    SServer* s = server.get();
    s->accepting = std::make_unique<QSocketNotifier>(s->fd, QSocketNotifier::Read);
    QObject::connect(s->accepting.get(), &QSocketNotifier::activated, this, [this, s] {
        for (;;) {
            const int peer = ::accept4(s->fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (peer < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            if (!PeerIsOurUser(peer)) {
                ::close(peer);
                continue;
            }
            auto* notifier = new QSocketNotifier(peer, QSocketNotifier::Read);
            s->peers.emplace(notifier, std::string());
            QObject::connect(notifier, &QSocketNotifier::activated, this, [this, s, notifier] {
                std::string& line = s->peers[notifier];
                char buf[kLineLimit];
                for (;;) {
                    const ssize_t got =
                        ::read(static_cast<int>(notifier->socket()), buf, sizeof buf);
                    if (got < 0 && errno == EINTR)
                        continue;
                    if (got < 0 && errno == EAGAIN)
                        break;
                    if (got <= 0) {
                        s->Drop(notifier);
                        return;
                    }
                    line.append(buf, static_cast<std::size_t>(got));
                    if (line.find('\n') != std::string::npos || line.size() > kLineLimit)
                        break;
                }
                const std::size_t end = line.find('\n');
                if (end == std::string::npos) {
                    if (line.size() > kLineLimit)
                        s->Drop(notifier);
                    return;
                }
                if (std::string_view(line).substr(0, end + 1) == kShow) {
                    if (onShowRequest)
                        onShowRequest();
                    [[maybe_unused]] const ssize_t sent =
                        ::send(static_cast<int>(notifier->socket()), kShown.data(), kShown.size(),
                               MSG_NOSIGNAL);
                }
                s->Drop(notifier);
            });
        }
    });
    m_server = std::move(server);
    return true;
}
