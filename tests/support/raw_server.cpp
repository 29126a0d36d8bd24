/*
 * Accepts plain TCP connections and hands each one to the test's script, which reads and writes
 * raw bytes through a CRawConnection. One thread accepts, and every connection gets a thread of
 * its own. All waiting for input also polls the read end of a wake pipe, and that is how the
 * destructor ends scripts that are holding, pausing or reading. The mutex guards the last request
 * and the list of connection threads.
 */
#include "support/raw_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

CRawServer::CRawServer(Script script) : m_script(std::move(script)) {
    m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(m_listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&addr), &len);
    m_nPort = ntohs(addr.sin_port);
    ::listen(m_listenFd, 16);
    if (::pipe2(m_wakeFds, O_CLOEXEC) != 0)
        m_wakeFds[0] = m_wakeFds[1] = -1;
    // Started last, since the loop uses the listening socket and the wake pipe as soon as it runs.
    m_acceptThread = std::thread([this] { AcceptLoop(); });
}

CRawServer::~CRawServer() {
    const char c = 'x';
    // Nobody reads this byte, so the pipe stays readable and one write wakes the accept loop and
    // every connection, including those that poll later.
    [[maybe_unused]] const auto written = ::write(m_wakeFds[1], &c, 1);
    // Once the accept thread has ended, no connection can be added, so the list taken below is
    // complete.
    m_acceptThread.join();
    // The threads are joined outside the lock: ReadRequest() takes the same mutex, and joining
    // while holding it would deadlock.
    std::list<std::thread> connections;
    {
        std::lock_guard lock(m_mutex);
        connections.swap(m_connections);
    }
    for (auto& t : connections)
        t.join();
    ::close(m_listenFd);
    ::close(m_wakeFds[0]);
    ::close(m_wakeFds[1]);
}

std::string CRawServer::BaseUrl() const {
    return "http://127.0.0.1:" + std::to_string(m_nPort);
}

std::string CRawServer::LastRequest() const {
    std::lock_guard lock(m_mutex);
    return m_strLastRequest;
}

void CRawServer::AcceptLoop() {
    for (;;) {
        pollfd fds[2] = {{m_listenFd, POLLIN, 0}, {m_wakeFds[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0)
            continue;
        if (fds[1].revents)
            return;
        if (!(fds[0].revents & POLLIN))
            continue;
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        ++m_nAccepted;
        std::lock_guard lock(m_mutex);
        // Scripts of several connections can run at once on the same m_script, so state they share
        // needs its own protection.
        m_connections.emplace_back([this, fd] {
            CRawConnection connection(*this, fd);
            m_script(connection);
            ::shutdown(fd, SHUT_RDWR);
            ::close(fd);
        });
    }
}

std::string CRawConnection::ReadRequest() {
    std::string head;
    char buf[1024];
    // The whole text is searched after each read, because the blank line may be split between two
    // reads. Body bytes that arrive with the head stay in the result, and a client that closes
    // early leaves a partial head.
    while (head.find("\r\n\r\n") == std::string::npos) {
        pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_server.m_wakeFds[0], POLLIN, 0}};
        ::poll(fds, 2, -1);
        if (fds[1].revents)
            break;
        const ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
        if (n <= 0)
            break;
        head.append(buf, static_cast<size_t>(n));
    }
    std::lock_guard lock(m_server.m_mutex);
    m_server.m_strLastRequest = head;
    return head;
}

bool CRawConnection::Write(std::string_view bytes) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that would
        // end the test process. A send may be partial: if 4 of 10 bytes go out, the loop goes on
        // with the other 6.
        const ssize_t n = ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

void CRawConnection::Hold() {
    char buf[256];
    for (;;) {
        pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_server.m_wakeFds[0], POLLIN, 0}};
        ::poll(fds, 2, -1);
        if (fds[1].revents)
            return;
        // Incoming bytes are read and dropped; left unread, they would keep poll() returning at
        // once and hide the client's close.
        if (::recv(m_fd, buf, sizeof buf, 0) <= 0)
            return;
    }
}

bool CRawConnection::Pause(std::chrono::milliseconds time) {
    pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_server.m_wakeFds[0], POLLIN, 0}};
    // Only a full time-out gives 0. A close makes the socket readable, so it ends the pause just
    // as data does.
    return ::poll(fds, 2, static_cast<int>(time.count())) == 0;
}
