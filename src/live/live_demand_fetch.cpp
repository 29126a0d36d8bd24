#include "live/live_demand_fetch.h"

#include "common/received_text.h"
#include "live/live_expansion.h"
#include "platform/web_client.h"

#include <map>
#include <set>

void CLiveDemandFetch::Stop() {
    m_bStop = true;
    m_transferStop = true;
    m_clock.Wake();
}

void CLiveDemandFetch::Problem(const std::string& cause) {
    if (m_strProblem.empty())
        m_strProblem = "Wikipedia views are missing for some keywords: " + cause + ".";
}

bool CLiveDemandFetch::Get(const std::string& url, CGot& got) {
    bool retried = false;
    for (;;) {
        if (m_bStop || m_bRefused)
            return false;
        if (m_nRequests >= m_config.budget) {
            Problem("the budget of " + std::to_string(m_config.budget) + " requests is spent");
            m_bRefused = true;
            return false;
        }
        if (m_next) {
            m_clock.WaitUntil(*m_next, [this] { return m_bStop.load(); });
            if (m_bStop)
                return false;
        }
        CWebRequest req;
        req.strUrl = url;
        req.strUserAgent = m_config.userAgent;
        req.nByteLimit = m_config.byteLimit;
        req.headers = {"Accept: application/json"};
        m_transferStop = m_bStop.load();
        req.pStop = &m_transferStop;
        const bool watched = m_clock.Watch(m_clock.SteadyNow() + m_config.timeout, &m_transferStop);
        req.timeout = watched ? m_config.timeout + std::chrono::minutes(10) : m_config.timeout;
        CWebResponse res = WebGet(req);
        m_clock.Unwatch(&m_transferStop);
        ++m_nRequests;
        // Counted from the end, as the services' requests are.
        m_next = m_clock.SteadyNow() + m_config.interval;
        if (m_bStop)
            return false;
        if (!res.Ok()) {
            got.status = 0;
            got.error = res.error == kWebTimedOut || res.error == kWebStopped
                            ? "Wikipedia did not answer in time"
                        : res.error == kWebTooLarge ? "an answer was too large"
                                                    : "Wikipedia cannot be reached (" +
                                                          QuoteReceived(res.strError, 120) + ")";
            return true;
        }
        if (res.nStatus == 429) {
            const long wait = ParseRetryAfter(res.RetryAfter());
            const std::chrono::milliseconds ms(wait >= 0 ? wait * 1000L : -1L);
            if (!retried && wait >= 0 && ms <= m_config.shortRetry) {
                retried = true;
                m_next = m_clock.SteadyNow() + std::max(ms, m_config.interval);
                continue;
            }
            Problem("Wikipedia asked to wait (too many requests, HTTP 429)");
            m_bRefused = true;
            return false;
        }
        got.status = res.nStatus;
        got.body = std::move(res.strBody);
        got.error = "Wikipedia answered HTTP " + std::to_string(res.nStatus);
        return true;
    }
}

CLiveDemand CLiveDemandFetch::Fetch(const std::vector<std::string>& keywords,
                                    const std::function<void(size_t, size_t)>& progress) {
    CLiveDemand out;
    const std::time_t now = m_clock.WallNow();
    const std::time_t freshFrom = now - static_cast<std::time_t>(m_config.maxAge.count());
    out.months = LastFullMonths(now);
    out.figures.assign(
        keywords.size(),
        CLiveDemandFigure{{}, std::vector<std::optional<int64_t>>(out.months.size())});
    const std::string project = WikiProject(m_config.lang);
    if (project.empty() || keywords.empty())
        return out;

    // The titles: kept ones while fresh, the rest asked in batches.
    std::map<std::string, std::optional<std::string>> titles;
    std::vector<std::string> toAsk;
    for (const std::string& k : keywords) {
        const std::string t = CollapseBlanks(k);
        if (t.empty() || titles.count(t))
            continue;
        if (m_store) {
            const CFound<CWikiTitle> kept = m_store->WikiTitle(project, t);
            if (kept && kept->checked >= freshFrom) {
                titles[t] = kept->title;
                continue;
            }
        }
        titles[t] = std::nullopt;
        toAsk.push_back(t);
    }
    const std::vector<std::vector<std::string>> batches = WikiTitleBatches(toAsk);
    size_t planned = batches.size(), done = 0;
    const auto step = [&] {
        ++done;
        if (progress)
            progress(done, planned);
    };
    for (const std::vector<std::string>& batch : batches) {
        CGot got;
        const bool answered = Get(WikiTitlesUrl(m_config.titlesUrl, m_config.lang, batch), got);
        step();
        if (!answered)
            continue;
        if (got.status != 200) {
            Problem(got.error);
            continue;
        }
        std::map<std::string, std::optional<std::string>> read;
        std::string error;
        if (!ReadWikiTitles(got.body, batch, read, error)) {
            Problem("a titles answer could not be read (" + error + ")");
            continue;
        }
        std::vector<std::pair<std::string, std::optional<std::string>>> keep;
        for (const std::string& t : batch) {
            titles[t] = read[t];
            keep.emplace_back(t, read[t]);
        }
        if (m_store)
            m_store->SaveWikiTitles(project, keep, now);
    }

    // The views of each article the keywords lead to.
    std::set<std::string> articles;
    for (const auto& [asked, title] : titles)
        if (title)
            articles.insert(*title);
    std::map<std::string, std::map<std::string, int64_t>> views;
    std::vector<std::string> fetch;
    for (const std::string& a : articles) {
        if (m_store) {
            const CFound<CWikiViews> kept = m_store->WikiViews(project, a);
            if (kept && kept->fetched >= freshFrom) {
                views[a] = kept->months;
                continue;
            }
        }
        fetch.push_back(a);
    }
    planned += fetch.size();
    for (const std::string& a : fetch) {
        CGot got;
        const bool answered =
            Get(WikiPageviewsUrl(m_config.pageviewsUrl, project, a, out.months), got);
        step();
        if (!answered)
            continue;
        std::map<std::string, int64_t> months;
        // The API answers 404 for an article without any data in the months asked.
        if (got.status != 200 && got.status != 404) {
            Problem(got.error);
            continue;
        }
        std::string error;
        if (got.status == 200 && !ReadWikiPageviews(got.body, months, error)) {
            Problem("a views answer could not be read (" + error + ")");
            continue;
        }
        if (m_store)
            m_store->SaveWikiViews(project, a, months, now);
        views[a] = std::move(months);
    }

    for (size_t i = 0; i < keywords.size(); ++i) {
        const auto t = titles.find(CollapseBlanks(keywords[i]));
        if (t == titles.end() || !t->second)
            continue;
        CLiveDemandFigure& f = out.figures[i];
        const auto v = views.find(*t->second);
        if (v == views.end())
            continue; // the article is known, its views are not
        f.title = *t->second;
        for (size_t m = 0; m < out.months.size(); ++m) {
            const auto it = v->second.find(out.months[m]);
            if (it != v->second.end())
                f.months[m] = it->second;
        }
    }
    out.requests = m_nRequests;
    out.problem = m_strProblem;
    out.stopped = m_bStop;
    return out;
}
