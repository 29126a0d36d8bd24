#pragma once
// The suggestion services the Live tab asks, and how a query becomes a request address.
// Plain functions and values, any thread.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

enum class ELiveReply {
    OpenSearch, // ["q",["s1","s2",...],...] (Google, YouTube, Bing, DuckDuckGo, Wikipedia, custom)
    Amazon,     // {"suggestions":[{"value":"..."},...]}
};

struct CLiveSource {
    std::string name;        // shown: "Google"
    std::string key;         // settings and endpoints.ini: "google"
    std::string urlTemplate; // with {q}, {lang}, {country} (custom ones: {searchTerms})
    ELiveReply reply = ELiveReply::OpenSearch;
    bool custom = false;
};

// The six built-in services with their default templates, in the order of the tab.
const std::vector<CLiveSource>& BuiltInLiveSources();

// The built-in services with templates replaced by the [live] keys named like them, followed
// by the custom services (every other key of [live]: the key is the name, the value a
// template with {searchTerms}; the demand keys below are not services). Templates that are not
// absolute http(s) addresses, or that hold blanks or control bytes, are ignored; at most
// kMaxLiveSources in all.
inline constexpr size_t kMaxLiveSources = 32;
std::vector<CLiveSource>
LiveSources(const std::vector<std::pair<std::string, std::string>>& liveSection);

// The [live] keys of the demand figures' addresses (live_demand.h has their defaults).
inline constexpr char kLiveWikiTitlesKey[] = "wikipedia_titles";
inline constexpr char kLiveWikiPageviewsKey[] = "wikipedia_pageviews";
// The value of one of those keys when it is a usable template, else the default given.
std::string LiveDemandTemplate(const std::vector<std::pair<std::string, std::string>>& liveSection,
                               std::string_view key, std::string_view fallback);

// UTF-8 bytes percent-encoded, keeping only the RFC 3986 unreserved characters.
std::string PercentEncodeQuery(std::string_view text);

// The request address of one query: {q} / {searchTerms} encoded, {lang} and {country} too.
std::string LiveQueryUrl(const CLiveSource& source, std::string_view query, std::string_view lang,
                         std::string_view country);

// True for a template the tab can use (see LiveSources).
bool IsUsableLiveTemplate(std::string_view url);

// "google,bing" -> the indexes of the named sources (ignoring case and blanks), in the
// order of sources; unknown names are skipped.
std::vector<size_t> ChosenLiveSources(const std::vector<CLiveSource>& sources,
                                      std::string_view setting);
std::string LiveSourcesSetting(const std::vector<CLiveSource>& sources,
                               const std::vector<size_t>& chosen);

// The "Open in" search sites of the Live tab: a name and a template with {q} and {lang},
// each replaceable by the key of the same name (lower case) in endpoints.ini [live_open].
std::vector<CLiveSource>
LiveOpenSites(const std::vector<std::pair<std::string, std::string>>& openSection);
