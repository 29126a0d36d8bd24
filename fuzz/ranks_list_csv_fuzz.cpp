// fuzz-libs: ranks_logic
// Feeds arbitrary bytes to both top-site list readers, whole and cut in two at a place the
// input chooses: the rows read and the lines refused must not depend on where the pieces end,
// every row must carry a rank and a lower-case name, and the verdict holds no control byte.
#include "ranks/list_csv.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct CRead {
    std::vector<std::string> rows;
    int64_t bad = 0;
    int64_t firstBad = 0;
};

CRead ReadIn(EList list, std::string_view bytes, size_t cut) {
    CRead r;
    CListReader reader(list, [&](const CListRow& row) {
        if (row.rank < 1 || row.domain.empty() || row.refSubnets < 0 || row.refIps < 0)
            __builtin_trap();
        for (char c : row.domain)
            if (c >= 'A' && c <= 'Z')
                __builtin_trap();
        r.rows.push_back(std::to_string(row.rank) + "," + std::string(row.domain) + "," +
                         std::to_string(row.refSubnets) + "," + std::to_string(row.refIps));
    });
    reader.Feed(bytes.substr(0, cut));
    reader.Feed(bytes.substr(cut));
    reader.Finish();
    r.bad = reader.BadLines();
    r.firstBad = reader.FirstBadLine();
    if (reader.Rows() != static_cast<int64_t>(r.rows.size()))
        __builtin_trap();
    // The verdict quotes what was read: no control byte of the input reaches it.
    for (char c : reader.Verdict(1000))
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            __builtin_trap();
    return r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const size_t cut = data[0] % size;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    for (EList list : {EList::Tranco, EList::Majestic}) {
        const CRead whole = ReadIn(list, bytes, bytes.size());
        const CRead split = ReadIn(list, bytes, std::min(cut, bytes.size()));
        if (whole.rows != split.rows || whole.bad != split.bad || whole.firstBad != split.firstBad)
            __builtin_trap();
    }
    int64_t rank = 0;
    std::string domain;
    ParseTrancoLine(bytes, rank, domain);
    return 0;
}
