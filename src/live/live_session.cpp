#include "live/live_session.h"

#include "live/live_demand.h"
#include "live/live_groups.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

// The run's reports, passed on to the session while it exists.
class CLiveSession::CRunSink : public ILiveRunSink {
public:
    // Before the run starts (its workers see it after).
    void Bind(std::weak_ptr<CLiveSession> session) { m_session = std::move(session); }
    void OnBegun(const CLiveBegun& b) override {
        if (auto s = m_session.lock())
            s->Begun(b);
    }
    void OnAnswer(const CLiveAnswer& a) override {
        if (auto s = m_session.lock())
            s->Answer(a);
    }
    void OnLine(const std::string& line) override {
        if (auto s = m_session.lock(); s && !s->m_bAbort)
            s->m_sink->OnLine(line);
    }
    void OnProgress(const CLiveProgress& p) override {
        if (auto s = m_session.lock())
            s->Progress(p);
    }
    void OnSourceStatus(const CLiveSourceStatus& st) override {
        if (auto s = m_session.lock(); s && !s->m_bAbort)
            s->m_sink->OnSourceStatus(st);
    }
    void OnFinished(bool) override {
        if (auto s = m_session.lock())
            s->Finished();
    }

private:
    std::weak_ptr<CLiveSession> m_session;
};

namespace {

std::string TimeText(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M", &tm);
    return buf;
}

// The value of one "name=value" part of a settings key.
std::string SettingOf(const std::string& settings, const std::string& name) {
    size_t pos = 0;
    while (pos <= settings.size()) {
        size_t end = settings.find(';', pos);
        if (end == std::string::npos)
            end = settings.size();
        const std::string part = settings.substr(pos, end - pos);
        if (part.rfind(name + "=", 0) == 0)
            return part.substr(name.size() + 1);
        pos = end + 1;
    }
    return {};
}

std::string JoinedSeeds(const std::vector<std::string>& seeds) {
    std::string all;
    for (const std::string& s : seeds)
        all += (all.empty() ? "" : " ") + s;
    return all;
}

// Demand figures put into a result, row by row.
void ApplyDemand(CLiveResult& r, const CLiveDemand& d) {
    r.months = d.months;
    for (size_t i = 0; i < r.rows.size() && i < d.figures.size(); ++i) {
        r.insight[i].wikiTitle = d.figures[i].title;
        r.insight[i].wikiViews = d.figures[i].title.empty() ? std::nullopt : d.figures[i].Last();
        r.monthly[i] = d.figures[i].title.empty() ? std::vector<std::optional<int64_t>>()
                                                  : d.figures[i].months;
    }
}

// The comparison's marks put into a result.
void ApplyChange(CLiveResult& r, CLiveChange change, std::time_t previousStarted) {
    r.hasPrevious = true;
    r.previousStarted = previousStarted;
    r.newCount = 0;
    for (size_t i = 0; i < r.rows.size(); ++i) {
        r.rows[i].isNew = change.addedKeys.count(LiveKeywordKey(r.rows[i].keyword)) > 0;
        r.insight[i].change = r.rows[i].isNew ? "new" : "";
        r.newCount += r.rows[i].isNew;
    }
    r.gone = change.gone;
    r.change = std::move(change);
}

std::vector<std::string> RowKeywords(const CLiveResult& r) {
    std::vector<std::string> k;
    k.reserve(r.rows.size());
    for (const CLiveRow& row : r.rows)
        k.push_back(row.keyword);
    return k;
}

} // namespace

std::string CLiveResult::Summary() const {
    std::string text = std::to_string(rows.size()) + " keywords";
    if (hasPrevious) {
        text += ", " + std::to_string(newCount) + " new, " + std::to_string(gone.size()) +
                " gone since " + TimeText(previousStarted);
        if (change.partial)
            text += " (" + LiveChangeNote(change) + ")";
    }
    return text;
}

std::vector<std::string> LivePlanQueries(const std::vector<std::string>& seeds,
                                         ELiveExpansion mode) {
    std::vector<std::string> out;
    std::unordered_set<std::string> seen;
    for (const std::string& seed : seeds)
        for (std::string& q : ExpandSeed(seed, mode))
            if (seen.insert(LiveKeywordKey(q)).second)
                out.push_back(std::move(q));
    return out;
}

std::vector<std::string> LiveSeedsOfText(std::string_view text) {
    std::vector<std::string> seeds;
    std::unordered_set<std::string> seen;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::string seed = CollapseBlanks(text.substr(pos, end - pos));
        if (!seed.empty() && seen.insert(LiveKeywordKey(seed)).second)
            seeds.push_back(std::move(seed));
        pos = end + 1;
    }
    return seeds;
}

std::string LiveSeedText(const std::vector<std::string>& seeds) {
    std::string text;
    for (const std::string& s : seeds)
        text += (text.empty() ? "" : "\n") + s;
    return text;
}

