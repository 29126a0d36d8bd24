/*
 * Moves file replacement to one worker thread through a single waiting slot guarded by a mutex.
 * Write fills the slot and wakes Run, which empties it, writes with the lock released and then
 * records a failure. Flush and the destructor wait until the slot is empty and no write is
 * running.
 */
#include "common/background_write.h"

#include <utility>

CBackgroundWrite::CBackgroundWrite(WriteFn write, std::function<void()> onFailure)
    : m_write(std::move(write)), m_onFailure(std::move(onFailure)) {}

CBackgroundWrite::~CBackgroundWrite() {
    {
        std::unique_lock lock(m_mutex);
        m_idle.wait(lock, [this] { return IdleLocked(); });
        m_bStop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void CBackgroundWrite::Write(std::string path, std::string bytes) {
    {
        std::lock_guard lock(m_mutex);
        // emplace discards bytes still waiting, together with their path.
        m_pending.emplace(std::move(path), std::move(bytes));
        if (!m_thread.joinable())
            m_thread = std::thread([this] { Run(); });
    }
    m_wake.notify_one();
}

void CBackgroundWrite::Flush() {
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return IdleLocked(); });
}

bool CBackgroundWrite::Idle() const {
    std::lock_guard lock(m_mutex);
    return IdleLocked();
}

bool CBackgroundWrite::IdleLocked() const {
    return !m_pending && !m_bWriting;
}

std::optional<std::pair<std::string, std::string>> CBackgroundWrite::TakeFailure() {
    std::lock_guard lock(m_mutex);
    return std::exchange(m_failure, std::nullopt);
}

void CBackgroundWrite::Run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_pending || m_bStop; });
        // Pending work is looked at before the stop flag, so a stop never drops it.
        if (!m_pending)
            return;
        auto [path, bytes] = std::move(*m_pending);
        m_pending.reset();
        // Set before the lock is released; otherwise the emptied slot would look idle during the
        // write.
        m_bWriting = true;
        lock.unlock();
        std::string problem;
        const bool ok = m_write(path, bytes, problem);
        lock.lock();
        // Stored before the idle signal, so a caller returning from Flush finds it with
        // TakeFailure.
        if (!ok)
            m_failure.emplace(path, problem);
        m_bWriting = false;
        const bool notify = !ok && m_onFailure;
        if (!m_pending)
            m_idle.notify_all();
        // The callback runs unlocked so that it can call methods that take the mutex. Flush may
        // return before it has run.
        if (notify) {
            lock.unlock();
            m_onFailure();
            lock.lock();
        }
    }
}
