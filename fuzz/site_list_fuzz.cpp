// fuzz-libs: sitepop_logic common
// Feeds arbitrary bytes to the site list reader, and the rows it read back through the writer.
#include "sitepop/site_list.h"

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
    CSiteListRead read = ReadSiteListBytes(bytes);
    // Whatever was read writes and reads again to the same rows.
    const std::string saved = SiteListBytes(read.rows);
    const CSiteListRead again = ReadSiteListBytes(saved);
    if (again.bDamaged || again.rows != read.rows || SiteListBytes(again.rows) != saved)
        __builtin_trap();
    for (int mode = -1; mode <= 3; ++mode) {
        std::vector<CSiteRow> rows = read.rows;
        SortSiteRows(rows, mode);
        if (rows.size() != read.rows.size())
            __builtin_trap();
    }
    return 0;
}