std::string LiveSeedKey(const std::vector<std::string>& seeds) {
    std::string key;
    for (const std::string& s : seeds)
        key += (key.empty() ? "" : "\n") + LiveKeywordKey(s);
    return key;
}

std::string LiveSettingsKey(const std::vector<CLiveSource>& sources, const CLiveSettings& s) {
    std::string chosen;
    for (const CLiveSource& src : sources)
        if (std::find(s.sources.begin(), s.sources.end(), src.key) != s.sources.end())
            chosen += (chosen.empty() ? "" : ",") + src.key;
    return "sources=" + chosen + ";expansion=" + LiveExpansionSetting(s.expansion) +
           ";second=" + (s.secondLevel ? "1" : "0") + ";lang=" + s.lang + ";country=" + s.country;
}

std::string LiveDemandNoticeLine() {
    return "Demand figures: the run's keywords are also sent to Wikipedia (Wikimedia "
           "Foundation) for their articles' monthly page views. Demand=0 in the [Live] "
           "settings turns this off.";
}

CLiveResult LiveResultOf(const std::vector<CLiveStoredQuery>& queries,
                         const std::vector<CLiveSource>& sources,
                         const std::vector<std::string>& seeds, ELiveExpansion mode,
                         const std::string& lang) {
    CLiveResult r;
    for (const CLiveSource& s : sources)
        r.sourceNames.push_back(s.name);
    std::unordered_map<std::string, unsigned> bitOf;
    for (size_t i = 0; i < sources.size(); ++i)
        bitOf.emplace(sources[i].key, static_cast<unsigned>(i));
    // The answers in the plan's order, each query's by the sources' order, so a list does not
    // depend on which worker answered first (second-level queries follow, as they came).
    std::unordered_map<std::string, size_t> rank;
    for (const std::string& q : LivePlanQueries(seeds, mode))
        rank.emplace(LiveKeywordKey(q), rank.size());
    std::vector<std::pair<std::pair<size_t, size_t>, const CLiveStoredQuery*>> ordered;
    for (const CLiveStoredQuery& q : queries) {
        if (q.status != "ok")
            continue;
        const size_t r = rank.emplace(LiveKeywordKey(q.query), rank.size()).first->second;
        const auto bit = bitOf.find(q.source);
        ordered.push_back({{r, bit == bitOf.end() ? sources.size() : bit->second}, &q});
    }
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    CLiveMerge merge;
    // The best place of each row in each source, for its score.
    std::vector<std::vector<std::pair<unsigned, int>>> best;
    for (const auto& [order, query] : ordered) {
        const CLiveStoredQuery& q = *query;
        const auto bit = bitOf.find(q.source);
        const unsigned source = bit == bitOf.end() ? 32u : bit->second;
        for (size_t i = 0; i < q.suggestions.size(); ++i) {
            bool added = false;
            const int position = static_cast<int>(i + 1);
            const size_t row = merge.Add(q.suggestions[i], source, position, q.query, added);
            if (row == SIZE_MAX)
                continue;
            if (added)
                best.emplace_back();
            auto& places = best[row];
            const auto it = std::find_if(places.begin(), places.end(),
                                         [&](const auto& p) { return p.first == source; });
            if (it == places.end())
                places.emplace_back(source, position);
            else
                it->second = std::min(it->second, position);
        }
    }
    r.rows = merge.Rows();
    r.insight.resize(r.rows.size());
    r.monthly.resize(r.rows.size());
    for (size_t i = 0; i < r.rows.size(); ++i) {
        std::vector<int> positions;
        for (const auto& p : best[i])
            positions.push_back(p.second);
        r.insight[i].score = LiveScore(positions);
    }
    const CLiveGroups groups =
        GroupKeywords(RowKeywords(r), JoinedSeeds(seeds), lang, LiveExpansionWords(mode));
    for (size_t g = 0; g < groups.names.size(); ++g)
        r.groups.emplace_back(groups.names[g], groups.counts[g]);
    for (size_t i = 0; i < r.rows.size() && i < groups.groupOf.size(); ++i)
        r.insight[i].group = groups.names[groups.groupOf[i]];
    return r;
}

std::vector<const CLiveRow*> CLiveExport::Pointers() const {
    std::vector<const CLiveRow*> p;
    p.reserve(rows.size());
    for (const CLiveRow& r : rows)
        p.push_back(&r);
    return p;
}

CLiveExport LiveExportOf(const CLiveResult& result, bool withGone) {
    CLiveExport e{result.rows, result.insight};
    e.insight.resize(e.rows.size());
    if (withGone)
        for (const std::string& g : result.gone) {
            e.rows.push_back(CLiveRow{g, 0, 0, std::string(), false});
            CLiveInsight in;
            in.change = "gone";
            e.insight.push_back(std::move(in));
        }
    return e;
}

