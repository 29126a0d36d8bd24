/*
 * Turns a source's reply page into rows of words and counts. Each source's function finds its
 * markers, copies out the region, turns link or cell boundaries into "|" while the tags are still
 * there, strips the markup and hands the list to SplitSuggestionPairs. Sources without counts get
 * "-" in the count's place, so one pair reader serves them all. RulesForUrl picks the rule set
 * from the URL and ApplySuggestionRules runs it; nothing is kept between calls.
 */
#include "keywords/suggestion_rules.h"

#include "common/strip_tags.h"
#include "common/text.h"

#include <algorithm>

namespace {

constexpr std::string_view kWhite = " \t\n\v\f\r";

bool Contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// Erases these characters without putting a space in their place, so "red\ncar" becomes "redcar".
void RemoveLineBreaksAndTabs(std::string& s) {
    s.erase(std::remove_if(s.begin(), s.end(),
                           [](char c) { return c == '\r' || c == '\n' || c == '\t'; }),
            s.end());
}

void TrimSet(std::string_view& s, std::string_view set) {
    const size_t b = s.find_first_not_of(set);
    // Nothing but set characters: the result is an empty view. Going on would call substr with
    // npos, which throws.
    if (b == std::string_view::npos) {
        s = {};
        return;
    }
    s = s.substr(b, s.find_last_not_of(set) - b + 1);
}

bool IsCont(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// True when the 0xA0 byte at the end of s completes a proper UTF-8 character other than
// the no-break space; such a byte belongs to a letter ("à", "Р") and must stay.
bool EndsInUtf8Letter(std::string_view s) {
    // Needs a non-empty s, which the caller checks first.
    size_t lead = s.size() - 1;
    // Steps back over continuation bytes, at most three, since a UTF-8 character has no more than
    // four bytes.
    while (lead > 0 && lead + 4 > s.size() && IsCont(static_cast<unsigned char>(s[lead])))
        --lead;
    const unsigned char c = static_cast<unsigned char>(s[lead]);
    // Length announced by the lead byte. ASCII, stray continuation bytes, C0, C1 and anything
    // above F4 cannot lead a longer character and give 0.
    const size_t len = c >= 0xF0 && c <= 0xF4  ? 4
                       : c >= 0xE0 && c < 0xF0 ? 3
                       : c >= 0xC2 && c < 0xE0 ? 2
                                               : 0;
    // The announced length must end exactly at the end of s. For C3 A0 ("à") lead is 0 and len 2,
    // so the byte stays; for "a" followed by a lone A0 the walk stops at "a", len is 0, and the
    // byte counts as a single-byte no-break space.
    if (len == 0 || lead + len != s.size())
        return false;
    return !(len == 2 && c == 0xC2); // C2 A0 is the no-break space itself
}

// Dots and no-break spaces off both ends: the byte 0xA0, and in UTF-8 text its two-byte
// form, but never the last byte of a UTF-8 letter.
void TrimDotsAndNoBreakSpaces(std::string_view& s) {
    for (;;) {
        if (s.empty())
            return;
        const unsigned char f = static_cast<unsigned char>(s.front());
        // At the front a bare A0 can go without a check, because no UTF-8 character starts with
        // it.
        if (f == '.' || f == 0xA0) {
            s.remove_prefix(1);
        } else if (f == 0xC2 && s.size() >= 2 && static_cast<unsigned char>(s[1]) == 0xA0) {
            s.remove_prefix(2);
        } else {
            break;
        }
    }
    for (;;) {
        if (s.empty())
            return;
        const unsigned char b = static_cast<unsigned char>(s.back());
        if (b == '.') {
            s.remove_suffix(1);
        } else if (b == 0xA0) {
            // The two-byte form is tested first so that C2 leaves together with A0 and no half
            // character stays behind.
            if (s.size() >= 2 && static_cast<unsigned char>(s[s.size() - 2]) == 0xC2)
                s.remove_suffix(2);
            else if (EndsInUtf8Letter(s))
                break;
            else
                s.remove_suffix(1);
        } else {
            break;
        }
    }
}

// "|-|" in front, then everything up to and including the first "|" goes: "-|" in front.
std::string WithLeadingDashField(const std::string& text) {
    // Puts a count before the first word. "shoes|-|boots|-|" becomes "-|shoes|-|boots|-|", which
    // reads as (-, shoes), (-, boots) and a last "-" with an empty word, which is dropped.
    std::string out;
    out.reserve(text.size() + 2);
    out += "-|";
    out += text;
    return out;
}

SuggestionResult Outcome(SuggestionOutcome o) {
    SuggestionResult r;
    r.outcome = o;
    return r;
}

} // namespace

bool OvertureUnavailable(std::string_view reply) {
    return Contains(reply, kOvertureUnavailable);
}

// Takes two fields per round: "12|shoes|7|boots" gives counts 12, 7 and words shoes, boots. The
// last word needs no closing bar, but a text with no bar at all gives no rows.
SuggestionResult SplitSuggestionPairs(std::string_view text) {
    SuggestionResult r;
    r.outcome = SuggestionOutcome::Rows;
    size_t pos = 0;
    for (;;) {
        const size_t bar = text.find('|', pos);
        if (bar == std::string_view::npos)
            break;
        std::string_view first = text.substr(pos, bar - pos);
        pos = bar + 1;
        std::string_view second;
        const size_t bar2 = text.find('|', pos);
        bool last = false;
        if (bar2 != std::string_view::npos) {
            second = text.substr(pos, bar2 - pos);
            pos = bar2 + 1;
        } else {
            second = text.substr(pos);
            last = true;
        }
        // Both bars are already consumed here, so dropping a pair does not shift the later ones.
        // The test sees the untrimmed fields: a count of blanks alone passes and is stored as an
        // empty string.
        if (!first.empty() && !second.empty()) {
            TrimSet(first, kWhite);
            TrimSet(second, kWhite);
            // Dots go after white space, which would otherwise hide them: " 12. " becomes "12."
            // and then "12".
            TrimSet(first, ".");
            TrimDotsAndNoBreakSpaces(second);
            std::string f(first), s(second);
            CutLongText(f);
            CutLongText(s);
            if (!s.empty() && s != "[" && s != "]") {
                r.counts.push_back(std::move(f));
                r.words.push_back(std::move(s));
            }
        }
        if (last)
            break;
    }
    return r;
}

SuggestionResult ApplyLycosRules(std::string reply) {
    static constexpr std::string_view kMarkers[] = {"refinebox\">", "refinebox\" class=\"ls\">",
                                                    "NARROW YOUR SEARCH:"};
    size_t start = std::string::npos;
    // The order of the list decides, not the position in the reply: the first marker found at all
    // is used, even if a later one stands further up the page.
    for (std::string_view marker : kMarkers) {
        const size_t hit = reply.find(marker);
        if (hit != std::string::npos) {
            start = hit + marker.size();
            break;
        }
    }
    if (start == std::string::npos)
        return Outcome(SuggestionOutcome::NoSuggestions);
    // Searched from the marker on, so the end of an earlier table cannot match.
    const size_t end = reply.find("</table>", start);
    if (end == std::string::npos)
        return Outcome(SuggestionOutcome::NoSuggestions);
    std::string text = reply.substr(start, end - start);
    reply.clear();
    // Must run before StripTags, since the closing link tag is the only thing marking where one
    // suggestion ends.
    ReplaceAll(text, "</a>", "|-|");
    StripTags(text);
    RemoveLineBreaksAndTabs(text);
    ReplaceAll(text, "&amp;", "&");
    // As plain spaces, these are trimmed off the ends of fields with the other white space.
    ReplaceAll(text, "&nbsp;", " ");
    return SplitSuggestionPairs(WithLeadingDashField(text));
}

SuggestionResult ApplyOvertureRules(std::string reply, std::string_view url) {
    // Tested before the markers, so a reply with this notice gives ToolDown whatever else it
    // holds.
    if (OvertureUnavailable(reply))
        return Outcome(SuggestionOutcome::ToolDown);
    const size_t marker = reply.find("Search Term</font>");
    if (marker == std::string::npos)
        return Outcome(SuggestionOutcome::NoSuggestions);
    // Keep from the "</font>" on.
    std::string text = reply.substr(marker + 11);
    reply.clear();
    // In this source's table the entity separates fields, so it becomes a bar here and not a space
    // as in the other rules.
    ReplaceAll(text, "&nbsp;", "|");
    const size_t end = text.find("</table>");
    // Without a table end the text becomes empty, and the outcome is Rows with no entries rather
    // than NoSuggestions.
    text.resize(end == std::string::npos ? 0 : end);
    // In this layout the opening cell tags mark the fields. "</font></td><td
    // align=right>12</td><td>shoes</td>" is "|12|shoes" once stripped, and "12|shoes" after the
    // cut at the first bar below.
    if (Contains(url, "https://")) {
        ReplaceAll(text, "<td align=right>", "|");
        ReplaceAll(text, "<td>", "|");
    }
    StripTags(text);
    RemoveLineBreaksAndTabs(text);
    ReplaceAll(text, "&amp;", "&");
    // What stands before the first bar is the rest of the heading; left in, it would be read as a
    // count and shift every pair by one.
    const size_t bar = text.find('|');
    if (bar != std::string::npos)
        text.erase(0, bar + 1);
    return SplitSuggestionPairs(text);
}

SuggestionResult ApplyTeomaRules(std::string reply) {
    static constexpr std::string_view kHead = "resultsSectionHeadRefineText.gif";
    const size_t head = reply.find(kHead);
    if (head == std::string::npos)
        return Outcome(SuggestionOutcome::NoSuggestions);
    const size_t start = head + kHead.size();
    const size_t table = reply.find("<table", start);
    if (table == std::string::npos)
        return Outcome(SuggestionOutcome::NoSuggestions);
    // The box counts only if it opens before the next table. The search runs on a view of that
    // stretch, so box is relative to start: with start 100, table 500 and box 40, the text begins
    // at 140 and is 360 long.
    const size_t box =
        std::string_view(reply).substr(start, table - start).find("<div class=\"txtBox\">");
    if (box == std::string::npos)
        return Outcome(SuggestionOutcome::NoSuggestions);
    std::string text = reply.substr(start + box, table - start - box);
    reply.clear();
    // Only the label goes. Its link end still becomes "|-|", which leaves a pair with an empty
    // word that the pair reader drops.
    ReplaceAll(text, "Show All Refinements", "");
    ReplaceAll(text, "</a>", "|-|");
    StripTags(text);
    // This text carries the closing "-->" of a comment, so it is taken out only after StripTags
    // has run.
    ReplaceAll(text, "for now -LSK -->", "");
    RemoveLineBreaksAndTabs(text);
    ReplaceAll(text, "&amp;", "&");
    ReplaceAll(text, "&nbsp;", " ");
    return SplitSuggestionPairs(WithLeadingDashField(text));
}

SuggestionRules RulesForUrl(std::string_view fullUrl, const SuggestionRecognition& recognition) {
    // Only the scheme, host and path are the program's own: the query holds the seed as the
    // user typed it, and a seed must never choose which rules read the reply.
    const std::string_view url = fullUrl.substr(0, fullUrl.find_first_of("?#"));
    // The empty check matters because an empty text is found in every string and would claim all
    // URLs for its source.
    auto any = [url](const std::vector<std::string>& texts) {
        return std::any_of(texts.begin(), texts.end(),
                           [url](const std::string& t) { return !t.empty() && Contains(url, t); });
    };
    if (any(recognition.lycos))
        return SuggestionRules::Lycos;
    if (any(recognition.overture))
        return SuggestionRules::Overture;
    if (any(recognition.teoma))
        return SuggestionRules::Teoma;
    return SuggestionRules::None;
}

SuggestionResult ApplySuggestionRules(SuggestionRules rules, std::string reply,
                                      std::string_view url) {
    switch (rules) {
    case SuggestionRules::Lycos:
        // The reply is moved on, so a large page is not copied on its way to the rules.
        return ApplyLycosRules(std::move(reply));
    case SuggestionRules::Overture:
        return ApplyOvertureRules(std::move(reply), url);
    case SuggestionRules::Teoma:
        return ApplyTeomaRules(std::move(reply));
    case SuggestionRules::None:
        break;
    }
    return Outcome(SuggestionOutcome::NoMessage);
}
