#pragma once
// Reading the Alexa site details page: the address of the page for a site, and the traffic
// rank and linking-sites count in its HTML. Plain functions on bytes, any thread.
#include <string>
#include <string_view>

// Rank shown as the below-limit text: the site is outside the ranked top.
inline constexpr int kRankBelowLimit = 100000;

// "http://" host "/data/details?url=" site; the site goes in as typed (the transfer encodes
// blanks, control bytes and non-ASCII bytes on the wire).
std::string AlexaDetailsUrlFor(std::string_view host, std::string_view site);

// The list's texts for the figures: rank "-" (negative), "< 100000" (kRankBelowLimit) or the
// number; links "-" (negative) or the number.
std::string RankText(int nRank);
std::string LinksText(int nLinks);

// Fills rank (default kRankBelowLimit) and links (default 0) from a details page; true when
// the page has a rank, "Online Since:" or links section.
bool ExtractAlexaDetails(std::string body, int& nRank, int& nLinks);

enum class AlexaOutcome {
    NoRank,        // the site has no rank of its own: rank and links -1
    SoftwareError, // the service's error page
    Details,       // figures found
    Nothing,       // neither: an unrelated page
};

struct AlexaReply {
    AlexaOutcome outcome = AlexaOutcome::Nothing;
    int nRank = kRankBelowLimit;
    int nLinks = 0;
};

// The reply rules on a downloaded body (line ends and tabs are dropped first).
AlexaReply ReadAlexaReply(std::string body);

// The site as the list keeps it: blanks off both ends, then a leading "http://" in any letter
// case is dropped, nothing else ("https://" stays).
std::string WithoutHttpPrefix(std::string_view typed);
