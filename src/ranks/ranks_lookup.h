#pragma once
// The figures of the sites a user typed: each site normalised and looked up in every list held,
// first as typed, then with its leading "www." dropped (or, in CrUX, which holds hosts, with one
// added), then by its registrable domain. The cells of the tab, its CSV and the command line's,
// and a site's history for the chart. Plain C++.
#include "ranks/ranks_store.h"

#include <string>
#include <vector>

struct CSiteFigures {
    std::string site;  // as typed
    std::string host;  // normalised; empty when the text is not a host name
    std::string error; // why not, when host is empty
    // The name each list's figures are for: the host, its registrable domain, or empty when
    // the list does not hold either.
    std::string trancoDomain;
    std::string majesticDomain;
    std::string commonCrawlDomain;
    std::string cruxDomain;
    std::string typedHost; // the host as typed, "www." kept
    CDomainFigures figures;

    const std::string& DomainOf(EList list) const;
    std::string& DomainOf(EList list);
};

// error is set when a list held cannot be read: the figures missing then are unknown, not
// "not in list".
CRows<CSiteFigures> LookupSites(const CRanksStore& store, const std::vector<std::string>& sites);

// Cell texts of the result list.
inline constexpr const char* kNotInList = "not in list";
inline constexpr const char* kNoList = "no list";
// The name the figures are for, marked when it is the registrable domain.
std::string DomainText(const CSiteFigures& f);
// "▲ 12" (the rank rose by 12), "▼ 3", "=" (unchanged), "new" (not in the previous list);
// empty without a current rank or a previous list.
std::string ChangeText(const CDomainFigures& f);
// The change in given words: rose, fell (each followed by the places) and unchanged; "new"
// and empty as ChangeText.
struct CChangeWords {
    const char* up;
    const char* down;
    const char* same;
};
std::string ChangeText(const CDomainFigures& f, const CChangeWords& words);
// Signed change for sorting: positive when the rank rose; 0 when there is none.
int64_t ChangeValue(const CDomainFigures& f);

// The tab's columns, as the CSV export and "lexoria --ranks" write them.
enum class ERanksColumn {
    Site,
    Domain,
    TrancoRank,
    Change,
    MajesticRank,
    RefSubnets,
    RefIps,
    HarmonicPos,
    PageRankPos,
    Hosts,
    Crux,
    Count
};
inline constexpr int kRanksColumns = static_cast<int>(ERanksColumn::Count);
// The list a column's figure comes from; false for the site and domain columns.
bool ColumnList(ERanksColumn column, EList& list);
std::string ColumnTitle(ERanksColumn column);
// The cell as the tab shows it: "no list" when the list is not held, "not in list", the
// figure ("top 10k" for CrUX), the change as ChangeText.
std::string FigureText(const CSiteFigures& f, ERanksColumn column);
// The cell as the CSV has it: plain numbers, the change signed ("+3" rose three places, "-2",
// "0", "new"), and empty where there is no figure.
std::string CsvFigure(const CSiteFigures& f, ERanksColumn column);
// The whole export: a header record, then one record per site (RFC 4180, CRLF ends); figures
// go in as they are, other texts through the formula guard.
// columns: the ones written, in order (empty: every column).
std::string RanksCsv(const std::vector<CSiteFigures>& rows,
                     const std::vector<ERanksColumn>& columns = {});

// A site's history, one series per list, for the chart and "--history".
struct CHistorySeries {
    std::string label; // "example.com, Tranco"
    EList list = EList::Tranco;
    std::vector<CHistoryPoint> points; // oldest first
};
// The history of the site as typed (normalised as a lookup does); error set when it cannot be
// read.
CRows<CHistorySeries> SiteHistory(const CRanksStore& store, const std::string& site);
// The history points of the sites' current figures, each dated by its list's own date (the
// newest snapshot of that list); lists not held give none.
std::vector<CHistoryPoint> HistoryPoints(const CRanksStore& store,
                                         const std::vector<CSiteFigures>& sites);
// The CSV of "--history": site, list, list date, domain and the list's figures.
std::string HistoryCsv(const std::vector<std::pair<std::string, CRows<CHistorySeries>>>& sites);
