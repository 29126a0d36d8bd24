#include "live/live_run.h"

#include "live/live_expansion.h"
#include "live/live_readers.h"
#include "live/live_store.h"
#include "platform/web_client.h"

#include <algorithm>

std::string LivePauseLine(const std::string& source, int status, bool captcha) {
    if (captcha)
        return source + " paused: it asks for a captcha (unusual traffic)";
    if (status == 429)
        return source + " paused: too many requests (HTTP 429)";
    return source + " paused: access refused (HTTP " + std::to_string(status) + ")";
}

std::shared_ptr<CLiveStore> CLiveHistory::Store() {
    std::call_once(m_once, [this] {
        auto store = std::make_shared<CLiveStore>();
        store->Open(m_strPath);
        m_pStore = std::move(store);
        m_bOpened = true;
    });
    return m_pStore->IsOpen() ? m_pStore : nullptr;
}

std::string CLiveHistory::TakeProblem() {
    if (!m_bOpened || m_pStore->IsOpen() || m_bSaid.exchange(true))
        return std::string();
    return m_pStore->LastError();
}

CLiveRun::CLiveRun(CLiveRunConfig config, std::shared_ptr<ILiveRunSink> sink)
    : m_config(std::move(config)), m_sink(std::move(sink)),
      m_clock(m_config.clock ? *m_config.clock
                             : *(m_config.clock = std::make_shared<CLiveClock>())),
      m_stops(std::make_unique<std::atomic<bool>[]>(m_config.sources.size())),
      m_pacer(m_config.sources.size(), m_config.interval), m_queues(m_config.sources.size()),
      m_asked(m_config.sources.size()), m_dropped(m_config.sources.size(), false) {
    // Query by query across the sources, so a tight budget still asks every source the
    // first queries.
    for (const std::string& q : m_config.queries) {
        const std::string key = LiveKeywordKey(q);
        for (size_t s = 0; s < m_queues.size(); ++s) {
            if (m_nPlanned >= m_config.budget)
                break;
            if (!m_asked[s].insert(key).second)
                continue;
            m_queues[s].push_back({q, true});
            ++m_nPlanned;
            ++m_nLevel1Open;
        }
    }
}

size_t CLiveRun::Planned() const {
    std::lock_guard lock(m_mutex);
    return m_nPlanned;
}

void CLiveRun::Start(const Spawner& spawn) {
    {
        std::lock_guard lock(m_mutex);
        m_nWorkers = m_queues.size();
    }
    if (m_queues.empty()) {
        std::lock_guard lock(m_sinkMutex);
        m_sink->OnFinished(false);
        return;
    }
    auto self = shared_from_this();
    for (size_t s = 0; s < m_queues.size(); ++s)
        spawn([self, s] { self->Work(s); }, [self] { self->Abort(); });
}

void CLiveRun::Abort() {
    std::time_t none = 0;
    m_abortedAt.compare_exchange_strong(none, m_clock.WallNow());
    m_bAbort = true;
    for (size_t s = 0; s < m_config.sources.size(); ++s)
        m_stops[s] = true;
    m_clock.Wake();
    std::lock_guard lock(m_mutex);
    m_cv.notify_all();
}

bool CLiveRun::Prepare() {
    std::unique_lock lock(m_mutex);
    if (m_prep == EPrep::NotYet) {
        m_prep = EPrep::Going;
        lock.unlock();
        Begin(); // the history may wait on a locked file: without the run's lock
        lock.lock();
        m_prep = EPrep::Done;
        m_cv.notify_all();
    }
    m_cv.wait(lock, [this] { return m_prep == EPrep::Done || m_bAbort; });
    return !m_bAbort;
}

void CLiveRun::Begin() {
    CLiveBegun begun;
    std::shared_ptr<CLiveStore> store =
        m_config.history && !m_bAbort ? m_config.history->Store() : nullptr;
    if (store && !m_bAbort) {
        CFound<CLiveStoredRun> previous =
            store->PreviousRun(m_config.seedKey, m_config.settings, 0);
        if (previous)
            begun.previous = std::move(*previous);
        else if (previous.Failed())
            Line(previous.Error());
        // A run stopped meanwhile (the window closing on a locked file) is not begun at all.
        if (!m_bAbort)
            begun.runId = store->BeginRun(m_config.seed, m_config.seedKey, m_config.settings,
                                          m_clock.WallNow());
        if (!store->IsOpen())
            store.reset();
    }
    {
        std::lock_guard lock(m_mutex);
        m_pStore = store;
        m_nRunId = begun.runId;
    }
    CheckHistory();
    std::lock_guard lock(m_sinkMutex);
    if (!m_bAbort)
        m_sink->OnBegun(begun);
}

