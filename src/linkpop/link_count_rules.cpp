/*
 * Finds result counts in search result pages by looking for fixed phrases and cutting the text
 * around them. ReadLinkCounts prepares the reply and passes one string by reference through the
 * four extract routines. A routine can cut that string even when it returns no count, so changing
 * the order or a cut in one routine can change what the later ones find.
 */
#include "linkpop/link_count_rules.h"

#include "common/strip_tags.h"
#include "common/text.h"

#include <string_view>

namespace {

constexpr size_t npos = std::string::npos;

bool IsWhite(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string TrimWhite(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && IsWhite(s[b]))
        ++b;
    while (e > b && IsWhite(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

std::string TrimWhiteLeft(const std::string& s) {
    size_t b = 0;
    while (b < s.size() && IsWhite(s[b]))
        ++b;
    return s.substr(b);
}

std::string WithoutChar(std::string s, char c) {
    std::erase(s, c);
    return s;
}

// The text becomes what follows the first marker; false (text unchanged) without it.
bool After(std::string& text, std::string_view marker) {
    const size_t at = text.find(marker);
    if (at == npos)
        return false;
    text.erase(0, at + marker.size());
    return true;
}

bool Contains(const std::string& text, std::string_view marker) {
    return text.find(marker) != npos;
}

} // namespace

std::optional<std::string> ExtractAltavista(std::string& text) {
    // This is tested before any cut: the sentence begins with "AltaVista found ", which the next
    // step removes, so a later search for it would fail.
    const bool bNoDocument = Contains(text, "AltaVista found no document matching your query.");
    // The returned count is a copy without commas, while the text is cut only up to the marker:
    // "AltaVista found 1,234 results" gives "1234" and leaves "1,234 results".
    if (After(text, "AltaVista found ")) {
        const size_t r = text.find(" results");
        if (r != npos)
            return WithoutChar(text.substr(0, r), ',');
    }
    if (After(text, "We found about ")) {
        const size_t r = text.find(" results");
        if (r != npos)
            return WithoutChar(text.substr(0, r), ',');
    }
    if (After(text, "We found ")) {
        const size_t r = text.find(" results");
        if (r != npos)
            return WithoutChar(text.substr(0, r), ',');
        return std::nullopt;
    }
    // For "We have 1 page found." the text is cut to "We have 1", and what follows the last blank,
    // "1", is the count. Without a blank before the number there is no count.
    const size_t page = text.find(" page found.");
    if (page != npos) {
        text.erase(page);
        const size_t blank = text.rfind(' ');
        if (blank == npos)
            return std::nullopt;
        text.erase(0, blank + 1);
        return text;
    }
    // The whole text becomes "0", so the later routines find none of their phrases in this reply.
    if (bNoDocument) {
        text = "0";
        return text;
    }
    return std::nullopt;
}

std::optional<std::string> ExtractLycos(std::string& text) {
    if (After(text, "Showing Results ")) {
        // The result is ignored because the text simply stays as it is without "of". From "1 thru
        // 10 of 1,234)" the steps below make "1,234"; commas stay in.
        After(text, "of");
        const size_t close = text.find(')');
        if (close != npos) {
            text.erase(close);
            text = TrimWhite(WithoutChar(text, '('));
            return text;
        }
    }
    const size_t found = text.find(" Web sites were found in ");
    if (found != npos) {
        text.erase(found);
        ReplaceAll(text, "&nbsp;", " ");
        // The blank before the number must lie within the last ten characters. "found 1,234" is
        // cut to "ound 1,234" and gives "1,234".
        if (text.size() > 10)
            text.erase(0, text.size() - 10);
        const size_t blank = text.rfind(' ');
        if (blank == npos)
            return std::nullopt;
        text.erase(0, blank + 1);
        return text;
    }
    if (Contains(text, "Sorry, your search yielded no results")) {
        text = "0";
        return text;
    }
    return std::nullopt;
}

std::optional<std::string> ExtractGoogle(std::string& text) {
    if (!Contains(text, "Google Search"))
        return std::nullopt;
    if (After(text, " of about ")) {
        ReplaceAll(text, "&nbsp;", " ");
        // Line breaks become blanks so that the number may end at either one: "1.230" followed by
        // a line break gives "1230".
        for (char& c : text)
            if (c == '\n' || c == '\r')
                c = ' ';
        const size_t blank = text.find(' ');
        if (blank == npos)
            return std::nullopt;
        text.erase(blank);
        text = WithoutChar(text, '.');
        return text;
    }
    if (Contains(text, "No results found. Please") ||
        Contains(text, "did not match any documents")) {
        text = "0";
        return text;
    }
    return std::nullopt;
}

std::optional<std::string> ExtractMsn(std::string& text) {
    if (!Contains(text, "MSN Search"))
        return std::nullopt;
    if (After(text, " of about ")) {
        // Leading white goes first, or the blank found next could be the one before the number and
        // the count would be empty.
        text = TrimWhiteLeft(text);
        const size_t blank = text.find(' ');
        if (blank == npos)
            return std::nullopt;
        text.erase(blank);
        // Only a blank ends the number, so a line break just before that blank is still attached
        // and is trimmed here.
        text = TrimWhite(text);
        return text;
    }
    if (Contains(text, "Sorry, no results were found ")) {
        text = "0";
        return text;
    }
    return std::nullopt;
}

std::vector<LinkCountReport> ReadLinkCounts(std::string body) {
    // The reply is handled as NUL-terminated text.
    const size_t nul = body.find('\0');
    if (nul != npos)
        body.erase(nul);
    StripTags(body);

    std::vector<LinkCountReport> reports;
    // Each routine is paired with its engine index because the running order differs from the
    // index order: Google, index 3, runs before MSN, index 2.
    const struct {
        std::optional<std::string> (*routine)(std::string&);
        int engine;
    } order[] = {{ExtractAltavista, kEngineAltavista},
                 {ExtractLycos, kEngineLycos},
                 {ExtractGoogle, kEngineGoogle},
                 {ExtractMsn, kEngineMsn}};
    // The routines return copies, so moving a count into its report leaves body as the next
    // routine needs it.
    for (const auto& step : order)
        if (auto count = step.routine(body))
            reports.push_back({step.engine, std::move(*count)});
    return reports;
}
