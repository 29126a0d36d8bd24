// fuzz-libs: linkpop_logic common
// Runs the link-count extraction and the cache file reader over arbitrary bytes.
#include "linkpop/link_count_rules.h"
#include "linkpop/link_pop_cache.h"

#include <clocale>
#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::setlocale(LC_ALL, "C.UTF-8");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    // At most one report per routine, in the routines' order, never longer than the reply.
    const auto reports = ReadLinkCounts(bytes);
    if (reports.size() > 4)
        __builtin_trap();
    for (const auto& r : reports)
        if (r.engine < 0 || r.engine >= kEngineCount || r.count.size() > size)
            __builtin_trap();

    // A file that loads writes back to bytes that load to the same cache.
    CLinkPopCache cache;
    cache.Initialise(100);
    if (cache.LoadBytes(bytes) == LinkPopLoadStatus::Loaded) {
        const std::string saved = cache.Serialize();
        CLinkPopCache again;
        again.Initialise(100);
        if (again.LoadBytes(saved) != LinkPopLoadStatus::Loaded || again.Serialize() != saved)
            __builtin_trap();
    } else if (cache.Count() != 0) {
        __builtin_trap();
    }
    return 0;
}