void CLiveRun::Finish() {
    std::shared_ptr<CLiveStore> store;
    int64_t runId = 0;
    {
        std::lock_guard lock(m_mutex);
        store = m_pStore;
        runId = m_nRunId;
    }
    if (store && runId != 0) {
        const bool aborted = m_bAbort;
        store->FinishRun(runId, aborted ? m_abortedAt.load() : m_clock.WallNow(), aborted);
        CheckHistory();
    }
}

// The history can stop working at any time (another copy holding the file locked, a full
// disk): the store closes itself, the runs go on without it and say so once.
void CLiveRun::CheckHistory() {
    if (!m_config.history)
        return;
    const std::string problem = m_config.history->TakeProblem();
    if (!problem.empty())
        Line(problem);
}

void CLiveRun::Line(const std::string& line) {
    std::lock_guard lock(m_sinkMutex);
    if (!m_bAbort)
        m_sink->OnLine(line);
}

void CLiveRun::ReportProgress() {
    // Counted and reported under the sink's lock, so a later count never arrives first.
    std::lock_guard sinkLock(m_sinkMutex);
    if (m_bAbort)
        return;
    CLiveProgress p;
    {
        std::lock_guard lock(m_mutex);
        p.done = m_nDone;
        p.planned = m_nPlanned;
        std::vector<size_t> remaining;
        for (const auto& q : m_queues)
            remaining.push_back(q.size());
        p.left = m_pacer.TimeLeft(remaining, m_clock.SteadyNow());
    }
    m_sink->OnProgress(p);
}

void CLiveRun::Deliver(size_t source, const std::string& query,
                       std::vector<std::string> suggestions, bool fromCache) {
    std::lock_guard lock(m_sinkMutex);
    if (m_bAbort)
        return;
    CLiveAnswer a;
    a.source = source;
    a.query = query;
    a.suggestions = std::move(suggestions);
    a.fromCache = fromCache;
    m_sink->OnAnswer(a);
}

bool CLiveRun::NextItem(size_t source, Item& item) {
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (m_bAbort || m_dropped[source])
            return false;
        if (!m_queues[source].empty()) {
            item = std::move(m_queues[source].front());
            m_queues[source].pop_front();
            return true;
        }
        // Second-level queries may still come from first-level answers of any source.
        if (!m_config.secondLevel || m_nLevel1Open == 0 || m_nPlanned >= m_config.budget)
            return false;
        m_cv.wait(lock);
    }
}

bool CLiveRun::WaitForTurn(size_t source) {
    for (;;) {
        CLivePacer::TimePoint next;
        {
            std::lock_guard lock(m_mutex);
            if (m_bAbort)
                return false;
            const auto now = m_clock.SteadyNow();
            next = m_pacer.NextStart(source);
            if (now >= next) {
                m_pacer.Started(source, now);
                return true;
            }
        }
        // On the run's clock, which an abort wakes.
        m_clock.WaitUntil(next, [this] { return m_bAbort.load(); });
    }
}

void CLiveRun::DropSource(size_t source) {
    std::lock_guard lock(m_mutex);
    m_dropped[source] = true;
    for (const Item& it : m_queues[source]) {
        --m_nPlanned;
        if (it.level1)
            --m_nLevel1Open;
    }
    m_queues[source].clear();
    m_cv.notify_all();
}

void CLiveRun::ItemDone(bool level1) {
    {
        std::lock_guard lock(m_mutex);
        ++m_nDone;
        if (level1)
            --m_nLevel1Open;
        m_cv.notify_all();
    }
    ReportProgress();
}

void CLiveRun::PlanSecondLevel(const std::vector<std::string>& suggestions) {
    std::lock_guard lock(m_mutex);
    for (const std::string& sug : suggestions) {
        const std::string key = LiveKeywordKey(sug);
        for (size_t s = 0; s < m_queues.size(); ++s) {
            if (m_nPlanned >= m_config.budget)
                return;
            if (m_dropped[s] || !m_asked[s].insert(key).second)
                continue;
            m_queues[s].push_back({sug, false});
            ++m_nPlanned;
        }
    }
    m_cv.notify_all();
}