std::vector<CLiveMapGroupIn> LiveMapGroupsOf(const CLiveResult& result) {
    std::vector<CLiveMapGroupIn> groups;
    std::unordered_map<std::string, size_t> at;
    for (const auto& [name, count] : result.groups) {
        at.emplace(name, groups.size());
        groups.push_back(CLiveMapGroupIn{name, {}});
    }
    // One measure for every leaf: views where the run has any, so no keyword's score (a few
    // units) is weighed against another's views (thousands); the score still orders the
    // leaves without views, as the heaviest of a group are the ones shown.
    const size_t rows = std::min(result.rows.size(), result.insight.size());
    bool byViews = false;
    for (size_t i = 0; i < rows && !byViews; ++i)
        byViews = result.insight[i].wikiViews.value_or(0) > 0;
    std::vector<size_t> order(rows);
    for (size_t i = 0; i < rows; ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return result.insight[a].score > result.insight[b].score;
    });
    for (const size_t i : order) {
        const CLiveInsight& in = result.insight[i];
        const auto g = at.find(in.group);
        if (g == at.end())
            continue;
        const double weight =
            byViews ? static_cast<double>(std::max<int64_t>(in.wikiViews.value_or(0), 0))
                    : in.score;
        groups[g->second].leaves.push_back(CLiveMapLeafIn{result.rows[i].keyword, weight});
    }
    return groups;
}

CFound<CLiveChange> CompareStoredRuns(CLiveStore& store, int64_t a, int64_t b) {
    if (a > b)
        std::swap(a, b);
    CFound<std::vector<CLiveStoredQuery>> older = store.RunQueries(a);
    if (!older)
        return older.Failed() ? CFound<CLiveChange>::Failure(older.Error()) : CFound<CLiveChange>();
    CFound<std::vector<CLiveStoredQuery>> newer = store.RunQueries(b);
    if (!newer)
        return newer.Failed() ? CFound<CLiveChange>::Failure(newer.Error()) : CFound<CLiveChange>();
    return CompareLiveRuns(*older, *newer);
}

CLiveResult LiveStoppedResult(std::vector<CLiveRow> rows,
                              const std::vector<CLiveStoredQuery>& answered,
                              const CLiveStoredRun& previous) {
    CLiveResult r;
    r.rows = std::move(rows);
    r.insight.resize(r.rows.size());
    r.monthly.resize(r.rows.size());
    r.allAnswered = false;
    ApplyChange(r, CompareLiveRuns(previous.queries, answered), previous.started);
    return r;
}

CFound<CLiveResult> LoadLiveRun(CLiveStore& store, int64_t runId,
                                const std::vector<CLiveSource>& sources) {
    CFound<CLiveRunInfo> info = store.Run(runId);
    if (!info)
        return info.Failed() ? CFound<CLiveResult>::Failure(info.Error()) : CFound<CLiveResult>();
    CFound<std::vector<CLiveStoredQuery>> queries = store.RunQueries(runId);
    if (!queries)
        return queries.Failed() ? CFound<CLiveResult>::Failure(queries.Error())
                                : CFound<CLiveResult>();
    const std::vector<std::string> seeds = LiveSeedsOfText(info->seed);
    const ELiveExpansion mode = ParseLiveExpansion(SettingOf(info->settings, "expansion"));
    const std::string lang = SettingOf(info->settings, "lang");
    CLiveResult r = LiveResultOf(*queries, sources, seeds, mode, lang);
    r.runId = runId;
    r.seed = info->seed;
    r.started = info->started;
    r.allAnswered = info->answered == info->queries && info->finished != 0 && !info->aborted;
    // The figures kept, however old: a past run is shown as it can be without asking.
    CLiveClock clock;
    CLiveDemandConfig demand;
    demand.lang = lang;
    demand.budget = 0;
    demand.maxAge = std::chrono::seconds(INT32_MAX);
    ApplyDemand(r, CLiveDemandFetch(demand, &store, clock).Fetch(RowKeywords(r)));
    // The run before it of the same seeds and settings.
    CFound<CLiveStoredRun> previous = store.PreviousRun(info->seedKey, info->settings, runId);
    if (previous)
        ApplyChange(r, CompareLiveRuns(previous->queries, *queries), previous->started);
    return r;
}

