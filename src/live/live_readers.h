#pragma once
// Readers of the suggestion services' replies. Plain functions, any thread; every input is
// outside bytes, so each one is fuzzed.
#include "live/live_sources.h"

#include <string>
#include <string_view>
#include <vector>

enum class ELiveReplyKind {
    Ok,        // suggestions read (possibly none)
    Malformed, // not the service's format: an error for this query only
    Captcha,   // a captcha / "unusual traffic" page: the service wants us to stop
};

struct CLiveReplyResult {
    ELiveReplyKind kind = ELiveReplyKind::Malformed;
    std::vector<std::string> suggestions; // UTF-8, cleaned, in the service's order
    std::string error;                    // why it is malformed
};

// Deeper JSON than this is refused before parsing.
inline constexpr int kMaxLiveJsonDepth = 32;
// Suggestions kept from one reply.
inline constexpr size_t kMaxLiveSuggestions = 100;

// The body as UTF-8: decoded from the Content-Type's charset when it names one other than
// UTF-8; otherwise the bytes as they are (the JSON reader then refuses invalid UTF-8).
std::string LiveReplyUtf8(std::string_view body, std::string_view contentType);

// ["q",["s1",...],...]: the second element's strings.
CLiveReplyResult ReadOpenSearchReply(std::string_view utf8);
// {"suggestions":[{"value":"..."},...]}
CLiveReplyResult ReadAmazonReply(std::string_view utf8);
// An HTML page saying the service suspects a robot.
bool LooksLikeCaptcha(std::string_view body, std::string_view contentType);

// The whole reading of one answer of a source: charset, captcha, format.
CLiveReplyResult ReadLiveReply(ELiveReply format, std::string_view body,
                               std::string_view contentType);
