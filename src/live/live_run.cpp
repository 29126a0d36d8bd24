#include "live/live_run.h"

#include "common/received_text.h"
#include "live/live_expansion.h"
#include "live/live_readers.h"
#include "live/live_store.h"
#include "platform/web_client.h"

#include <algorithm>

std::string LivePauseCause(int status, bool captcha) {
    if (captcha)
        return "it asks for a captcha (unusual traffic)";
    if (status == 429)
        return "too many requests (HTTP 429)";
    return "access refused (HTTP " + std::to_string(status) + ")";
}

std::string LiveStatusLine(const std::string& source, const CLiveSourceStatus& st) {
    const std::string counts =
        std::to_string(st.answers) + " answered, " + std::to_string(st.failures) + " failed";
    if (st.paused)
        return source + " paused: " + st.cause + "; " + counts;
    return source + ": " + counts + (st.cause.empty() ? "" : "; last: " + st.cause);
}

std::string LiveUnreachableCause(const std::string& clientError) {
    // The client names these failures only in its text; both mean every later request of
    // the run would fail the same way, after the same wait.
    const auto has = [&](const char* text) { return clientError.find(text) != std::string::npos; };
    if (has("Could not resolve host") || has("Could not resolve proxy"))
        return "its host cannot be found";
    if (has("Failed to connect to") || has("Couldn't connect to server") ||
        has("Connection refused"))
        return "the connection is refused";
    return std::string();
}

namespace {
std::string DurationText(std::chrono::milliseconds ms) {
    const long s = static_cast<long>((ms.count() + 999) / 1000);
    if (s < 60)
        return std::to_string(s) + " s";
    return std::to_string(s / 60) + " min " + std::to_string(s % 60) + " s";
}
} // namespace

std::string LiveProgressText(const CLiveProgress& p) {
    std::string text = std::to_string(p.done) + " of " + std::to_string(p.planned) + " queries";
    if (p.done < p.planned)
        text += ", about " + DurationText(p.left) + " left";
    return text;
}

std::string LiveEndText(size_t done, size_t planned, bool stopped) {
    if (stopped)
        return "Stopped after " + std::to_string(done) + " of " + std::to_string(planned) +
               " queries.";
    return "Done: " + std::to_string(done) + (done == 1 ? " query." : " queries.");
}

