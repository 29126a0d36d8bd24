/*
 * Builds the details page address, reads the page's figures and turns them into list texts. A
 * downloaded body enters at ReadAlexaReply, which drops line ends and tabs, tests for the two
 * special pages and only then lets ExtractAlexaDetails search for the figures. The figures are
 * found by fixed, case-sensitive pieces of the page's text, so a change in its wording ends in
 * AlexaOutcome::Nothing or in default values. No state is kept between calls.
 */
#include "sitepop/alexa_details.h"

#include "common/strip_tags.h"
#include "common/text.h"

namespace {

constexpr std::string_view kNoRankMarker = "ALT=\"Traffic: <Top 100,000";
constexpr std::string_view kSoftwareError = "<H1>Software error:</H1>";
constexpr std::string_view kRankStart = "Traffic Rank for ";
constexpr std::string_view kRankEnd = "</a>";
constexpr std::string_view kOnlineSince = "Online Since:";
constexpr std::string_view kLinksStart = "Other sites that link to this site:";
constexpr std::string_view kLinksEnd = "</li>";

void EraseAll(std::string& s, std::string_view what) {
    ReplaceAll(s, what, "");
}

// What follows the first colon, trimmed; the text itself without a colon.
std::string AfterFirstColon(const std::string& s) {
    const size_t colon = s.find(':');
    return colon == std::string::npos ? s : Trim(std::string_view(s).substr(colon + 1));
}

// The clean-up both numbers get before they are read.
int ReadFigure(std::string text) {
    // Tags go first, then the grouping commas, so that "<b>1,234</b>" is read as 1234.
    StripTags(text);
    EraseAll(text, "\n\r");
    EraseAll(text, ",");
    EraseAll(text, "#");
    text = Trim(text);
    return LeadingInt(text);
}

} // namespace

std::string AlexaDetailsUrlFor(std::string_view host, std::string_view site) {
    std::string url = "http://";
    url += host;
    url += "/data/details?url=";
    url += site;
    return url;
}

std::string RankText(int nRank) {
    if (nRank < 0)
        return "-";
    // Exactly 100000 stands for the below-limit case, so 99999 and 100001 are shown as plain
    // numbers but 100000 is not.
    if (nRank == kRankBelowLimit)
        return "< " + std::to_string(kRankBelowLimit);
    return std::to_string(nRank);
}

std::string LinksText(int nLinks) {
    return nLinks < 0 ? "-" : std::to_string(nLinks);
}

bool ExtractAlexaDetails(std::string body, int& nRank, int& nLinks) {
    nRank = kRankBelowLimit;
    nLinks = 0;
    bool found = false;
    // The markers hold plain spaces, so the entities must be replaced before any search.
    ReplaceAll(body, "&nbsp;", " ");
    ReplaceAll(body, "%2F", "/");
    ReplaceAll(body, "%3F", "?");

    const size_t rankAt = body.find(kRankStart);
    if (rankAt != std::string::npos) {
        std::string text = TrimLeft(std::string_view(body).substr(rankAt + kRankStart.size()));
        // The site's name follows "Traffic Rank for ", then a colon and the figure.
        if (text.find(':') != std::string::npos)
            text = AfterFirstColon(text);
        // Without the closing tag the section counts as absent: the rank keeps its default and
        // found is not set here.
        const size_t end = text.find(kRankEnd);
        if (end != std::string::npos) {
            text.resize(end);
            ReplaceAll(text, "&nbsp;", " ");
            StripTags(text);
            EraseAll(text, "\n\r");
            EraseAll(text, ",");
            EraseAll(text, "#");
            // "example.com: <a>1,234</a>" has become "1234" by now. The second cut matters only
            // when a colon is still left once the tags are gone; otherwise the text passes
            // unchanged.
            text = AfterFirstColon(Trim(text));
            nRank = LeadingInt(text);
            found = true;
        }
    }

    // This section gives no figure, but it proves a details page, so the defaults 100000 and 0
    // then count as the result.
    if (body.find(kOnlineSince) != std::string::npos)
        found = true;

    const size_t linksAt = body.find(kLinksStart);
    if (linksAt != std::string::npos) {
        std::string text = body.substr(linksAt + kLinksStart.size());
        const size_t end = text.find(kLinksEnd);
        if (end != std::string::npos) {
            text.resize(end);
            nLinks = ReadFigure(std::move(text));
            found = true;
        }
    }
    return found;
}

AlexaReply ReadAlexaReply(std::string body) {
    EraseAll(body, "\n");
    EraseAll(body, "\r");
    EraseAll(body, "\t");
    AlexaReply reply;
    // Tested before the extraction, which would otherwise report the default rank of 100000
    // instead of -1.
    if (body.find(kNoRankMarker) != std::string::npos) {
        reply.outcome = AlexaOutcome::NoRank;
        reply.nRank = -1;
        reply.nLinks = -1;
        return reply;
    }
    if (body.find(kSoftwareError) != std::string::npos) {
        // The figures keep the defaults of AlexaReply here; the outcome has to be looked at before
        // them.
        reply.outcome = AlexaOutcome::SoftwareError;
        return reply;
    }
    if (ExtractAlexaDetails(std::move(body), reply.nRank, reply.nLinks))
        reply.outcome = AlexaOutcome::Details;
    return reply;
}

std::string WithoutHttpPrefix(std::string_view typed) {
    // Blanks around a pasted address would hide the prefix and make a second row of a site.
    const std::string trimmed = Trim(typed);
    // A view into trimmed, so the results below are copied out before trimmed goes away.
    const std::string_view site = trimmed;
    constexpr std::string_view kPrefix = "http://";
    if (site.size() >= kPrefix.size()) {
        bool same = true;
        for (size_t i = 0; i < kPrefix.size() && same; ++i) {
            char c = site[i];
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
            same = c == kPrefix[i];
        }
        if (same)
            return std::string(site.substr(kPrefix.size()));
    }
    return std::string(site);
}
