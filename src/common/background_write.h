#pragma once
// CBackgroundWrite: replaces one file from a thread of its own, so the thread that changes the
// data never waits on the disk.
//
// Write() hands over the file's new bytes and returns at once; the writer replaces the file
// with the newest bytes it was given (bytes handed over while a write runs wait for it, and
// newer ones replace older ones still waiting, so the file always ends as the last bytes
// given). A failed write calls onFailure on the writer's thread; the failure is also kept for
// TakeFailure(). Flush() waits until every handed-over byte is on disk or has failed; the
// destructor flushes and ends the thread. Plain C++; Write, Flush and TakeFailure from one
// thread (the owner's); Idle from any.
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

class CBackgroundWrite {
public:
    // Replaces path with bytes; false and a text saying why when it could not.
    using WriteFn = std::function<bool(const std::string& path, const std::string& bytes,
                                       std::string& problem)>;

    CBackgroundWrite(WriteFn write, std::function<void()> onFailure = {});
    ~CBackgroundWrite();
    CBackgroundWrite(const CBackgroundWrite&) = delete;
    CBackgroundWrite& operator=(const CBackgroundWrite&) = delete;

    void Write(std::string path, std::string bytes);
    void Flush();
    // Whether every handed-over byte is on disk or has failed, without waiting.
    bool Idle() const;
    // The last failure's path and text since the last call, if any.
    std::optional<std::pair<std::string, std::string>> TakeFailure();

private:
    void Run();
    bool IdleLocked() const; // with m_mutex held

    WriteFn m_write;
    std::function<void()> m_onFailure;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake, m_idle;
    std::optional<std::pair<std::string, std::string>> m_pending; // path, bytes
    std::optional<std::pair<std::string, std::string>> m_failure; // path, problem
    bool m_bWriting = false;
    bool m_bStop = false;
    std::thread m_thread; // started on the first write
};
