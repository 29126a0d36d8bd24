/*
 * Turns typed addresses, count texts and status texts into the strings and numbers the link
 * popularity page works with. The engine index 0..3 ties the name table to the query templates, so
 * both must keep the same order. LinkPopQueryUrl encodes an address but does not normalise it; a
 * caller that wants the normal form runs NormaliseAddress first. Nothing here keeps state between
 * calls.
 */
#include "linkpop/link_pop_text.h"

#include "common/text.h"

#include <algorithm>

namespace {

constexpr std::string_view kNames[] = {"Altavista", "Lycos", "MSN", "Google"};

struct QueryTemplate {
    std::string_view path;
    std::string_view query;
};
// Same order as kNames. The range checks below use a plain 4, so another engine needs a row in
// both tables and a new limit in each check.
constexpr QueryTemplate kTemplates[] = {
    {"/sites/search/web", "q=link:{D}%20-host:{D}&kl=XX"},
    {"/default.asp", "lpv=1&loc=searchhp&query=link%3A{D}"},
    {"/results.asp", "q=linkdomain:{D}"},
    {"/search", "hl=en&lr=&safe=off&q=link:{D}"},
};

bool IsWhite(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

std::string EncodeForQuery(std::string_view s) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        // An address that is already encoded ("%7E") goes out as typed; only a "%" that starts
        // no escape is data.
        const bool bEscape = c == '%' && i + 2 < s.size() && IsHex(s[i + 1]) && IsHex(s[i + 2]);
        // '&' is 0x26 and goes out as "%26", high digit first.
        if (c == '#' || c == '&' || c == '+' || (c == '%' && !bEscape)) {
            out += '%';
            out += hex[(static_cast<unsigned char>(c) >> 4) & 0xF];
            out += hex[static_cast<unsigned char>(c) & 0xF];
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

std::string_view EngineName(int engine) {
    if (engine < 0 || engine >= 4)
        return {};
    return kNames[engine];
}

int EngineOfText(std::string_view text) {
    // Index order decides, not the place in the text: with "Google" before "Lycos" the result is
    // still 1. Case must match.
    for (int i = 0; i < 4; ++i)
        if (text.find(kNames[i]) != std::string_view::npos)
            return i;
    return -1;
}

std::string EngineProgressFormat(int engine) {
    return std::string(EngineName(engine)) + ": %d bytes transferred.";
}

std::string NormaliseAddress(std::string_view address) {
    size_t b = 0, e = address.size();
    while (b < e && IsWhite(address[b]))
        ++b;
    while (e > b && IsWhite(address[e - 1]))
        --e;
    std::string out = ToLowerLocale(address.substr(b, e - b));
    const size_t at = out.find("http://");
    if (at != std::string::npos)
        out.erase(0, at + 7);
    return out;
}

std::string LinkPopQueryUrl(int engine, std::string_view host, std::string_view address) {
    if (engine < 0 || engine >= 4)
        return {};
    std::string url = "http://";
    url += host;
    url += kTemplates[engine].path;
    url += '?';
    std::string query(kTemplates[engine].query);
    // Only the address is encoded, before it goes in, so the template's own '&' and "%20" keep
    // their meaning.
    ReplaceAll(query, "{D}", EncodeForQuery(address));
    return url + query;
}

int CountValue(std::string_view countText) {
    std::string s(countText);
    std::erase(s, ',');
    return LeadingInt(s);
}

std::optional<std::string> PlainCount(std::string_view countText, int& value) {
    std::string s(countText);
    std::erase(s, ',');
    const int n = LeadingInt(s);
    // The round trip is the test: "1,234" becomes "1234" and passes, while "01234" reads back as
    // "1234" and fails. On failure value is left untouched.
    if (std::to_string(n) != s)
        return std::nullopt;
    value = n;
    return s;
}

bool SplitCountMessage(std::string_view text, intptr_t countLength, std::string& count,
                       std::string& site) {
    size_t amp = std::string_view::npos;
    // With "1&nbsp;234&example.com" and length 10 the split falls after "234"; the first '&' would
    // cut at 1. The sign is tested before the cast, which would make a negative length huge.
    if (countLength >= 0 && static_cast<size_t>(countLength) < text.size() &&
        text[static_cast<size_t>(countLength)] == '&')
        amp = static_cast<size_t>(countLength);
    else
        amp = text.find('&');
    if (amp == std::string_view::npos)
        return false;
    count = std::string(text.substr(0, amp));
    site = std::string(text.substr(amp + 1));
    return true;
}

std::string StatusPart(std::string_view text) {
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos)
        return std::string(text);
    // substr throws beyond the end, so "Lycos:" (colon at 5, size 6) is held to 6 and gives an
    // empty text.
    const size_t from = std::min(text.size(), colon + 2);
    return std::string(text.substr(from));
}

int BarRangeOf(int nBarRange) {
    return static_cast<int>(static_cast<unsigned>(nBarRange) & 0xFFFFu);
}

int BarPositionOf(int n, int range) {
    // std::clamp needs its low bound not above the high one, hence the max for a negative range.
    return std::clamp(n, 0, std::max(range, 0));
}

bool AddToLinkPopHistory(std::vector<std::string>& list, std::string_view text, int historySize) {
    const std::string entry = Trim(text);
    if (entry.empty())
        return false;
    auto same = std::find_if(list.begin(), list.end(),
                             [&](const std::string& item) { return EqualNoCase(item, entry); });
    // At most one entry leaves per call, before the insert: with historySize 20 the list grows to
    // 21 entries and then stays there. The empty test matters for a negative historySize.
    if (same != list.end())
        list.erase(same);
    else if (static_cast<int>(list.size()) > historySize && !list.empty())
        list.pop_back();
    list.insert(list.begin(), entry);
    return true;
}
