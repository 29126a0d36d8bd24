#pragma once
// A one-shot gate: a fixture server's handler waits at it until the test opens it (or a
// generous limit passes, so a failing test never hangs the server).
#include <chrono>
#include <condition_variable>
#include <mutex>

class CGate {
public:
    void Open() {
        std::lock_guard lock(m_mutex);
        m_bOpen = true;
        m_cv.notify_all();
    }
    bool Wait(std::chrono::milliseconds limit = std::chrono::milliseconds(60000)) {
        std::unique_lock lock(m_mutex);
        return m_cv.wait_for(lock, limit, [this] { return m_bOpen; });
    }
    bool IsOpen() {
        std::lock_guard lock(m_mutex);
        return m_bOpen;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_bOpen = false;
};
