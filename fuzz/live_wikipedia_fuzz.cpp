// fuzz-libs: live_logic
// Feeds arbitrary bytes to the readers of Wikipedia's title and page-view answers: they may
// refuse, never crash; every title asked gets an entry and no other does; views are never
// negative and months read as YYYY-MM.
#include "live/live_demand.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> asked = {"seo tools", "Rust lang", "a_b", ""};
    std::map<std::string, std::optional<std::string>> titles;
    std::string error;
    if (ReadWikiTitles(bytes, asked, titles, error)) {
        if (titles.size() != 4)
            __builtin_trap();
        for (const auto& [k, v] : titles)
            if (std::find(asked.begin(), asked.end(), k) == asked.end() || (v && v->empty()))
                __builtin_trap();
    }
    std::map<std::string, int64_t> views;
    if (ReadWikiPageviews(bytes, views, error)) {
        for (const auto& [month, n] : views)
            if (n < 0 || month.size() != 7 || month[4] != '-')
                __builtin_trap();
    }
    return 0;
}
