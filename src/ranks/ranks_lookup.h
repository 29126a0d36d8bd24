#pragma once
// The figures of the sites a user typed: each site normalised, looked up in every list held,
// and where the exact host is not in a list, its registrable domain instead. Plain C++.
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
    CDomainFigures figures;
};

// error is set when a list held cannot be read: the figures missing then are unknown, not
// "not in list".
CRows<CSiteFigures> LookupSites(const CRanksStore& store, const std::vector<std::string>& sites);

// Cell texts of the result list.
inline constexpr const char* kNotInList = "not in list";
// The name the figures are for, marked when it is the registrable domain.
std::string DomainText(const CSiteFigures& f);
// "▲ 12" (the rank rose by 12), "▼ 3", "=" (unchanged), "new" (not in the previous list);
// empty without a current rank or a previous list.
std::string ChangeText(const CDomainFigures& f);
// Signed change for sorting: positive when the rank rose; 0 when there is none.
int64_t ChangeValue(const CDomainFigures& f);