bool CLiveRun::Ask(size_t source, const Item& item) {
    const CLiveSource& src = m_config.sources[source];
    const std::string url = LiveQueryUrl(src, item.query, m_config.lang, m_config.country);
    CLiveStore* store = m_pStore.get();
    const int64_t runId = m_nRunId;
    std::vector<std::string> suggestions;
    const CFound<std::time_t> fresh =
        !m_config.refresh && store
            ? store->FreshAnswer(src.key, url, m_clock.WallNow() - m_config.maxAge.count(),
                                 suggestions)
            : CFound<std::time_t>();
    if (fresh.Failed())
        Line(fresh.Error());
    if (fresh) {
        store->SaveQuery(runId, src.key, item.query, url, *fresh, "ok", true, suggestions);
        CheckHistory();
        if (item.level1 && m_config.secondLevel)
            PlanSecondLevel(suggestions);
        Deliver(source, item.query, std::move(suggestions), true);
        return true;
    }
    bool bRetried = false;
    for (;;) {
        if (!WaitForTurn(source))
            return false;
        CWebRequest req;
        req.strUrl = url;
        req.strUserAgent = m_config.userAgent;
        req.nByteLimit = m_config.byteLimit;
        std::atomic<bool>& stop = m_stops[source];
        stop = m_bAbort.load(); // an abort after this sets it again
        req.pStop = &stop;
        // A clock that keeps the deadline itself stops the transfer; the transfer's own
        // time-out is then only a backstop.
        const bool watched = m_clock.Watch(m_clock.SteadyNow() + m_config.timeout, &stop);
        req.timeout = watched ? m_config.timeout + std::chrono::minutes(10) : m_config.timeout;
        req.headers = {"Accept: application/json, text/javascript, */*;q=0.1"};
        const std::time_t now = m_clock.WallNow();
        const CWebResponse res = WebGet(req);
        m_clock.Unwatch(&stop);
        if (m_bAbort)
            return false;
        {
            // Counted from the end as well, so the service never sees two requests closer
            // than the interval, however long the connection took.
            std::lock_guard lock(m_mutex);
            m_pacer.Started(source, m_clock.SteadyNow());
        }
        auto save = [&](const std::string& status) {
            if (store) {
                store->SaveQuery(runId, src.key, item.query, url, now, status, false, suggestions);
                CheckHistory();
            }
        };
        const std::string quoted = src.name + ": \"" + item.query + "\": ";
        if (!res.Ok()) {
            if (res.error == kWebTimedOut || res.error == kWebStopped) {
                save("timed out");
                const auto ms = m_config.timeout.count();
                Line(src.name + " timed out: no answer within " +
                     (ms % 1000 == 0 ? std::to_string(ms / 1000) + " s"
                                     : std::to_string(ms) + " ms"));
                return false;
            }
            save(res.error == kWebTooLarge ? "too large" : "failed");
            Line(quoted + (res.error == kWebTooLarge
                               ? "the answer is larger than " +
                                     std::to_string(m_config.byteLimit / 1024) + " KB"
                               : res.strError));
            return true;
        }
        const bool refused = res.nStatus == 429 || res.nStatus == 403;
        const CLiveReplyResult reply =
            refused ? CLiveReplyResult{} : ReadLiveReply(src.reply, res.strBody, res.ContentType());
        const bool captcha = !refused && reply.kind == ELiveReplyKind::Captcha;
        if (refused || captcha) {
            const long wait = ParseRetryAfter(res.RetryAfter());
            const std::chrono::milliseconds ms(wait >= 0 ? wait * 1000L : -1L);
            if (!bRetried && wait >= 0 && ms <= m_config.shortRetry) {
                // A short pause asked for: wait it out once, then ask again.
                bRetried = true;
                Line(src.name + " waits " + std::to_string(wait) + " s as asked (HTTP " +
                     std::to_string(res.nStatus) + ")");
                std::lock_guard lock(m_mutex);
                m_pacer.HoldUntil(source, m_clock.SteadyNow() + ms);
                continue;
            }
            save(captcha ? "captcha" : "http " + std::to_string(res.nStatus));
            Line(LivePauseLine(src.name, res.nStatus, captcha));
            return false;
        }
        if (res.nStatus != 200) {
            save("http " + std::to_string(res.nStatus));
            Line(quoted + "HTTP " + std::to_string(res.nStatus));
            return true;
        }
        if (reply.kind != ELiveReplyKind::Ok) {
            save("malformed");
            Line(quoted + "malformed reply (" + reply.error + ")");
            return true;
        }
        suggestions = reply.suggestions;
        save("ok");
        if (item.level1 && m_config.secondLevel)
            PlanSecondLevel(suggestions);
        Deliver(source, item.query, std::move(suggestions), false);
        return true;
    }
}

void CLiveRun::Work(size_t source) {
    Item item;
    while (Prepare() && NextItem(source, item)) {
        const bool goOn = Ask(source, item);
        if (m_bAbort)
            break;
        ItemDone(item.level1);
        if (!goOn) {
            DropSource(source);
            ReportProgress();
            break;
        }
    }
    bool last = false;
    {
        std::lock_guard lock(m_mutex);
        last = --m_nWorkers == 0;
        m_cv.notify_all();
    }
    if (last) {
        Finish();
        std::lock_guard lock(m_sinkMutex);
        // An aborted run reports nothing, not even its end: the page has moved on.
        if (!m_bAbort)
            m_sink->OnFinished(false);
    }
}
