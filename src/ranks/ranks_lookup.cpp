#include "ranks/ranks_lookup.h"

#include "ranks/domain_name.h"

#include <unordered_map>

CRows<CSiteFigures> LookupSites(const CRanksStore& store, const std::vector<std::string>& sites) {
    CRows<CSiteFigures> out;
    out.resize(sites.size());
    std::vector<std::string> hosts;
    std::vector<size_t> hostOf(sites.size(), SIZE_MAX);
    std::unordered_map<std::string, size_t> seen;
    const auto want = [&](const std::string& name) {
        const auto [it, fresh] = seen.emplace(name, hosts.size());
        if (fresh)
            hosts.push_back(name);
        return it->second;
    };
    for (size_t i = 0; i < sites.size(); ++i) {
        out[i].site = sites[i];
        CNormalizedSite n = NormalizeSite(sites[i]);
        out[i].host = std::move(n.host);
        out[i].error = std::move(n.error);
        if (!out[i].host.empty())
            hostOf[i] = want(out[i].host);
    }
    const CRows<CDomainFigures> exact = store.Lookup(hosts);
    out.error = exact.error;

    // Second round: the registrable domains of hosts missing from a list.
    std::vector<std::string> regOf(sites.size());
    const size_t firstReg = hosts.size();
    for (size_t i = 0; i < sites.size(); ++i) {
        if (hostOf[i] == SIZE_MAX)
            continue;
        const CDomainFigures& f = exact[hostOf[i]];
        if (f.trancoRank && f.majesticRank)
            continue;
        std::string reg = RegistrableDomain(out[i].host);
        if (!reg.empty() && reg != out[i].host) {
            want(reg);
            regOf[i] = std::move(reg);
        }
    }
    CRows<CDomainFigures> fallback;
    if (hosts.size() > firstReg)
        fallback = store.Lookup(std::vector<std::string>(hosts.begin() + firstReg, hosts.end()));
    if (out.error.empty())
        out.error = fallback.error;
    const auto figuresOf = [&](const std::string& name) -> const CDomainFigures& {
        const size_t k = seen.at(name);
        return k < firstReg ? exact[k] : fallback[k - firstReg];
    };

    for (size_t i = 0; i < sites.size(); ++i) {
        CSiteFigures& r = out[i];
        if (hostOf[i] == SIZE_MAX)
            continue;
        const CDomainFigures& e = exact[hostOf[i]];
        r.figures.trancoHasPrev = e.trancoHasPrev;
        const CDomainFigures* reg = regOf[i].empty() ? nullptr : &figuresOf(regOf[i]);
        if (e.trancoRank) {
            r.trancoDomain = r.host;
            r.figures.trancoRank = e.trancoRank;
            r.figures.trancoPrevRank = e.trancoPrevRank;
        } else if (reg && reg->trancoRank) {
            r.trancoDomain = regOf[i];
            r.figures.trancoRank = reg->trancoRank;
            r.figures.trancoPrevRank = reg->trancoPrevRank;
        }
        if (e.majesticRank) {
            r.majesticDomain = r.host;
            r.figures.majesticRank = e.majesticRank;
            r.figures.refSubnets = e.refSubnets;
            r.figures.refIps = e.refIps;
        } else if (reg && reg->majesticRank) {
            r.majesticDomain = regOf[i];
            r.figures.majesticRank = reg->majesticRank;
            r.figures.refSubnets = reg->refSubnets;
            r.figures.refIps = reg->refIps;
        }
    }
    return out;
}

std::string DomainText(const CSiteFigures& f) {
    if (f.host.empty())
        return "(" + f.error + ")";
    const bool trancoReg = !f.trancoDomain.empty() && f.trancoDomain != f.host;
    const bool majesticReg = !f.majesticDomain.empty() && f.majesticDomain != f.host;
    const bool trancoExact = f.trancoDomain == f.host;
    const bool majesticExact = f.majesticDomain == f.host;
    if (!trancoReg && !majesticReg)
        return f.host;
    if (!trancoExact && !majesticExact)
        return (trancoReg ? f.trancoDomain : f.majesticDomain) + " (registrable domain)";
    // One list holds the host, the other only its registrable domain.
    const std::string& reg = trancoReg ? f.trancoDomain : f.majesticDomain;
    return f.host + "; " + ListTitle(trancoReg ? EList::Tranco : EList::Majestic) + ": " + reg +
           " (registrable domain)";
}

int64_t ChangeValue(const CDomainFigures& f) {
    if (!f.trancoRank || !f.trancoPrevRank)
        return 0;
    return *f.trancoPrevRank - *f.trancoRank;
}

std::string ChangeText(const CDomainFigures& f) {
    if (!f.trancoRank || !f.trancoHasPrev)
        return {};
    if (!f.trancoPrevRank)
        return "new";
    const int64_t d = ChangeValue(f);
    if (d > 0)
        return "\u25B2 " + std::to_string(d);
    if (d < 0)
        return "\u25BC " + std::to_string(-d);
    return "=";
}
