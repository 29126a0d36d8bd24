#pragma once
// The made-up names and sites of the Ranks benchmarks, the same in each: names shaped like the
// real lists' (a label or two and a suffix) and sites as users type them.
#include <random>
#include <string>
#include <vector>

// rows names, the list's order; the same every run.
inline std::vector<std::string> BenchDomainNames(int rows) {
    std::mt19937 rng(12345);
    static const char* const tlds[] = {"com", "net", "org", "de", "co.uk", "io", "ru", "jp"};
    std::uniform_int_distribution<int> len(4, 14), letter(0, 25), tld(0, 7), sub(0, 9);
    std::vector<std::string> domains;
    domains.reserve(static_cast<size_t>(rows));
    for (int i = 1; i <= rows; ++i) {
        std::string d = sub(rng) == 0 ? "cdn." : "";
        const int n = len(rng);
        for (int k = 0; k < n; ++k)
            d += static_cast<char>('a' + letter(rng));
        domains.push_back(d + std::to_string(i % 97) + "." + tlds[tld(rng)]);
    }
    return domains;
}

// count sites as typed: full addresses with www., sub-pages of listed names (the registrable
// fallback), names in no list, and plain names.
inline std::vector<std::string> BenchSitesAsTyped(const std::vector<std::string>& domains,
                                                  int count) {
    std::vector<std::string> sites;
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> pick(0, static_cast<int>(domains.size()) - 1), kind(0, 3);
    for (int i = 0; i < count; ++i) {
        const std::string& d = domains[static_cast<size_t>(pick(rng))];
        switch (kind(rng)) {
        case 0:
            sites.push_back("https://www." + d + "/page?x=1");
            break;
        case 1:
            sites.push_back("blog." + d);
            break;
        case 2:
            sites.push_back("missing" + std::to_string(i) + ".example");
            break;
        default:
            sites.push_back(d);
        }
    }
    return sites;
}
