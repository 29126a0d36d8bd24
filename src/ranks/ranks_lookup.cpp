#include "ranks/ranks_lookup.h"

#include "common/csv.h"
#include "ranks/domain_name.h"
#include "ranks/list_webgraph.h"

#include <algorithm>
#include <optional>

namespace {

bool IsSignedNumber(const std::string& s) {
    size_t i = s.size() > 1 && (s[0] == '+' || s[0] == '-') ? 1 : 0;
    if (i == s.size())
        return false;
    for (; i < s.size(); ++i)
        if (s[i] < '0' || s[i] > '9')
            return false;
    return true;
}

std::string Number(const std::optional<int64_t>& v) {
    return v ? std::to_string(*v) : std::string();
}

} // namespace

const std::string& CSiteFigures::DomainOf(EList list) const {
    return const_cast<CSiteFigures*>(this)->DomainOf(list);
}

std::string& CSiteFigures::DomainOf(EList list) {
    switch (list) {
    case EList::Tranco:
        break;
    case EList::Majestic:
        return majesticDomain;
    case EList::CommonCrawl:
        return commonCrawlDomain;
    case EList::Crux:
        return cruxDomain;
    }
    return trancoDomain;
}

CRows<CSiteFigures> LookupSites(const CRanksStore& store, const std::vector<std::string>& sites) {
    CRows<CSiteFigures> out;
    out.resize(sites.size());
    for (size_t i = 0; i < sites.size(); ++i) {
        out[i].site = sites[i];
        CNormalizedSite n = NormalizeSite(sites[i]);
        out[i].host = std::move(n.host);
        out[i].error = std::move(n.error);
        out[i].typedHost = std::move(n.typedHost);
    }
    // Each list is asked in rounds: every site's name as typed, then the next name of the
    // sites that list does not hold yet; each name once per round, in one sorted batch.
    CRanksReader reader(store);
    const CDomainFigures none = reader.NotFound();
    std::vector<size_t> valid;
    for (size_t i = 0; i < sites.size(); ++i) {
        if (!out[i].host.empty()) {
            out[i].figures = none;
            valid.push_back(i);
        }
    }
    // The registrable domain only for the sites that get that far: the Public Suffix List is
    // the dearest step of a lookup.
    std::vector<std::optional<std::string>> registrable(sites.size());
    std::vector<std::string> withWww(sites.size());
    for (size_t i : valid)
        if (out[i].typedHost == out[i].host)
            withWww[i] = "www." + out[i].host;
    // The name a site asks a list for in a round, as Candidates() orders them; empty when it
    // has no more.
    const auto candidate = [&](size_t i, EList list, size_t round) -> std::string_view {
        const CSiteFigures& s = out[i];
        static const std::string kNone;
        const std::string& second = s.typedHost != s.host ? s.host
                                    : list == EList::Crux ? withWww[i]
                                                          : kNone;
        const size_t base = second.empty() ? 1 : 2;
        if (round < base)
            return round == 0 ? std::string_view(s.typedHost) : std::string_view(second);
        if (round > base)
            return {};
        if (!registrable[i])
            registrable[i] = RegistrableDomain(s.typedHost);
        const std::string& r = *registrable[i];
        if (r == s.typedHost || r == second)
            return {};
        return r;
    };
    // Every list asks every site's name as typed first: sorted once for all of them.
    std::vector<std::pair<std::string_view, size_t>> typed, asking;
    for (size_t i : valid)
        typed.emplace_back(out[i].typedHost, i);
    std::sort(typed.begin(), typed.end());
    std::vector<std::string> names;
    std::vector<CDomainFigures> got;
    std::vector<size_t> slot(sites.size());
    std::vector<size_t> pending, next;
    for (EList list : kAllLists) {
        if (!reader.Held(list))
            continue;
        pending = valid;
        for (size_t round = 0; round < 3 && !pending.empty(); ++round) {
            if (round == 0) {
                asking = typed;
            } else {
                asking.clear();
                for (size_t i : pending) {
                    const std::string_view name = candidate(i, list, round);
                    if (!name.empty())
                        asking.emplace_back(name, i);
                }
                std::sort(asking.begin(), asking.end());
            }
            names.clear();
            next.clear();
            for (const auto& [name, i] : asking) {
                if (names.empty() || names.back() != name)
                    names.emplace_back(name);
                slot[i] = names.size() - 1;
                next.push_back(i);
            }
            got.assign(names.size(), CDomainFigures{});
            reader.Find(list, names, got);
            pending.clear();
            for (size_t i : next) {
                const CDomainFigures& f = got[slot[i]];
                if (f.Found(list)) {
                    out[i].DomainOf(list) = names[slot[i]];
                    out[i].figures.TakeList(list, f);
                } else {
                    pending.push_back(i);
                }
            }
        }
    }
    out.error = reader.Error();
    return out;
}

