// fuzz-libs: live_logic common
// Feeds arbitrary bytes to the Amazon suggestion reader,
// as UTF-8 JSON and as a whole answer read under each Content-Type the services send.
#include "live/live_readers.h"

#include <clocale>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::setlocale(LC_ALL, "C.UTF-8");
    return 0;
}

namespace {
void Check(const CLiveReplyResult& r) {
    if (r.kind != ELiveReplyKind::Ok && !r.suggestions.empty())
        std::abort();
    if (r.suggestions.size() > kMaxLiveSuggestions)
        std::abort();
    for (const std::string& s : r.suggestions)
        if (s.empty() || s.size() > 254 || s.front() == ' ' || s.back() == ' ')
            std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    Check(ReadAmazonReply(bytes));
    for (const char* type : {"application/json", "text/javascript; charset=ISO-8859-1",
                             "text/javascript; charset=windows-1251", "text/html"})
        Check(ReadLiveReply(ELiveReply::Amazon, bytes, type));
    return 0;
}
