// fuzz-libs: linkpop_logic common
// StripTags and the link-count rules over arbitrary replies, and each count kept apart from the
// site it was looked up for on its way to the page (the count message) and into the cache.
// Input: the site, a newline, the reply.
#include "common/strip_tags.h"
#include "linkpop/link_count_rules.h"
#include "linkpop/link_pop_cache.h"
#include "linkpop/link_pop_text.h"

#include <clocale>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::setlocale(LC_ALL, "C.UTF-8");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t newline = input.find('\n');
    const std::string site(newline == std::string_view::npos ? std::string_view()
                                                             : input.substr(0, newline));
    const std::string body(newline == std::string_view::npos ? input : input.substr(newline + 1));

    // No tag survives, nothing grows, and a second pass has nothing left to do.
    std::string text = body;
    StripTags(text);
    if (text.find('<') != std::string::npos || text.size() > body.size())
        __builtin_trap();
    std::string again = text;
    StripTags(again);
    if (again != text)
        __builtin_trap();

    // One report per routine at most, in the routines' order (AltaVista, Lycos, Google, MSN),
    // each a piece of the stripped reply.
    const auto reports = ReadLinkCounts(body);
    static const int kOrder[] = {kEngineAltavista, kEngineLycos, kEngineGoogle, kEngineMsn};
    size_t next = 0;
    std::vector<std::string> names, counts;
    for (const auto& r : reports) {
        while (next < 4 && kOrder[next] != r.engine)
            ++next;
        if (next == 4 || r.count.find('<') != std::string::npos || r.count.size() > body.size())
            __builtin_trap();
        ++next;
        names.emplace_back(EngineName(r.engine));
        counts.push_back(r.count);
        // The worker's count message, as the page splits it.
        std::string count, split;
        if (!SplitCountMessage(r.count + "&" + site, static_cast<intptr_t>(r.count.size()), count,
                               split) ||
            count != r.count || split != site)
            __builtin_trap();
    }
    // A message with any length given splits somewhere, into pieces of the message.
    if (!input.empty()) {
        std::string count, split;
        const intptr_t length = static_cast<intptr_t>(static_cast<int8_t>(input[0]));
        const bool found = SplitCountMessage(body, length, count, split);
        if (found != (body.find('&') != std::string::npos) ||
            (found && count.size() + 1 + split.size() != body.size()))
            __builtin_trap();
    }

    // Whatever a count holds ('&' included), the cache gives back the site and the counts as
    // they were stored.
    if (!site.empty() && !counts.empty()) {
        CLinkPopCache cache;
        cache.Initialise(20);
        cache.Store(site, names, counts);
        std::vector<std::string> names2, counts2;
        if (!cache.Lookup(site, names2, counts2) || names2 != names || counts2 != counts ||
            cache.Count() != 1 || cache.Slot(0).empty() || cache.Slot(0)[0] != site)
            __builtin_trap();
        CLinkPopCache loaded;
        loaded.Initialise(20);
        if (loaded.LoadBytes(cache.Serialize()) != LinkPopLoadStatus::Loaded ||
            !loaded.Lookup(site, names2, counts2) || counts2 != counts)
            __builtin_trap();
    }
    return 0;
}