std::string DomainText(const CSiteFigures& f) {
    if (f.host.empty())
        return "(" + f.error + ")";
    // A name other than the host's own spellings came by the registrable domain.
    const auto registrable = [&](const std::string& name) {
        return name != f.typedHost && name != f.host && name != "www." + f.host;
    };
    std::string primary;
    for (EList list : kAllLists) {
        const std::string& d = f.DomainOf(list);
        if (!d.empty() && !registrable(d)) {
            primary = d;
            break;
        }
    }
    bool mixed = false;
    for (EList list : kAllLists) {
        const std::string& d = f.DomainOf(list);
        if (d.empty())
            continue;
        if (primary.empty())
            primary = d;
        mixed = mixed || d != primary;
    }
    if (primary.empty())
        return f.host;
    const auto mark = [&](const std::string& name) {
        return registrable(name) ? name + " (registrable domain)" : name;
    };
    if (!mixed)
        return mark(primary);
    std::string text = primary;
    for (EList list : kAllLists) {
        const std::string& d = f.DomainOf(list);
        if (!d.empty() && d != primary)
            text += "; " + std::string(ListTitle(list)) + ": " + mark(d);
    }
    return text;
}

int64_t ChangeValue(const CDomainFigures& f) {
    if (!f.trancoRank || !f.trancoPrevRank)
        return 0;
    // Rank 1 is the top, so a smaller number is a rise: from 20 to 8 gives 12.
    return *f.trancoPrevRank - *f.trancoRank;
}

std::string ChangeText(const CDomainFigures& f, const CChangeWords& words) {
    if (!f.trancoRank || !f.trancoHasPrev)
        return {};
    if (!f.trancoPrevRank)
        return "new";
    const int64_t d = ChangeValue(f);
    if (d > 0)
        return words.up + std::to_string(d);
    if (d < 0)
        return words.down + std::to_string(-d);
    return words.same;
}

std::string ChangeText(const CDomainFigures& f) {
    return ChangeText(f, {"\u25B2 ", "\u25BC ", "="});
}

bool ColumnList(ERanksColumn column, EList& list) {
    switch (column) {
    case ERanksColumn::TrancoRank:
    case ERanksColumn::Change:
        list = EList::Tranco;
        return true;
    case ERanksColumn::MajesticRank:
    case ERanksColumn::RefSubnets:
    case ERanksColumn::RefIps:
        list = EList::Majestic;
        return true;
    case ERanksColumn::HarmonicPos:
    case ERanksColumn::PageRankPos:
    case ERanksColumn::Hosts:
        list = EList::CommonCrawl;
        return true;
    case ERanksColumn::Crux:
        list = EList::Crux;
        return true;
    default:
        return false;
    }
}

std::string ColumnTitle(ERanksColumn column) {
    switch (column) {
    case ERanksColumn::Site:
        return "Site";
    case ERanksColumn::Domain:
        return "Domain";
    case ERanksColumn::TrancoRank:
        return "Tranco rank";
    case ERanksColumn::Change:
        return "Change";
    case ERanksColumn::MajesticRank:
        return "Majestic rank";
    case ERanksColumn::RefSubnets:
        return "Referring subnets";
    case ERanksColumn::RefIps:
        return "Referring IPs";
    case ERanksColumn::HarmonicPos:
        return "Common Crawl harmonic centrality";
    case ERanksColumn::PageRankPos:
        return "Common Crawl PageRank";
    case ERanksColumn::Hosts:
        return "Hosts";
    case ERanksColumn::Crux:
        return "CrUX";
    default:
        return {};
    }
}

namespace {

// The figure of a column as a number; nullopt when the list does not hold the site.
std::optional<int64_t> ColumnNumber(const CDomainFigures& f, ERanksColumn column) {
    switch (column) {
    case ERanksColumn::TrancoRank:
        return f.trancoRank;
    case ERanksColumn::MajesticRank:
        return f.majesticRank;
    case ERanksColumn::RefSubnets:
        return f.majesticRank ? std::optional<int64_t>(f.refSubnets) : std::nullopt;
    case ERanksColumn::RefIps:
        return f.majesticRank ? std::optional<int64_t>(f.refIps) : std::nullopt;
    case ERanksColumn::HarmonicPos:
        return f.harmonicPos;
    case ERanksColumn::PageRankPos:
        return f.harmonicPos ? std::optional<int64_t>(f.pageRankPos) : std::nullopt;
    case ERanksColumn::Hosts:
        return f.harmonicPos ? std::optional<int64_t>(f.hosts) : std::nullopt;
    case ERanksColumn::Crux:
        return f.cruxBucket;
    default:
        return std::nullopt;
    }
}

} // namespace

