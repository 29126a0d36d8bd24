/*
 * Uses an flock on a file in the data folder to decide whether this process is the first, and a
 * Unix socket to pass one short request to it. Claim tries the lock; the winner goes on to Listen,
 * a loser to AskToShow, and both derive the same socket path from the folder. The lock also guards
 * that path: the socket is put in place after the lock is taken and removed before it is given up.
 * The listening side runs from notifiers in the event loop, while AskToShow blocks its caller.
 */
#include "platform/single_instance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QSocketNotifier>
#include <QSysInfo>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <string_view>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

// Plain local sockets rather than the toolkit's network module: that module and what it loads
// would be the start-up's largest cost for one short message.

namespace {
// The newline belongs to both messages: it marks the end on a stream that may deliver them in
// pieces.
constexpr std::string_view kShow = "show\n";
constexpr std::string_view kShown = "ok\n";
// A first copy that has its lock may still be building its window before it listens.
constexpr int kAnswerLimitMs = 5000;
constexpr std::size_t kLineLimit = 64;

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
    // The kernel supplies these credentials, not the peer. A failed query counts as a foreign
    // user.
    ucred cred{};
    socklen_t len = sizeof cred;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == getuid();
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

CSingleInstance::CSingleInstance() = default;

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
    // No separator is added, so dataFolder must end with '/'.
    const std::string path = dataFolder + kLockFileName;
    const std::string name = ServerName(dataFolder);
    // A pass is repeated only when the locked file turns out to be gone or replaced; five such
    // losses give NoLock.
    for (int attempt = 0; attempt < 5; ++attempt) {
        // Non-blocking, no links followed: the lock file is never anything but our own file.
        const int fd =
            ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
        if (fd < 0)
            return EClaim::NoLock;
        struct stat held {};
        if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) {
            ::close(fd);
            return EClaim::NoLock;
        }
        // The kernel drops an flock when its holder dies, so a file left behind by a killed copy
        // can be locked here at once.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            // Saved before close, which may change errno.
            const int err = errno;
            ::close(fd);
            if (err == EWOULDBLOCK)
                return AskToShow(name) ? EClaim::AskedOther : EClaim::OtherSilent;
            return EClaim::NoLock;
        }
        // The holder before us may have removed the file between our open and our lock.
        struct stat now {};
        // A lock on a removed file guards nothing, since the next copy would create and lock a new
        // one. The path must therefore still lead to the same inode on the same device as the
        // descriptor.
        if (::stat(path.c_str(), &now) != 0 || now.st_ino != held.st_ino ||
            now.st_dev != held.st_dev) {
            ::close(fd);
            continue;
        }
        // Who holds it, in the lock file form the toolkit's own lock reads (pid, program, host).
        const std::string who = std::to_string(::getpid()) + "\nlexoria\n" +
                                QSysInfo::machineHostName().toStdString() + "\n";
        // Emptied first so that a shorter text leaves no tail of a longer one. A failed write is
        // ignored, because the flock is what counts, not the content.
        if (::ftruncate(fd, 0) == 0) {
            [[maybe_unused]] const ssize_t wrote = ::pwrite(fd, who.data(), who.size(), 0);
        }
        m_lockFd = fd;
        m_lockPath = path;
        // Listen reports no failure: this copy is still First without a socket, and later ones
        // then get OtherSilent.
        Listen(name);
        return EClaim::First;
    }
    return EClaim::NoLock;
}

bool CSingleInstance::AskToShow(const std::string& name) const {
    sockaddr_un addr;
    if (!FillAddress(SocketPath(name), addr))
        return false;
    // One 5-second budget covers both the connection attempts and the wait for the answer.
    const QDeadlineTimer deadline(kAnswerLimitMs);
    while (!deadline.hasExpired()) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return false;
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) {
            std::string answer;
            // MSG_NOSIGNAL turns a vanished peer into a failed send instead of a fatal SIGPIPE.
            if (PeerIsOurUser(fd) && ::send(fd, kShow.data(), kShow.size(), MSG_NOSIGNAL) ==
                                         static_cast<ssize_t>(kShow.size())) {
                while (answer.find('\n') == std::string::npos && answer.size() < kLineLimit &&
                       !deadline.hasExpired()) {
                    pollfd p{fd, POLLIN, 0};
                    const int ready = ::poll(&p, 1, static_cast<int>(deadline.remainingTime()));
                    if (ready < 0 && errno == EINTR)
                        continue;
                    if (ready <= 0)
                        break;
                    char buf[kLineLimit];
                    const ssize_t got = ::read(fd, buf, sizeof buf);
                    if (got < 0 && (errno == EINTR || errno == EAGAIN))
                        continue;
                    if (got <= 0)
                        break;
                    answer.append(buf, static_cast<std::size_t>(got));
                }
            }
            ::close(fd);
            // Once connected there is no second try: a foreign peer, a failed send or a missing
            // answer leaves a text that does not start with "ok\n", and so false.
            return answer.starts_with(kShown);
        }
        ::close(fd);
        // Not listening yet: the first copy is still starting.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

void CSingleInstance::Listen(const std::string& name) {
    auto server = std::make_unique<SServer>();
    server->path = SocketPath(name);
    sockaddr_un addr;
    if (!FillAddress(server->path, addr))
        return;
    // Made in a private folder and moved into place, so no other user can ever connect to it.
    const std::string folder = server->path.substr(0, server->path.rfind('/') + 1);
    // Created beside the target so that rename stays within one file system. mkdtemp replaces the
    // X's in this string and makes the folder with mode 0700.
    std::string privateFolder = folder + ".lexoria-XXXXXX";
    if (!::mkdtemp(privateFolder.data()))
        return;
    const std::string made = privateFolder + "/s";
    sockaddr_un madeAddr;
    server->fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    // Each step runs only if the one before worked. Listening starts before the rename, so whoever
    // finds the final path can connect at once.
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
        // Keeps SServer's destructor from closing the descriptor again and from unlinking a path
        // that was not placed.
        server->fd = -1;
        return;
    }

    // Stays valid in the handlers below: moving the unique_ptr into m_server does not move the
    // object.
    SServer* s = server.get();
    s->accepting = std::make_unique<QSocketNotifier>(s->fd, QSocketNotifier::Read);
    QObject::connect(s->accepting.get(), &QSocketNotifier::activated, this, [this, s] {
        // Takes in all waiting connections until accept4 fails, normally with EAGAIN.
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
                // An unfinished line stays in peers for the next activation, unless it has already
                // outgrown the limit.
                if (end == std::string::npos) {
                    if (line.size() > kLineLimit)
                        s->Drop(notifier);
                    return;
                }
                // The comparison includes the newline: for "show\n" end is 4 and five characters
                // are compared. Any other line is dropped without an answer.
                if (std::string_view(line).substr(0, end + 1) == kShow) {
                    // Called before the answer goes out, so the other copy learns of success only
                    // after the callback has returned.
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
}
