#include "live/live_demand.h"

#include "live/live_expansion.h"
#include "live/live_sources.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <unordered_set>

namespace {

void ReplaceAll(std::string& s, std::string_view from, std::string_view to) {
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
}

// A title as MediaWiki compares it for our purpose: underscores are blanks.
std::string TitleKey(std::string_view title) {
    std::string t(title);
    for (char& c : t)
        if (c == '_')
            c = ' ';
    return CollapseBlanks(t);
}

bool ParseJson(std::string_view text, nlohmann::json& out, std::string& error) {
    out = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (out.is_discarded() || !out.is_object()) {
        error = "the answer is not JSON";
        return false;
    }
    return true;
}

} // namespace

std::string WikiProject(std::string_view lang) {
    if (lang.size() < 2 || lang.size() > 12)
        return {};
    std::string code;
    for (char c : lang) {
        const bool ok =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
        if (!ok)
            return {};
        code += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return code + ".wikipedia";
}

std::vector<std::vector<std::string>> WikiTitleBatches(const std::vector<std::string>& keywords,
                                                       size_t perRequest) {
    std::vector<std::vector<std::string>> out;
    std::unordered_set<std::string> seen;
    perRequest = std::max<size_t>(perRequest, 1);
    for (const std::string& k : keywords) {
        const std::string title = CollapseBlanks(k);
        // "|" separates titles in a request and can stand in none.
        if (title.empty() || title.find('|') != std::string::npos || !seen.insert(title).second)
            continue;
        if (out.empty() || out.back().size() == perRequest)
            out.emplace_back();
        out.back().push_back(title);
    }
    return out;
}

std::string WikiTitlesUrl(std::string_view urlTemplate, std::string_view lang,
                          const std::vector<std::string>& titles) {
    std::string joined;
    for (const std::string& t : titles)
        joined += (joined.empty() ? "" : "%7C") + PercentEncodeQuery(t);
    std::string url(urlTemplate);
    ReplaceAll(url, "{lang}", PercentEncodeQuery(lang));
    ReplaceAll(url, "{titles}", joined);
    return url;
}

bool ReadWikiTitles(std::string_view json, const std::vector<std::string>& asked,
                    std::map<std::string, std::optional<std::string>>& titles, std::string& error) {
    nlohmann::json doc;
    if (!ParseJson(json, doc, error))
        return false;
    const auto query = doc.find("query");
    if (query == doc.end() || !query->is_object()) {
        error =
            doc.contains("error") ? "the service refused the request" : "no query in the answer";
        return false;
    }
    // from -> to, for the normalisations, then the redirects (a chain is followed).
    std::map<std::string, std::string> next;
    for (const char* list : {"normalized", "converted", "redirects"}) {
        const auto it = query->find(list);
        if (it == query->end() || !it->is_array())
            continue;
        for (const auto& step : *it)
            if (step.is_object() && step.value("from", nlohmann::json()).is_string() &&
                step.value("to", nlohmann::json()).is_string())
                next[TitleKey(step["from"].get<std::string>())] = step["to"].get<std::string>();
    }
    // Articles that exist, by title.
    std::map<std::string, std::string> existing;
    const auto pages = query->find("pages");
    if (pages != query->end() && (pages->is_object() || pages->is_array())) {
        for (const auto& page : *pages) {
            if (!page.is_object() || page.contains("missing") || page.contains("invalid") ||
                !page.value("title", nlohmann::json()).is_string())
                continue;
            const auto ns = page.find("ns");
            if (ns != page.end() && !(ns->is_number_integer() && ns->get<int>() == 0))
                continue; // only articles have views worth a keyword
            const std::string title = page["title"].get<std::string>();
            existing[TitleKey(title)] = title;
        }
    }
    for (const std::string& a : asked) {
        std::string key = TitleKey(a);
        for (int hops = 0; hops < 8; ++hops) {
            const auto it = next.find(key);
            if (it == next.end())
                break;
            key = TitleKey(it->second);
        }
        const auto hit = existing.find(key);
        titles[a] = hit == existing.end() ? std::nullopt : std::optional(hit->second);
    }
    return true;
}

std::vector<std::string> LastFullMonths(std::time_t now, int count) {
    std::tm tm{};
    gmtime_r(&now, &tm);
    int year = tm.tm_year + 1900;
    int month = tm.tm_mon + 1; // the current month: not full yet
    std::vector<std::string> out(static_cast<size_t>(std::max(count, 0)));
    for (int i = count - 1; i >= 0; --i) {
        if (--month == 0) {
            month = 12;
            --year;
        }
        char buf[32];
        std::snprintf(buf, sizeof buf, "%04d-%02d", year, month);
        out[static_cast<size_t>(i)] = buf;
    }
    return out;
}

std::string WikiPageviewsUrl(std::string_view urlTemplate, std::string_view project,
                             std::string_view article, const std::vector<std::string>& months) {
    std::string name(article);
    for (char& c : name)
        if (c == ' ')
            c = '_';
    std::string start, end;
    if (!months.empty()) {
        start = months.front().substr(0, 4) + months.front().substr(5, 2) + "01";
        const int y = std::stoi(months.back().substr(0, 4));
        const int m = std::stoi(months.back().substr(5, 2));
        static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
        const int last = days[m - 1] + (m == 2 && leap ? 1 : 0);
        end = months.back().substr(0, 4) + months.back().substr(5, 2) + std::to_string(last);
    }
    std::string url(urlTemplate);
    ReplaceAll(url, "{project}", PercentEncodeQuery(project));
    ReplaceAll(url, "{article}", PercentEncodeQuery(name));
    ReplaceAll(url, "{start}", start);
    ReplaceAll(url, "{end}", end);
    return url;
}

bool ReadWikiPageviews(std::string_view json, std::map<std::string, int64_t>& views,
                       std::string& error) {
    nlohmann::json doc;
    if (!ParseJson(json, doc, error))
        return false;
    const auto items = doc.find("items");
    if (items == doc.end() || !items->is_array()) {
        error = "no items in the answer";
        return false;
    }
    for (const auto& item : *items) {
        if (!item.is_object())
            continue;
        const auto ts = item.find("timestamp");
        const auto n = item.find("views");
        if (ts == item.end() || !ts->is_string() || n == item.end() || !n->is_number_integer() ||
            n->get<int64_t>() < 0)
            continue;
        const std::string t = ts->get<std::string>();
        if (t.size() < 6 || t.find_first_not_of("0123456789") != std::string::npos)
            continue;
        views[t.substr(0, 4) + "-" + t.substr(4, 2)] += n->get<int64_t>();
    }
    return true;
}

double LiveScore(const std::vector<int>& positions) {
    double score = 0;
    for (int p : positions)
        if (p > 0)
            score += 1.0 / p;
    return score;
}