std::string LivePlannedText(size_t planned, size_t leftOut, size_t budget) {
    if (leftOut == 0)
        return std::to_string(planned) + " queries planned";
    return std::to_string(planned) + " of " + std::to_string(planned + leftOut) +
           " planned within the budget of " + std::to_string(budget) + ".";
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
      m_asked(m_config.sources.size()), m_dropped(m_config.sources.size(), false),
      m_leftOut(m_config.sources.size()), m_status(m_config.sources.size()) {
    for (size_t s = 0; s < m_status.size(); ++s)
        m_status[s].source = s;
    // Query by query across the sources, so a tight budget still asks every source the
    // first queries.
    for (const std::string& q : m_config.queries) {
        const std::string key = LiveKeywordKey(q);
        for (size_t s = 0; s < m_queues.size(); ++s) {
            if (m_asked[s].count(key))
                continue;
            if (m_nPlanned >= m_config.budget) {
                m_leftOut[s].insert(key);
                continue;
            }
            m_asked[s].insert(key);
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

size_t CLiveRun::LeftOut() const {
    std::lock_guard lock(m_mutex);
    return LeftOutLocked();
}

size_t CLiveRun::LeftOutLocked() const {
    size_t n = 0;
    for (const auto& keys : m_leftOut)
        n += keys.size();
    return n;
}

void CLiveRun::Start(const Spawner& spawn) {
    {
        // Set before the first spawn, or a worker that ends early could bring the count to zero
        // while others have yet to start.
        std::lock_guard lock(m_mutex);
        m_nWorkers = m_queues.size();
    }
    if (m_queues.empty()) {
        std::lock_guard lock(m_sinkMutex);
        m_sink->OnFinished(false);
        return;
    }
    // The closures hold this pointer and so keep the run alive; the run must already be owned by a
    // shared_ptr when Start is called.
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
        p.leftOut = LeftOutLocked();
    }
    m_sink->OnProgress(p);
}

void CLiveRun::Answered(size_t source) {
    CLiveSourceStatus& st = m_status[source];
    ++st.answers;
    // A source that only answers has nothing to say.
    if (st.failures > 0 || !st.cause.empty())
        ReportStatus(source);
}

void CLiveRun::Failed(size_t source, std::string cause, bool pause) {
    CLiveSourceStatus& st = m_status[source];
    ++st.failures;
    st.cause = std::move(cause);
    st.paused = pause;
    ReportStatus(source);
}

void CLiveRun::Waits(size_t source, std::string cause) {
    m_status[source].cause = std::move(cause);
    ReportStatus(source);
}

void CLiveRun::ReportStatus(size_t source) {
    CLiveSourceStatus& st = m_status[source];
    st.line = LiveStatusLine(m_config.sources[source].name, st);
    std::lock_guard lock(m_sinkMutex);
    if (!m_bAbort)
        m_sink->OnSourceStatus(st);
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
    m_leftOut[source].clear(); // not the budget's doing any more
    m_cv.notify_all();
}

void CLiveRun::ItemDone(bool level1) {
    {
        std::lock_guard lock(m_mutex);
        ++m_nDone;
        // Lowered after Ask has queued the follow-up queries; the other way round, waiting workers
        // could see zero and leave before those arrive.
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
            if (m_dropped[s] || m_asked[s].count(key))
                continue;
            if (m_nPlanned >= m_config.budget) {
                m_leftOut[s].insert(key);
                continue;
            }
            m_asked[s].insert(key);
            m_leftOut[s].erase(key);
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
        Answered(source);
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
        const std::string quoted = "\"" + QuoteReceived(item.query) + "\": ";
        if (!res.Ok()) {
            if (res.error == kWebTimedOut || res.error == kWebStopped) {
                save("timed out");
                const auto ms = m_config.timeout.count();
                Failed(source,
                       "timed out, no answer within " + (ms % 1000 == 0
                                                             ? std::to_string(ms / 1000) + " s"
                                                             : std::to_string(ms) + " ms"),
                       true);
                return false;
            }
            save(res.error == kWebTooLarge ? "too large" : "failed");
            if (res.error == kWebTooLarge) {
                Failed(source,
                       quoted + "the answer is larger than " +
                           std::to_string(m_config.byteLimit / 1024) + " KB",
                       false);
                return true;
            }
            // A host that is not found or refuses: the rest of the run would only repeat it.
            const std::string unreachable = LiveUnreachableCause(res.strError);
            if (!unreachable.empty()) {
                Failed(source, unreachable + " (" + QuoteReceived(res.strError, 120) + ")", true);
                return false;
            }
            Failed(source, quoted + QuoteReceived(res.strError, 120), false);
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
                Waits(source, "waits " + std::to_string(wait) + " s as asked (HTTP " +
                                  std::to_string(res.nStatus) + ")");
                std::lock_guard lock(m_mutex);
                m_pacer.HoldUntil(source, m_clock.SteadyNow() + ms);
                continue;
            }
            save(captcha ? "captcha" : "http " + std::to_string(res.nStatus));
            Failed(source, LivePauseCause(res.nStatus, captcha), true);
            return false;
        }
        if (res.nStatus != 200) {
            save("http " + std::to_string(res.nStatus));
            Failed(source, quoted + "HTTP " + std::to_string(res.nStatus), false);
            return true;
        }
        if (reply.kind != ELiveReplyKind::Ok) {
            save("malformed");
            Failed(source, quoted + "malformed reply (" + reply.error + ")", false);
            return true;
        }
        suggestions = reply.suggestions;
        save("ok");
        if (item.level1 && m_config.secondLevel)
            PlanSecondLevel(suggestions);
        Deliver(source, item.query, std::move(suggestions), false);
        Answered(source);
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
