#pragma once
// CWorkerSet: the threads of running lookups.
//
// UI thread: Start() runs a function on a new thread; the stop function is called (UI thread)
// when everything must end, and must make the worker finish soon (abort flags, transfer stop).
// StopAndJoinAll() calls every stop function, then joins every thread. Finished threads are
// joined as new ones start, so the set never grows past what is running.
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

class CWorkerSet {
public:
    CWorkerSet() = default;
    ~CWorkerSet();
    CWorkerSet(const CWorkerSet&) = delete;
    CWorkerSet& operator=(const CWorkerSet&) = delete;

    void Start(std::function<void()> work, std::function<void()> stop);
    void StopAndJoinAll();
    size_t Running() const;

private:
    struct Worker;
    void ReapFinished();

    mutable std::mutex m_mutex;
    std::list<std::shared_ptr<Worker>> m_workers;
};

// The program's workers, stopped and joined when the main window closes.
CWorkerSet& AppWorkers();
