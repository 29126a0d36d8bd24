// fuzz-libs: sitepop_logic common
// Feeds arbitrary bytes to the Alexa reply rules as a downloaded page.
#include "sitepop/alexa_details.h"

#include <clocale>
#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::setlocale(LC_ALL, "C.UTF-8");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string body(reinterpret_cast<const char*>(data), size);
    const AlexaReply reply = ReadAlexaReply(body);
    if (reply.outcome == AlexaOutcome::NoRank && (reply.nRank != -1 || reply.nLinks != -1))
        __builtin_trap();
    // Figures are read as non-negative numbers (a sign cannot survive the clean-up) or 0.
    int rank = 0, links = 0;
    const bool found = ExtractAlexaDetails(body, rank, links);
    if (!found && (rank != kRankBelowLimit || links != 0))
        __builtin_trap();
    (void)RankText(rank);
    (void)LinksText(links);
    (void)WithoutHttpPrefix(body);
    return 0;
}
