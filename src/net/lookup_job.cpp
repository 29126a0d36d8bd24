/*
 * Runs a lookup on a worker thread and brings its outcome back to the page. StartLookup hands the
 * job to the worker set; FetchAndReport and SendToPage do their page work inside Invoke. Both test
 * the abort flag before the call, to skip it, and again inside it, to catch an abort made
 * meanwhile.
 */
#include "net/lookup_job.h"

#include "net/fetch_page.h"
#include "platform/worker_set.h"

std::shared_ptr<CLookupJob> StartLookup(std::shared_ptr<CLookupJob> job,
                                        std::function<void(CLookupJob&)> worker) {
    // The stop function must not keep the job alive: the worker alone releases it.
    std::weak_ptr<CLookupJob> weak = job;
    auto stop = [weak] {
        if (auto j = weak.lock()) {
            j->m_bAbort = true;
            j->m_bQuiet = true;
            j->m_bStop = true;
        }
    };
    // The closure owns the job and drops it once worker returns, so the job's life does not depend
    // on when the closure itself is destroyed.
    auto work = [owned = job, worker = std::move(worker)]() mutable {
        worker(*owned);
        owned.reset();
    };
    AppWorkers().Start(std::move(work), std::move(stop));
    return job;
}

void AbortLookup(CLookupJob& job) {
    job.m_bAbort = true;
    job.m_bQuiet = true;
}

bool LookupWanted(const CLookupJob& job) {
    return !job.m_bAbort && job.m_pPage && job.m_pPage->IsAlive();
}

bool FetchAndReport(CLookupJob& job, const std::function<void(CLookupJob&)>& onDone) {
    FetchPage(job);
    if (!LookupWanted(job))
        return false;
    bool ran = false;
    job.m_pPage->Invoke([&] {
        if (!job.m_bAbort) {
            onDone(job);
            ran = true;
        }
    });
    return ran;
}

std::optional<intptr_t> SendToPage(CLookupJob& job, CPageMessage msg) {
    std::optional<intptr_t> result;
    if (!LookupWanted(job))
        return result;
    job.m_pPage->Invoke([&] {
        if (!job.m_bAbort)
            result = job.m_pPage->Send(msg);
    });
    return result;
}
