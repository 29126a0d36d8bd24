#include "support/fixture_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

// An absent header and an empty one both give an empty string; CountHeader() tells them apart. If
// the header is repeated, one of its values is returned.
std::string CRecordedRequest::Header(const std::string& name) const {
    const auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
}

CFixtureServer::CFixtureServer() : CFixtureServer(std::make_unique<httplib::Server>(), false) {}

CFixtureServer::CFixtureServer(Tls)
    : CFixtureServer(std::make_unique<httplib::SSLServer>(
                         CertificateFile().c_str(),
                         (std::string(LEXORIA_TEST_DATA) + "/platform/web_client_key.pem").c_str()),
                     true) {}

CFixtureServer::CFixtureServer(std::unique_ptr<httplib::Server> server, bool bTls)
    : m_server(std::move(server)), m_bTls(bTls) {
    // For the TLS variant this catches an unreadable certificate or key here, before a thread is
    // started that would have to be joined.
    if (!m_server->is_valid())
        throw std::runtime_error("the fixture server's certificate cannot be read");
    auto handler = [this](const httplib::Request& req, httplib::Response& res) {
        Dispatch(req, res);
    };
    m_server->Get(".*", handler);
    m_server->Post(".*", handler);
    // One request per connection, so shutdown does not have to wait for a client idling on a
    // kept-alive connection.
    m_server->set_keep_alive_max_count(1);
    // Binding happens on this thread, before the listener starts, so the port is already known to
    // BaseUrl() when the constructor returns.
    m_nPort = m_server->bind_to_any_port("127.0.0.1");
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    // listen_after_bind() has the socket already; wait only until its loop runs.
    while (!m_server->is_running())
        std::this_thread::yield();
}

CFixtureServer::~CFixtureServer() {
    // stop() makes the listening call return; without it the join would wait forever. The thread
    // uses this object, so it must end before the members go.
    m_server->stop();
    if (m_thread.joinable())
        m_thread.join();
}

std::string CFixtureServer::BaseUrl() const {
    return (m_bTls ? "https://" : "http://") + HostPort();
}

std::string CFixtureServer::HostPort() const {
    return "127.0.0.1:" + std::to_string(m_nPort);
}

std::string CFixtureServer::CertificateFile() {
    return std::string(LEXORIA_TEST_DATA) + "/platform/web_client_cert.pem";
}

void CFixtureServer::On(const std::string& path, Handler handler) {
    std::lock_guard lock(m_mutex);
    m_handlers.emplace_back(path, std::move(handler));
}

void CFixtureServer::Page(const std::string& path, int status, const std::string& body,
                          const std::string& contentType) {
    On(path, [status, body, contentType](const httplib::Request& req, httplib::Response& res) {
        // A status set by hand keeps the server from turning a range request's answer into a
        // 206: it would send the part under a 200, which no real server does.
        if (status != 200 || req.ranges.empty())
            res.status = status;
        res.set_content(body, contentType);
    });
}

void CFixtureServer::Fallback(Handler handler) {
    std::lock_guard lock(m_mutex);
    m_fallback = std::move(handler);
}

void CFixtureServer::Dispatch(const httplib::Request& req, httplib::Response& res) {
    // The handler is copied under the lock but called after its release. It may therefore block at
    // a gate, or call On() or Requests(), without stalling other requests or deadlocking on the
    // mutex.
    Handler chosen;
    {
        std::lock_guard lock(m_mutex);
        // Logged before the handler runs, so a test can see a request whose answer is still held
        // back.
        m_log.push_back(CRecordedRequest{req.method, req.target, req.path, req.headers});
        // Searched from the newest entry, so registering a path again overrides the earlier
        // handler: after On("/a", first) and On("/a", second), second answers.
        for (auto it = m_handlers.rbegin(); it != m_handlers.rend(); ++it)
            if (it->first == req.path) {
                chosen = it->second;
                break;
            }
        if (!chosen)
            chosen = m_fallback;
    }
    if (chosen) {
        chosen(req, res);
        return;
    }
    res.status = 404;
    res.set_content("<html><body>Not found</body></html>", "text/html");
}

std::vector<CRecordedRequest> CFixtureServer::Requests() const {
    std::lock_guard lock(m_mutex);
    return m_log;
}

// Compares the path without the query, so a request for "/a?x=1" counts under "/a".
size_t CFixtureServer::CountRequests(const std::string& path) const {
    std::lock_guard lock(m_mutex);
    size_t n = 0;
    for (const auto& r : m_log)
        n += r.path == path ? 1 : 0;
    return n;
}

void CFixtureServer::ClearLog() {
    std::lock_guard lock(m_mutex);
    m_log.clear();
}

int CFixtureServer::RefusedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port, which getsockname() then reads back.
    addr.sin_port = 0;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    const int port = ntohs(addr.sin_port);
    ::close(fd); // bound, never listened: connections are refused
    return port;
}
