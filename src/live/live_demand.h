#pragma once
// Demand figures of a run's keywords from Wikipedia, free and without a key: the article of
// the tab's language whose title matches a keyword (titles asked 50 at a time, normalisation
// and redirects followed, no match means no figure), then that article's monthly page views
// by people (not bots) for the last twelve full months. Plain functions, any thread: the
// addresses to ask and the readers of the answers; the run asks and keeps them.
#include <cstdint>
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr size_t kWikiTitlesPerRequest = 50;
inline constexpr int kWikiMonths = 12;
inline constexpr char kDefaultWikiTitlesUrl[] =
    "https://{lang}.wikipedia.org/w/api.php?action=query&format=json&redirects=1&titles={titles}";
inline constexpr char kDefaultWikiPageviewsUrl[] =
    "https://wikimedia.org/api/rest_v1/metrics/pageviews/per-article/{project}/all-access/user/"
    "{article}/monthly/{start}/{end}";

// "en" -> "en.wikipedia"; a language code that is not 2-12 letters, digits or hyphens gives
// an empty project (nothing is asked).
std::string WikiProject(std::string_view lang);

// The keywords as titles to ask, without repeats, in batches of at most perRequest.
std::vector<std::vector<std::string>> WikiTitleBatches(const std::vector<std::string>& keywords,
                                                       size_t perRequest = kWikiTitlesPerRequest);

// The address of one batch: {lang} and {titles} (each title encoded, joined by "|").
std::string WikiTitlesUrl(std::string_view urlTemplate, std::string_view lang,
                          const std::vector<std::string>& titles);

// What a batch's answer says of each title asked: the article it leads to (after the
// normalisation and redirects the answer lists) or nullopt when there is none (missing,
// invalid, or not in the answer). False with error set when the answer is not the query
// API's JSON.
bool ReadWikiTitles(std::string_view json, const std::vector<std::string>& asked,
                    std::map<std::string, std::optional<std::string>>& titles, std::string& error);

// The twelve full months before the one that holds now (UTC), oldest first, as "YYYY-MM".
std::vector<std::string> LastFullMonths(std::time_t now, int count = kWikiMonths);

// The address of an article's monthly views over months (oldest first, as LastFullMonths):
// {project}, {article} (spaces as underscores, encoded), {start} and {end} as YYYYMMDD.
std::string WikiPageviewsUrl(std::string_view urlTemplate, std::string_view project,
                             std::string_view article, const std::vector<std::string>& months);

// Views per month ("YYYY-MM" -> views) from the pageviews API's answer; months without data
// are simply absent. False with error set when the answer is not that API's JSON.
bool ReadWikiPageviews(std::string_view json, std::map<std::string, int64_t>& views,
                       std::string& error);

// The score of a keyword: the sum over the sources that suggested it of 1 / its position
// there, so agreement and a high place both count: 1 for the top place of one source, 1.75
// for the first, second and fourth places of three.
double LiveScore(const std::vector<int>& positions);
