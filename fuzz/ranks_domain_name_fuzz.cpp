// fuzz-libs: ranks_logic
// Feeds arbitrary text to the site normaliser: a name it makes is plain ASCII with no label
// at a hyphen's edge, normalises to itself, and its registrable domain is itself or a suffix
// of it.
#include "ranks/domain_name.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const std::string& site : SplitSiteList(text)) {
        const CNormalizedSite n = NormalizeSite(site);
        if (n.host.empty()) {
            if (n.error.empty())
                __builtin_trap();
            continue;
        }
        for (char c : n.host)
            if (static_cast<unsigned char>(c) >= 0x80 || (c >= 'A' && c <= 'Z'))
                __builtin_trap();
        // No label starts or ends with a hyphen.
        for (size_t i = 0; i < n.host.size(); ++i)
            if (n.host[i] == '-' &&
                (i == 0 || i + 1 == n.host.size() || n.host[i - 1] == '.' || n.host[i + 1] == '.'))
                __builtin_trap();
        const CNormalizedSite again = NormalizeSite(n.host);
        // One leading "www." is dropped per pass; a name left starting with "www." moves on.
        if (again.host != n.host && n.host.rfind("www.", 0) != 0)
            __builtin_trap();
        const std::string reg = RegistrableDomain(n.host);
        if (!reg.empty() && (reg.size() > n.host.size() ||
                             n.host.compare(n.host.size() - reg.size(), reg.size(), reg) != 0))
            __builtin_trap();
    }
    return 0;
}
