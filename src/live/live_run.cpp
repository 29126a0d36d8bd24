/*
 * Runs one lookup with a worker per source, which takes queries from that source's queue until no
 * more can come, the source is dropped or the run is aborted. The constructor plans the first
 * level, Start launches the workers, and Work loops over NextItem, Ask and ItemDone. Ask answers
 * from the store when it can, otherwise waits for its turn and goes to the web, and it may queue
 * second-level queries for other workers too. m_mutex guards queues, counts and pacer; m_sinkMutex
 * orders the calls to the sink. Where both are held, m_sinkMutex is taken first.
 */
#include "live/live_run.h"

#include "live/live_expansion.h"
#include "live/live_readers.h"
#include "live/live_store.h"
#include "platform/web_client.h"

#include <algorithm>

// The captcha flag wins over the status, since such a page can come with a 200. What is neither
// captcha nor 429 reads as refused; from Ask that is a 403.
std::string LivePauseLine(const std::string& source, int status, bool captcha) {
    if (captcha)
        return source + " paused: it asks for a captcha (unusual traffic)";
    if (status == 429)
        return source + " paused: too many requests (HTTP 429)";
    return source + " paused: access refused (HTTP " + std::to_string(status) + ")";
}

// The sizes come from m_config, not from the moved parameter, so m_config has to stay declared
// ahead of the pacer and the vectors.
CLiveRun::CLiveRun(CLiveRunConfig config, std::shared_ptr<ILiveRunSink> sink)
    : m_config(std::move(config)), m_sink(std::move(sink)),
      m_pacer(m_config.sources.size(), m_config.interval), m_queues(m_config.sources.size()),
      m_asked(m_config.sources.size()), m_dropped(m_config.sources.size(), false) {
    // Query by query across the sources, so a tight budget still asks every source the
    // first queries.
    for (const std::string& q : m_config.queries) {
        const std::string key = LiveKeywordKey(q);
        for (size_t s = 0; s < m_queues.size(); ++s) {
            // With three sources, two queries and a budget of 4, the first query goes to all three
            // sources and the second to the first source. A repeated key is skipped and costs no
            // budget.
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
    m_bAbort = true;
    // With the lock taken before notifying, a worker that has tested the flag but not yet begun to
    // wait cannot miss the wake-up.
    std::lock_guard lock(m_mutex);
    m_cv.notify_all();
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
        p.left = m_pacer.TimeLeft(remaining, m_config.steadyNow());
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
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (m_bAbort)
            return false;
        const auto now = m_config.steadyNow();
        const auto next = m_pacer.NextStart(source);
        if (now >= next) {
            m_pacer.Started(source, now);
            return true;
        }
        // A notify_all meant for other workers can end this wait early, so the clock is read again
        // on each pass. The turn is claimed under the same lock that checked it.
        m_cv.wait_for(lock, next - now);
    }
}

void CLiveRun::DropSource(size_t source) {
    std::lock_guard lock(m_mutex);
    m_dropped[source] = true;
    // The item in hand has left the queue and was counted by ItemDone, so just the waiting ones
    // come off the plan. With one source, 10 planned and 4 done, the 6 queued items go and planned
    // becomes 4, equal to done.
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
            if (m_nPlanned >= m_config.budget)
                return;
            if (m_dropped[s] || !m_asked[s].insert(key).second)
                continue;
            // Marked as second level, so its answer leads to no further queries.
            m_queues[s].push_back({sug, false});
            ++m_nPlanned;
        }
    }
    m_cv.notify_all();
}

bool CLiveRun::Ask(size_t source, const Item& item) {
    const CLiveSource& src = m_config.sources[source];
    const std::string url = LiveQueryUrl(src, item.query, m_config.lang, m_config.country);
    CLiveStore* store = m_config.store.get();
    std::vector<std::string> suggestions;
    std::time_t asked = 0;
    if (!m_config.refresh && store &&
        store->FreshAnswer(src.key, url, m_config.wallNow() - m_config.maxAge.count(), suggestions,
                           &asked)) {
        // A stored answer is recorded for this run too, with the time FreshAnswer gave. The pacer
        // is not involved, so cached queries need not keep the interval.
        store->SaveQuery(m_config.runId, src.key, item.query, url, asked, "ok", true, suggestions);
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
        req.timeout = m_config.timeout;
        req.pStop = &m_bAbort;
        req.headers = {"Accept: application/json, text/javascript, */*;q=0.1"};
        const std::time_t now = m_config.wallNow();
        const CWebResponse res = WebGet(req);
        if (m_bAbort)
            return false;
        {
            // Counted from the end as well, so the service never sees two requests closer
            // than the interval, however long the connection took.
            std::lock_guard lock(m_mutex);
            m_pacer.Started(source, m_config.steadyNow());
        }
        auto save = [&](const std::string& status) {
            if (store)
                store->SaveQuery(m_config.runId, src.key, item.query, url, now, status, false,
                                 suggestions);
        };
        const std::string quoted = src.name + ": \"" + item.query + "\": ";
        if (!res.Ok()) {
            if (res.error == kWebTimedOut) {
                save("timed out");
                const auto ms = m_config.timeout.count();
                Line(src.name + " timed out: no answer within " +
                     (ms % 1000 == 0 ? std::to_string(ms / 1000) + " s"
                                     : std::to_string(ms) + " ms"));
                // A timeout drops the source for the run, unlike the other transport errors below,
                // which cost one query.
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
        // Read ahead of the check for 200, so a captcha page sent with a 503, say, is handled as a
        // refusal and not as one failed query. The bodies of 429 and 403 are not looked at.
        const CLiveReplyResult reply =
            refused ? CLiveReplyResult{} : ReadLiveReply(src.reply, res.strBody, res.ContentType());
        const bool captcha = !refused && reply.kind == ELiveReplyKind::Captcha;
        if (refused || captcha) {
            const long wait = ParseRetryAfter(res.RetryAfter());
            const std::chrono::milliseconds ms(wait >= 0 ? wait * 1000L : -1L);
            // With shortRetry at 30000 ms, a wait of 10 s is sat out and the query asked again; 60
            // s, a negative value or a second refusal drops the source.
            if (!bRetried && wait >= 0 && ms <= m_config.shortRetry) {
                // A short pause asked for: wait it out once, then ask again.
                bRetried = true;
                Line(src.name + " waits " + std::to_string(wait) + " s as asked (HTTP " +
                     std::to_string(res.nStatus) + ")");
                // Line is called before this lock is taken: it needs the sink's lock, and
                // ReportProgress takes m_mutex while holding that one, so the reverse order here
                // could deadlock.
                std::lock_guard lock(m_mutex);
                m_pacer.HoldUntil(source, m_config.steadyNow() + ms);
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
        // Planning and saving come before Deliver, which is handed the suggestions by move.
        if (item.level1 && m_config.secondLevel)
            PlanSecondLevel(suggestions);
        Deliver(source, item.query, std::move(suggestions), false);
        return true;
    }
}

void CLiveRun::Work(size_t source) {
    Item item;
    while (NextItem(source, item)) {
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
        // Counted down under the lock, so a single worker sees zero and the end is reported once.
        // Aborted workers count down as well.
        last = --m_nWorkers == 0;
        m_cv.notify_all();
    }
    if (last) {
        std::lock_guard lock(m_sinkMutex);
        // An aborted run reports nothing, not even its end: the page has moved on.
        if (!m_bAbort)
            m_sink->OnFinished(false);
    }
}