CLiveSession::CLiveSession(CLiveSessionSetup setup, std::shared_ptr<ILiveSessionSink> sink)
    : m_setup(std::move(setup)), m_sink(std::move(sink)) {
    if (!m_setup.clock)
        m_setup.clock = std::make_shared<CLiveClock>();
    const CLiveSettings& s = m_setup.settings;
    CLiveRunConfig cfg;
    for (size_t i = 0; i < m_setup.sources.size(); ++i)
        if (std::find(s.sources.begin(), s.sources.end(), m_setup.sources[i].key) !=
            s.sources.end()) {
            cfg.sources.push_back(m_setup.sources[i]);
            m_chosen.push_back(i);
        }
    cfg.queries = LivePlanQueries(m_setup.seeds, s.expansion);
    cfg.secondLevel = s.secondLevel;
    cfg.budget = s.budget;
    cfg.interval = s.interval;
    cfg.timeout = s.timeout;
    cfg.refresh = s.refresh;
    cfg.lang = s.lang;
    cfg.country = s.country;
    cfg.userAgent = m_setup.userAgent;
    cfg.history = m_setup.history;
    m_strSeed = LiveSeedText(m_setup.seeds);
    m_strSeedKey = LiveSeedKey(m_setup.seeds);
    m_strSettings = LiveSettingsKey(m_setup.sources, s);
    cfg.seed = m_strSeed;
    cfg.seedKey = m_strSeedKey;
    cfg.settings = m_strSettings;
    cfg.clock = m_setup.clock;
    m_pRunSink = std::make_shared<CRunSink>();
    m_pRun = std::make_shared<CLiveRun>(std::move(cfg), m_pRunSink);
}

size_t CLiveSession::Planned() const {
    return m_pRun->Planned();
}

void CLiveSession::Start(const CLiveRun::Spawner& spawn) {
    // Only now is the session owned by a shared pointer the sink can follow.
    m_pRunSink->Bind(weak_from_this());
    m_started = m_setup.clock->WallNow();
    std::weak_ptr<CLiveSession> self = weak_from_this();
    m_pRun->Start([&spawn, self](std::function<void()> work, std::function<void()> stop) {
        spawn(std::move(work), [stop = std::move(stop), self] {
            stop();
            if (auto s = self.lock())
                s->Abort();
        });
    });
}

void CLiveSession::Abort() {
    m_bAbort = true;
    m_pRun->Abort();
    std::lock_guard lock(m_fetchMutex);
    if (m_pFetch)
        m_pFetch->Stop();
}

void CLiveSession::Begun(const CLiveBegun& begun) {
    m_nRunId = begun.runId;
    m_previous = begun.previous;
    if (!m_bAbort)
        m_sink->OnBegun(begun);
}

void CLiveSession::Answer(const CLiveAnswer& a) {
    if (a.source >= m_chosen.size())
        return;
    const size_t source = m_chosen[a.source];
    m_answers.push_back(
        CLiveStoredQuery{m_setup.sources[source].key, a.query, "ok", a.fromCache, a.suggestions});
    if (m_bAbort)
        return;
    CLiveAnswer out = a;
    out.source = source;
    m_sink->OnAnswer(out);
}

void CLiveSession::Progress(const CLiveProgress& p) {
    m_last = p;
    if (!m_bAbort)
        m_sink->OnProgress(p);
}

void CLiveSession::Finished() {
    const CLiveSettings& s = m_setup.settings;
    CLiveResult r = LiveResultOf(m_answers, m_setup.sources, m_setup.seeds, s.expansion, s.lang);
    r.runId = m_nRunId;
    r.seed = m_strSeed;
    r.started = m_started;
    r.allAnswered = m_answers.size() == m_last.planned;
    std::shared_ptr<CLiveStore> store = m_setup.history ? m_setup.history->Store() : nullptr;
    // The previous run came with its queries at the begin: nothing more to read.
    if (m_previous)
        ApplyChange(r, CompareLiveRuns(m_previous->queries, m_answers), m_previous->started);
    if (s.demand && !r.rows.empty() && !m_bAbort) {
        CLiveDemandConfig cfg;
        cfg.titlesUrl = m_setup.titlesUrl;
        cfg.pageviewsUrl = m_setup.pageviewsUrl;
        cfg.lang = s.lang;
        cfg.budget = s.demandBudget;
        cfg.interval = s.interval;
        cfg.timeout = s.timeout;
        cfg.userAgent = m_setup.userAgent;
        CLiveDemandFetch fetch(cfg, store.get(), *m_setup.clock);
        {
            std::lock_guard lock(m_fetchMutex);
            if (m_bAbort)
                return;
            m_pFetch = &fetch;
        }
        const CLiveDemand demand = fetch.Fetch(RowKeywords(r), [this](size_t done, size_t all) {
            if (!m_bAbort)
                m_sink->OnDemandProgress(done, all);
        });
        {
            std::lock_guard lock(m_fetchMutex);
            m_pFetch = nullptr;
        }
        if (m_bAbort)
            return;
        ApplyDemand(r, demand);
        r.demandAsked = true;
        r.demandRequests = demand.requests;
        if (!demand.problem.empty())
            m_sink->OnLine(demand.problem);
    }
    if (!m_bAbort)
        m_sink->OnResult(r);
}
