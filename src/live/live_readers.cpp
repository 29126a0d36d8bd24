#include "live/live_readers.h"

#include "common/charset.h"
#include "common/received_text.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>

namespace {

std::string LowerAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Refuses absurd nesting before the parser sees it (brackets inside strings do not count).
bool NestingWithin(std::string_view text, int limit) {
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // With a limit of 32 the 32nd open bracket passes and the 33rd ends the scan. Surplus
            // closing brackets take depth below zero, but the parser rejects such text itself.
            if (++depth > limit)
                return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

// Received text made safe for the list, the history and the CSV (controls, bidi and invisible
// characters become blanks, blank runs shrink to one, the ends are trimmed), then cut to the
// list's field limit at a character boundary.
std::string CleanSuggestion(const std::string& s) {
    std::string out = CleanReceivedText(s);
    if (out.size() > 254) {
        size_t cut = 254;
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80)
            --cut;
        out.resize(cut);
        while (!out.empty() && out.back() == ' ')
            out.pop_back();
    }
    return out;
}

// The text of one entry of an OpenSearch list: a string, or an object of the richer forms
// some services answer with ({"type":"query","q":...}, {"phrase":...}, {"value":...}).
const std::string* SuggestionText(const nlohmann::json& item) {
    if (item.is_string())
        return &item.get_ref<const std::string&>();
    if (!item.is_object())
        return nullptr;
    for (const char* key : {"q", "phrase", "value"}) {
        const auto it = item.find(key);
        if (it != item.end())
            return it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
    }
    return nullptr;
}

bool Parse(std::string_view utf8, nlohmann::json& out, std::string& error) {
    // The parser takes a NUL byte for the end of the text; JSON never holds one raw.
    if (utf8.find('\0') != std::string_view::npos) {
        error = "NUL bytes in the reply";
        return false;
    }
    if (!NestingWithin(utf8, kMaxLiveJsonDepth)) {
        error = "nested too deeply";
        return false;
    }
    // The last argument turns exceptions off, so bad text comes back as a discarded value.
    out = nlohmann::json::parse(utf8.begin(), utf8.end(), nullptr, false);
    if (out.is_discarded()) {
        error = "not valid JSON";
        return false;
    }
    return true;
}

void AddSuggestion(CLiveReplyResult& r, const std::string& raw) {
    if (r.suggestions.size() >= kMaxLiveSuggestions)
        return;
    std::string s = CleanSuggestion(raw);
    if (!s.empty())
        r.suggestions.push_back(std::move(s));
}

} // namespace

std::string LiveReplyUtf8(std::string_view body, std::string_view contentType) {
    const std::string charset = LowerAscii(CharsetFromContentType(contentType));
    if (charset.empty() || charset == "utf-8" || charset == "utf8")
        return std::string(body);
    return DecodeToUtf8(body, charset);
}

CLiveReplyResult ReadOpenSearchReply(std::string_view utf8) {
    CLiveReplyResult r;
    nlohmann::json j;
    if (!Parse(utf8, j, r.error))
        return r;
    if (!j.is_array() || j.size() < 2 || !j[1].is_array()) {
        r.error = "not a suggestion list";
        return r;
    }
    // Stray entries are skipped; a list with entries of which none can be read is a form this
    // reader does not know, not an answer with nothing in it.
    bool bRead = j[1].empty();
    for (const auto& item : j[1]) {
        if (const std::string* text = SuggestionText(item)) {
            bRead = true;
            AddSuggestion(r, *text);
        }
    }
    if (!bRead) {
        r.error = "suggestions in a form this tab does not read";
        return r;
    }
    r.kind = ELiveReplyKind::Ok;
    return r;
}

CLiveReplyResult ReadAmazonReply(std::string_view utf8) {
    CLiveReplyResult r;
    nlohmann::json j;
    if (!Parse(utf8, j, r.error))
        return r;
    // contains comes before operator[], which on a non-const object would insert a null under a
    // missing key.
    if (!j.is_object() || !j.contains("suggestions") || !j["suggestions"].is_array()) {
        r.error = "not a suggestion list";
        return r;
    }
    for (const auto& item : j["suggestions"]) {
        if (!item.is_object())
            continue;
        const auto value = item.find("value");
        if (value != item.end() && value->is_string())
            AddSuggestion(r, value->get_ref<const std::string&>());
    }
    r.kind = ELiveReplyKind::Ok;
    return r;
}

bool LooksLikeCaptcha(std::string_view body, std::string_view contentType) {
    const std::string type = LowerAscii(contentType);
    const size_t first = body.find_first_not_of(" \t\r\n");
    const bool html = type.find("html") != std::string::npos ||
                      (first != std::string_view::npos && body[first] == '<');
    // JSON that merely suggests the word "captcha" stops here, so looking up that word does not
    // pause the source.
    if (!html)
        return false;
    const std::string text = LowerAscii(body.substr(0, 64 * 1024));
    return text.find("captcha") != std::string::npos ||
           text.find("unusual traffic") != std::string::npos;
}

CLiveReplyResult ReadLiveReply(ELiveReply format, std::string_view body,
                               std::string_view contentType) {
    // Must precede the format readers: they would call an HTML page malformed, which costs the run
    // one query and lets it go on asking the source.
    if (LooksLikeCaptcha(body, contentType)) {
        CLiveReplyResult r;
        r.kind = ELiveReplyKind::Captcha;
        r.error = "captcha page";
        return r;
    }
    const std::string utf8 = LiveReplyUtf8(body, contentType);
    return format == ELiveReply::Amazon ? ReadAmazonReply(utf8) : ReadOpenSearchReply(utf8);
}
