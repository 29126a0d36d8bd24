#include "live/live_sources.h"

#include <algorithm>
#include <cctype>

namespace {

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string TrimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return std::string(s);
}

void ReplaceEvery(std::string& s, std::string_view from, std::string_view to) {
    size_t pos = 0;
    while ((pos = s.find(from, pos)) != std::string::npos) {
        s.replace(pos, from.size(), to);
        // Stepping over the inserted text stops a replacement that contains from being searched
        // again without end. from must not be empty.
        pos += to.size();
    }
}

} // namespace

const std::vector<CLiveSource>& BuiltInLiveSources() {
    // Built once on first use. LiveSources works on a copy, so overrides do not reach this table.
    // Keys must be in lower case because they are compared with lowered input.
    static const std::vector<CLiveSource> sources = {
        {"Google", "google",
         "https://suggestqueries.google.com/complete/"
         "search?client=firefox&ie=utf-8&oe=utf-8&hl={lang}&gl={country}&q={q}",
         ELiveReply::OpenSearch, false},
        {"YouTube", "youtube",
         "https://suggestqueries.google.com/complete/"
         "search?client=firefox&ie=utf-8&oe=utf-8&hl={lang}&gl={country}&q={q}&ds=yt",
         ELiveReply::OpenSearch, false},
        {"Bing", "bing", "https://www.bing.com/osjson.aspx?query={q}&language={lang}",
         ELiveReply::OpenSearch, false},
        {"DuckDuckGo", "duckduckgo",
         "https://duckduckgo.com/ac/?type=list&kl={country}-{lang}&q={q}", ELiveReply::OpenSearch,
         false},
        {"Wikipedia", "wikipedia",
         "https://{lang}.wikipedia.org/w/"
         "api.php?action=opensearch&format=json&namespace=0&limit=10&search={q}",
         ELiveReply::OpenSearch, false},
        {"Amazon", "amazon",
         "https://completion.amazon.com/api/2017/"
         "suggestions?mid=ATVPDKIKX0DER&alias=aps&limit=11&prefix={q}",
         ELiveReply::Amazon, false},
    };
    return sources;
}

bool IsUsableLiveTemplate(std::string_view url) {
    const std::string lower = Lower(url.substr(0, 8));
    if (lower.rfind("https://", 0) != 0 && lower.rfind("http://", 0) != 0)
        return false;
    return std::none_of(url.begin(), url.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u <= 0x20 || u == 0x7F;
    });
}

std::vector<CLiveSource>
LiveSources(const std::vector<std::pair<std::string, std::string>>& liveSection) {
    std::vector<CLiveSource> sources = BuiltInLiveSources();
    std::vector<CLiveSource> custom;
    for (const auto& [rawKey, rawValue] : liveSection) {
        const std::string name = TrimBlanks(rawKey);
        const std::string value = TrimBlanks(rawValue);
        if (name.empty() || !IsUsableLiveTemplate(value))
            continue;
        const std::string key = Lower(name);
        if (key == kLiveWikiTitlesKey || key == kLiveWikiPageviewsKey)
            continue;
        auto builtIn = std::find_if(sources.begin(), sources.end(),
                                    [&](const CLiveSource& s) { return s.key == key; });
        if (builtIn != sources.end()) {
            builtIn->urlTemplate = value;
            continue;
        }
        // A name that would break the comma-separated Sources setting cannot be chosen.
        if (name.find(',') != std::string::npos)
            continue;
        auto same = std::find_if(custom.begin(), custom.end(),
                                 [&](const CLiveSource& s) { return s.key == key; });
        if (same != custom.end())
            same->urlTemplate = value;
        else
            custom.push_back({name, key, value, ELiveReply::OpenSearch, true});
    }
    for (CLiveSource& c : custom) {
        if (sources.size() >= kMaxLiveSources)
            break;
        sources.push_back(std::move(c));
    }
    return sources;
}

std::string LiveDemandTemplate(const std::vector<std::pair<std::string, std::string>>& liveSection,
                               std::string_view key, std::string_view fallback) {
    std::string value(fallback);
    for (const auto& [rawKey, rawValue] : liveSection) {
        const std::string v = TrimBlanks(rawValue);
        if (Lower(TrimBlanks(rawKey)) == key && IsUsableLiveTemplate(v))
            value = v;
    }
    return value;
}

