#pragma once
// A TCP server on a free port of 127.0.0.1 that answers with whatever bytes a test scripts:
// malformed status lines, bodies cut short, answers that never come. Each connection runs the
// script on its own thread; the destructor wakes held connections and joins them.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

class CRawServer;

class CRawConnection {
public:
    // The request head (up to the blank line); empty when the client closed first.
    std::string ReadRequest();
    // False once the client is gone.
    bool Write(std::string_view bytes);
    // Keeps the connection open without answering until the client closes or the server
    // stops.
    void Hold();
    // Paces a reply: waits up to the time given; false once the client has closed (or sent
    // anything) or the server stops.
    bool Pause(std::chrono::milliseconds time);

private:
    friend class CRawServer;
    CRawConnection(CRawServer& server, int fd) : m_server(server), m_fd(fd) {}
    CRawServer& m_server;
    int m_fd;
};

class CRawServer {
public:
    using Script = std::function<void(CRawConnection&)>;
    explicit CRawServer(Script script);
    ~CRawServer();
    CRawServer(const CRawServer&) = delete;
    CRawServer& operator=(const CRawServer&) = delete;

    int Port() const { return m_nPort; }
    std::string BaseUrl() const;
    int Accepted() const { return m_nAccepted; }
    std::string LastRequest() const;

private:
    friend class CRawConnection;
    void AcceptLoop();

    Script m_script;
    int m_listenFd = -1;
    int m_wakeFds[2] = {-1, -1}; // written on stop: wakes accept and held connections
    int m_nPort = 0;
    std::atomic<int> m_nAccepted{0};
    mutable std::mutex m_mutex;
    std::string m_strLastRequest;
    std::list<std::thread> m_connections;
    std::thread m_acceptThread;
};
