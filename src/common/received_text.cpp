#include "common/received_text.h"

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Decodes one UTF-8 character at s[i]; false (and one byte consumed) when it is invalid:
// bad lead or continuation bytes, overlong forms, surrogates and values past U+10FFFF.
bool NextCodePoint(std::string_view s, size_t& i, char32_t& out) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        out = b0;
        ++i;
        return true;
    }
    size_t len = 0;
    char32_t cp = 0;
    char32_t min = 0;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
        ++i;
        return false;
    }
    if (i + len > s.size()) {
        ++i;
        return false;
    }
    for (size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) {
            ++i;
            return false;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return false;
    }
    out = cp;
    i += len;
    return true;
}

} // namespace

bool IsUnsafeCodePoint(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x180E ||
           (c >= 0x200B && c <= 0x200F) || (c >= 0x2028 && c <= 0x202E) ||
           (c >= 0x2060 && c <= 0x206F) || c == 0xFEFF;
}

std::string CleanReceivedText(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    bool blank = true; // drops blanks at the start
    for (size_t i = 0; i < bytes.size();) {
        const size_t at = i;
        char32_t c = 0;
        if (!NextCodePoint(bytes, i, c)) {
            out += kReplacement;
            blank = false;
        } else if (c == ' ' || IsUnsafeCodePoint(c)) {
            if (!blank)
                out += ' ';
            blank = true;
        } else {
            out.append(bytes.substr(at, i - at));
            blank = false;
        }
    }
    if (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

std::string QuoteReceived(std::string_view bytes, size_t maxChars) {
    std::string out;
    size_t chars = 0;
    for (size_t i = 0; i < bytes.size();) {
        if (chars == maxChars) {
            out += "...";
            break;
        }
        const size_t at = i;
        char32_t c = 0;
        if (!NextCodePoint(bytes, i, c) || IsUnsafeCodePoint(c))
            out += kReplacement;
        else
            out.append(bytes.substr(at, i - at));
        ++chars;
    }
    return out;
}
