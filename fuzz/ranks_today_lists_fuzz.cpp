// fuzz-libs: ranks_logic
// Feeds arbitrary bytes to the readers of the web graph's domain ranks and the CrUX list, whole
// and cut in two at a place the input chooses (the rows must not depend on where the pieces
// end; every name is a lower-case host name; the verdict holds no control byte), to the gzip
// stream (which must stop, never run away, on any input) and to the web graph's release index.
#include "ranks/gunzip_stream.h"
#include "ranks/list_webgraph.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

void CheckName(std::string_view name) {
    if (name.empty() || name.front() == '.' || name.back() == '.' ||
        name.find('.') == std::string_view::npos)
        __builtin_trap();
    for (char c : name)
        if ((c >= 'A' && c <= 'Z') || static_cast<unsigned char>(c) <= 0x20)
            __builtin_trap();
}

std::vector<std::string> ReadIn(CTodayListReader::EKind kind, std::string_view bytes, size_t cut) {
    std::vector<std::string> rows;
    CTodayListReader reader(
        kind,
        [&](const CWebGraphRow& r) {
            CheckName(r.domain);
            if (r.harmonicPos < 1 || r.pageRankPos < 1 || r.hosts < 0)
                __builtin_trap();
            rows.push_back(std::to_string(r.harmonicPos) + std::string(r.domain));
        },
        [&](const CCruxRow& r) {
            CheckName(r.host);
            if (r.bucket < 1)
                __builtin_trap();
            rows.push_back(std::to_string(r.bucket) + std::string(r.host));
        });
    reader.Feed(bytes.substr(0, cut));
    reader.Feed(bytes.substr(cut));
    reader.Finish();
    if (reader.Rows() != static_cast<int64_t>(rows.size()))
        __builtin_trap();
    for (char c : reader.Verdict(1))
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            __builtin_trap();
    return rows;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const size_t cut = data[0] % size;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    for (auto kind : {CTodayListReader::EKind::CommonCrawl, CTodayListReader::EKind::Crux}) {
        if (ReadIn(kind, bytes, bytes.size()) != ReadIn(kind, bytes, std::min(cut, bytes.size())))
            __builtin_trap();
    }
    CGunzipStream gz(50);
    uint64_t out = 0;
    gz.Feed(bytes, [&](std::string_view piece) { out += piece.size(); });
    gz.Finish();
    if (out > (uint64_t(1) << 20) + 50 * bytes.size() + (uint64_t(1) << 16))
        __builtin_trap(); // the ratio limit holds
    std::string id, error;
    if (NewestWebGraphRelease(bytes, id, error))
        for (char c : id)
            if (static_cast<unsigned char>(c) < 0x20 || c == '/' || c == '\\')
                __builtin_trap(); // the release id goes into an address and a file name
    return 0;
}
