/*
 * Runs each piece of work on its own thread and keeps its record in a list until the thread is to
 * be joined. A worker sets its flag as its last act, and the next Start() joins the flagged ones;
 * StopAndJoinAll(), which the destructor also calls, ends the rest. The mutex guards the list and
 * is released before joining, so a slow thread does not block Running().
 */
#include "platform/worker_set.h"

#include <atomic>

struct CWorkerSet::Worker {
    std::thread thread;
    std::function<void()> stop;
    std::atomic<bool> finished{false};
};

CWorkerSet::~CWorkerSet() {
    StopAndJoinAll();
}

void CWorkerSet::Start(std::function<void()> work, std::function<void()> stop) {
    ReapFinished();
    auto worker = std::make_shared<Worker>();
    worker->stop = std::move(stop);
    Worker* raw = worker.get();
    worker->thread = std::thread([raw, work = std::move(work)] {
        work();
        raw->finished = true;
    });
    std::lock_guard lock(m_mutex);
    m_workers.push_back(std::move(worker));
}

void CWorkerSet::ReapFinished() {
    std::list<std::shared_ptr<Worker>> done;
    {
        std::lock_guard lock(m_mutex);
        for (auto it = m_workers.begin(); it != m_workers.end();) {
            if ((*it)->finished) {
                done.push_back(*it);
                it = m_workers.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& w : done)
        if (w->thread.joinable())
            w->thread.join();
}

void CWorkerSet::StopAndJoinAll() {
    std::list<std::shared_ptr<Worker>> all;
    {
        std::lock_guard lock(m_mutex);
        all.swap(m_workers);
    }
    // All stop functions run before the first join, so the workers wind down together and the
    // waits overlap.
    for (auto& w : all)
        if (w->stop)
            w->stop();
    for (auto& w : all)
        if (w->thread.joinable())
            w->thread.join();
}

size_t CWorkerSet::Running() const {
    std::lock_guard lock(m_mutex);
    size_t n = 0;
    for (const auto& w : m_workers)
        n += w->finished ? 0 : 1;
    return n;
}

CWorkerSet& AppWorkers() {
    static CWorkerSet workers;
    return workers;
}