std::string FigureText(const CSiteFigures& f, ERanksColumn column) {
    if (column == ERanksColumn::Site)
        return f.site;
    if (column == ERanksColumn::Domain)
        return DomainText(f);
    EList list;
    if (!ColumnList(column, list) || f.host.empty())
        return {};
    if (column == ERanksColumn::Change)
        return ChangeText(f.figures);
    if (!f.figures.Held(list))
        return kNoList;
    const std::optional<int64_t> v = ColumnNumber(f.figures, column);
    if (!v)
        return kNotInList;
    return column == ERanksColumn::Crux ? CruxBucketText(*v) : std::to_string(*v);
}

std::string CsvFigure(const CSiteFigures& f, ERanksColumn column) {
    if (column == ERanksColumn::Site)
        return f.site;
    if (column == ERanksColumn::Domain)
        return DomainText(f);
    if (f.host.empty())
        return {};
    if (column == ERanksColumn::Change) {
        const CDomainFigures& d = f.figures;
        if (!d.trancoRank || !d.trancoHasPrev)
            return {};
        if (!d.trancoPrevRank)
            return "new";
        const int64_t change = ChangeValue(d);
        return change > 0 ? "+" + std::to_string(change) : std::to_string(change);
    }
    return Number(ColumnNumber(f.figures, column));
}

std::string RanksCsv(const std::vector<CSiteFigures>& rows,
                     const std::vector<ERanksColumn>& chosen) {
    std::vector<ERanksColumn> columns = chosen;
    if (columns.empty())
        for (int c = 0; c < kRanksColumns; ++c)
            columns.push_back(static_cast<ERanksColumn>(c));
    std::string out;
    const auto record = [&](const std::vector<std::string>& cells, bool figures) {
        for (size_t c = 0; c < cells.size(); ++c) {
            if (c)
                out += ',';
            // A figure is a number, never a formula, whatever its sign.
            const bool figure =
                figures && columns[c] != ERanksColumn::Site && columns[c] != ERanksColumn::Domain;
            out += figure && IsSignedNumber(cells[c]) ? cells[c] : CsvCell(cells[c]);
        }
        out += "\r\n";
    };
    std::vector<std::string> cells;
    for (ERanksColumn c : columns)
        cells.push_back(ColumnTitle(c));
    record(cells, false);
    for (const CSiteFigures& f : rows) {
        cells.clear();
        for (ERanksColumn c : columns)
            cells.push_back(CsvFigure(f, c));
        record(cells, true);
    }
    return out;
}

CRows<CHistorySeries> SiteHistory(const CRanksStore& store, const std::string& site) {
    CRows<CHistorySeries> out;
    const CNormalizedSite n = NormalizeSite(site);
    if (n.host.empty()) {
        out.error = n.error;
        return out;
    }
    CRows<CHistoryPoint> points = store.History(n.host);
    out.error = points.error;
    for (CHistoryPoint& p : points) {
        if (out.empty() || out.back().list != p.list) {
            CHistorySeries& s = out.emplace_back();
            s.list = p.list;
            s.label = n.host + ", " + ListTitle(p.list);
        }
        out.back().points.push_back(std::move(p));
    }
    return out;
}

std::vector<CHistoryPoint> HistoryPoints(const CRanksStore& store,
                                         const std::vector<CSiteFigures>& sites) {
    std::vector<CHistoryPoint> points;
    for (EList list : kAllLists) {
        const CRows<CSnapshotInfo> held = store.Snapshots(list);
        if (held.empty())
            continue;
        for (const CSiteFigures& s : sites) {
            if (s.host.empty())
                continue;
            CHistoryPoint p;
            p.site = s.host;
            p.list = list;
            p.date = held.front().date;
            p.domain = s.DomainOf(list);
            const CDomainFigures& f = s.figures;
            switch (list) {
            case EList::Tranco:
                p.rank = f.trancoRank;
                break;
            case EList::Majestic:
                p.rank = f.majesticRank;
                p.second = ColumnNumber(f, ERanksColumn::RefSubnets);
                p.third = ColumnNumber(f, ERanksColumn::RefIps);
                break;
            case EList::CommonCrawl:
                p.rank = f.harmonicPos;
                p.second = ColumnNumber(f, ERanksColumn::PageRankPos);
                p.third = ColumnNumber(f, ERanksColumn::Hosts);
                break;
            case EList::Crux:
                p.rank = f.cruxBucket;
                break;
            }
            points.push_back(std::move(p));
        }
    }
    return points;
}

std::string HistoryCsv(const std::vector<std::pair<std::string, CRows<CHistorySeries>>>& sites) {
    std::string out = "Site,List,List date,Domain,Rank,Second figure,Third figure\r\n";
    for (const auto& [site, series] : sites) {
        for (const CHistorySeries& s : series) {
            for (const CHistoryPoint& p : s.points) {
                out += CsvCell(site) + "," + ListTitle(p.list) + "," + p.date + "," +
                       CsvCell(p.domain) + "," + Number(p.rank) + "," + Number(p.second) + "," +
                       Number(p.third) + "\r\n";
            }
        }
    }
    return out;
}
