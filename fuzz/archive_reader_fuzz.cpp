// fuzz-libs: keyword_logic common
// Feeds arbitrary bytes to the archive reader, and to the suggestion cache as a cache file.
#include "common/archive.h"
#include "keywords/suggestion_cache.h"

#include <clocale>
#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::setlocale(LC_ALL, "C.UTF-8");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    // The reader alone, driven by the bytes themselves: each step's kind is taken from the
    // data, so every read sequence gets tried.
    if (!bytes.empty()) {
        CArchiveReader steps(bytes.substr(1));
        const uint8_t pattern = static_cast<uint8_t>(bytes[0]);
        try {
            for (int i = 0; !steps.AtEnd(); ++i) {
                switch ((pattern >> ((i % 4) * 2)) & 3) {
                case 0:
                    steps.ReadByte();
                    break;
                case 1:
                    steps.ReadU16();
                    break;
                case 2:
                    steps.ReadU32();
                    break;
                default:
                    steps.ReadString();
                    break;
                }
            }
        } catch (const CArchiveEndOfFile&) {
        }
    }

    // The cache file reader, and a write-back that must read again to the same bytes.
    CSuggestionCache cache;
    cache.Initialise(1000);
    if (cache.LoadBytes(bytes) == CacheLoadStatus::Loaded) {
        const std::string saved = cache.Serialize();
        CSuggestionCache again;
        again.Initialise(1000);
        if (again.LoadBytes(saved) != CacheLoadStatus::Loaded || again.Serialize() != saved)
            __builtin_trap();
    }
    return 0;
}
