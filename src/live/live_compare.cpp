#include "live/live_compare.h"

#include "live/live_expansion.h"

#include <unordered_map>

namespace {

// A query as both runs name it: the source's key and the query's merge key.
std::string QueryKey(const CLiveStoredQuery& q) {
    return q.source + '\n' + LiveKeywordKey(q.query);
}

struct CSide {
    std::unordered_set<std::string> answered; // query keys with a good answer
    std::unordered_set<std::string> asked;    // every query key
    std::unordered_set<std::string> keywords; // every keyword key of its good answers
};

CSide Read(const std::vector<CLiveStoredQuery>& run) {
    CSide side;
    for (const CLiveStoredQuery& q : run) {
        const std::string key = QueryKey(q);
        side.asked.insert(key);
        if (q.status != "ok")
            continue;
        side.answered.insert(key);
        for (const std::string& k : q.suggestions)
            side.keywords.insert(LiveKeywordKey(k));
    }
    return side;
}

// The keywords of one run's compared queries that the other run has nowhere.
void Missing(const std::vector<CLiveStoredQuery>& run, const CSide& other,
             std::vector<std::string>& forms, std::unordered_set<std::string>& keys) {
    std::unordered_set<std::string> seen;
    for (const CLiveStoredQuery& q : run) {
        if (q.status != "ok" || !other.answered.count(QueryKey(q)))
            continue;
        for (const std::string& k : q.suggestions) {
            std::string key = LiveKeywordKey(k);
            if (key.empty() || other.keywords.count(key) || !seen.insert(key).second)
                continue;
            forms.push_back(CollapseBlanks(k));
            keys.insert(std::move(key));
        }
    }
}

} // namespace

CLiveChange CompareLiveRuns(const std::vector<CLiveStoredQuery>& older,
                            const std::vector<CLiveStoredQuery>& newer) {
    const CSide a = Read(older), b = Read(newer);
    CLiveChange change;
    for (const std::string& k : a.answered)
        change.compared += b.answered.count(k);
    // Every query either run asked that is not answered in both.
    std::unordered_set<std::string> all = a.asked;
    all.insert(b.asked.begin(), b.asked.end());
    change.leftOut = all.size() - change.compared;
    change.partial = change.leftOut > 0;
    Missing(newer, a, change.added, change.addedKeys);
    std::unordered_set<std::string> goneKeys;
    Missing(older, b, change.gone, goneKeys);
    return change;
}

std::string LiveChangeNote(const CLiveChange& change) {
    if (!change.partial)
        return {};
    return "compared on " + std::to_string(change.compared) + " queries; " +
           std::to_string(change.leftOut) + (change.leftOut == 1 ? " query was" : " queries were") +
           " not answered in both runs";
}