std::string PercentEncodeQuery(std::string_view text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (std::isalnum(b) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += c;
        } else {
            out += '%';
            // High half first: a blank, 0x20, becomes "%20".
            out += hex[b >> 4];
            out += hex[b & 0xF];
        }
    }
    return out;
}

std::string LiveQueryUrl(const CLiveSource& source, std::string_view query, std::string_view lang,
                         std::string_view country) {
    std::string url = source.urlTemplate;
    // Each placeholder is replaced once over the template, so a query holding "{lang}"
    // stays data.
    ReplaceEvery(url, "{lang}", PercentEncodeQuery(lang));
    ReplaceEvery(url, "{country}", PercentEncodeQuery(country));
    const std::string q = PercentEncodeQuery(query);
    // Both spellings of the query placeholder become one marker byte, then the encoded query
    // replaces it. A template that passed IsUsableLiveTemplate holds no byte up to 0x20, and
    // encoding turns 0x01 into "%01", so the marker cannot clash. With the query "a b", "?q={q}"
    // ends as "?q=a%20b".
    ReplaceEvery(url, "{searchTerms}", "\x01");
    ReplaceEvery(url, "{q}", "\x01");
    ReplaceEvery(url, "\x01", q);
    return url;
}

std::vector<size_t> ChosenLiveSources(const std::vector<CLiveSource>& sources,
                                      std::string_view setting) {
    std::vector<bool> on(sources.size(), false);
    size_t pos = 0;
    // The last piece has no comma after it; pos then becomes size + 1 and the loop ends. An empty
    // setting gives one empty piece, which matches no source from LiveSources, as empty names are
    // skipped there.
    while (pos <= setting.size()) {
        size_t comma = setting.find(',', pos);
        if (comma == std::string_view::npos)
            comma = setting.size();
        const std::string key = Lower(TrimBlanks(setting.substr(pos, comma - pos)));
        for (size_t i = 0; i < sources.size(); ++i)
            if (sources[i].key == key)
                on[i] = true;
        pos = comma + 1;
    }
    std::vector<size_t> chosen;
    // Collected in the order of sources, without duplicates: with the built-in list, "bing,
    // google" marks 2 and then 0, and the result is 0, 2. Unknown keys have marked nothing.
    for (size_t i = 0; i < on.size(); ++i)
        if (on[i])
            chosen.push_back(i);
    return chosen;
}

std::string LiveSourcesSetting(const std::vector<CLiveSource>& sources,
                               const std::vector<size_t>& chosen) {
    std::string out;
    for (const size_t i : chosen) {
        // An index past the end is skipped, so a choice made on a longer list does not read out of
        // bounds.
        if (i >= sources.size())
            continue;
        if (!out.empty())
            out += ',';
        out += sources[i].key;
    }
    return out;
}

std::vector<CLiveSource>
LiveOpenSites(const std::vector<std::pair<std::string, std::string>>& openSection) {
    std::vector<CLiveSource> sites = {
        {"Google", "google", "https://www.google.com/search?q={q}", ELiveReply::OpenSearch, false},
        {"Bing", "bing", "https://www.bing.com/search?q={q}", ELiveReply::OpenSearch, false},
        {"DuckDuckGo", "duckduckgo", "https://duckduckgo.com/?q={q}", ELiveReply::OpenSearch,
         false},
        {"YouTube", "youtube", "https://www.youtube.com/results?search_query={q}",
         ELiveReply::OpenSearch, false},
        {"Wikipedia", "wikipedia", "https://{lang}.wikipedia.org/w/index.php?search={q}",
         ELiveReply::OpenSearch, false},
        {"Amazon", "amazon", "https://www.amazon.com/s?k={q}", ELiveReply::OpenSearch, false},
    };
    for (const auto& [key, value] : openSection) {
        const std::string k = Lower(TrimBlanks(key));
        const std::string v = TrimBlanks(value);
        // An entry can replace a site's template but not add or move a site, so the indexes added
        // to ID_LIVE_OPEN_FIRST stay the same whatever is configured.
        for (CLiveSource& s : sites)
            if (s.key == k && IsUsableLiveTemplate(v))
                s.urlTemplate = v;
    }
    return sites;
}
