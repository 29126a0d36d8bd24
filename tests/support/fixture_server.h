#pragma once
// An HTTP server on a free port of 127.0.0.1, run in-process on its own thread. Tests register
// handlers by path (or a catch-all) and read back every request it received. The TLS variant
// serves https with the test certificate for 127.0.0.1 (CertificateFile()), which a client
// must be told to trust.
#include <httplib.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct CRecordedRequest {
    std::string method;
    std::string target; // as on the request line (absolute form for proxy requests)
    std::string path;
    httplib::Headers headers;
    size_t CountHeader(const std::string& name) const { return headers.count(name); }
    std::string Header(const std::string& name) const;
};

class CFixtureServer {
public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    CFixtureServer();
    struct Tls {};
    explicit CFixtureServer(Tls);
    ~CFixtureServer();
    CFixtureServer(const CFixtureServer&) = delete;
    CFixtureServer& operator=(const CFixtureServer&) = delete;

    int Port() const { return m_nPort; }
    std::string BaseUrl() const;  // "http://127.0.0.1:<port>" ("https://" for the TLS variant)
    std::string HostPort() const; // "127.0.0.1:<port>"

    // Handlers match the request path exactly; Fallback() answers everything else.
    void On(const std::string& path, Handler handler);
    // A page of the status given; a range asked of a 200 page is answered as a 206 of that part.
    void Page(const std::string& path, int status, const std::string& body,
              const std::string& contentType = "text/html");
    void Fallback(Handler handler);

    std::vector<CRecordedRequest> Requests() const;
    size_t CountRequests(const std::string& path) const;
    void ClearLog();

    // A port on 127.0.0.1 that nothing listens on.
    static int RefusedPort();
    // The self-signed PEM certificate the TLS variant presents.
    static std::string CertificateFile();

private:
    CFixtureServer(std::unique_ptr<httplib::Server> server, bool bTls);
    void Dispatch(const httplib::Request& req, httplib::Response& res);

    std::unique_ptr<httplib::Server> m_server;
    bool m_bTls = false;
    std::thread m_thread;
    int m_nPort = 0;
    mutable std::mutex m_mutex;
    std::vector<std::pair<std::string, Handler>> m_handlers;
    Handler m_fallback;
    std::vector<CRecordedRequest> m_log;
};
