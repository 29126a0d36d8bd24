// The Alexa details rules on small replies.
#include "sitepop/alexa_details.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

// Checks how the text of a reply becomes a rank and a link count, how these figures are shown, and
// how the details address is made from a typed site. The extraction table and the reply files
// cover the same path at two levels: ExtractAlexaDetails takes the figures from a body, while
// ReadAlexaReply also decides what kind of reply it is. ReadReply loads a reply file in binary
// mode, so its line ends arrive unchanged, and reports an empty result, so a missing file is not
// taken for an empty reply.
std::string ReadReply(const std::string& name) {
    std::ifstream in(std::string(LEXORIA_TEST_DATA) + "/sitepop/" + name, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    EXPECT_FALSE(out.str().empty()) << name;
    return out.str();
}

// The found flag is true as soon as one known section is complete, even if it brings no figure. A
// figure that was not read has its default, 100000 for the rank and 0 for the links.
struct ExtractCase {
    const char* name;
    std::string body;
    bool found;
    int rank;
    int links;
};

// A section counts only with its closing tag, </a> for the rank and </li> for the links. "#1,234"
// reads 1234, as the sign and the separators are skipped, and a complete section without digits
// reads 0 instead of the default. Figures too large for an int stop at 2147483647.
const ExtractCase kExtract[] = {
    {"empty", "", false, 100000, 0},
    {"unrelated page", "<html><p>Rank: 5, links: 6</p></html>", false, 100000, 0},
    {"rank after the site name and colon",
     "Traffic Rank for <a href=\"/d\">x.com</a>: <a href=\"/t\">#1,234</a>", true, 1234, 0},
    {"rank without a colon", "Traffic Rank for  <b>77</b></a>", true, 77, 0},
    {"rank section without its end keeps the default", "Traffic Rank for x.com: 55", false, 100000,
     0},
    {"rank text that is not a number reads 0", "Traffic Rank for x.com: <a>none</a>", true, 0, 0},
    {"nbsp and separators", "Traffic Rank for x: #&nbsp;12,345,678</a>", true, 12345678, 0},
    {"a second colon inside the figure", "Traffic Rank for x: <b>rank: 42</b></a>", true, 42, 0},
    {"links only: rank stays below the limit",
     "<li>Other sites that link to this site: <a href=\"/ls\">1,234</a></li>", true, 100000, 1234},
    {"links without their end keep the default", "Other sites that link to this site: 99", false,
     100000, 0},
    {"online since alone", "<li><b>Online Since:</b> 1-Jan-1999</li>", true, 100000, 0},
    {"encoded slash and question mark", "Other sites that link to this site:%2F%3F 8</li>", true,
     100000, 0},
    {"links of several thousands", "Other sites that link to this site:</b> #9,999</li>", true,
     100000, 9999},
    // An open tag at the end of the rank text must not eat the links figure.
    {"open tag in one figure, then the next",
     "Traffic Rank for x: 5 <b</a> Other sites that link to this site: 6</li>", true, 5, 6},
    {"huge figures saturate", "Traffic Rank for x: 99999999999999</a>", true, 2147483647, 0},
};

} // namespace

TEST(AlexaRules, ExtractTable) {
    for (const ExtractCase& c : kExtract) {
        SCOPED_TRACE(c.name);
        // Neither value is a possible result, so the check fails if the function leaves an
        // argument unset, also when it finds nothing.
        int rank = -7, links = -7;
        EXPECT_EQ(ExtractAlexaDetails(c.body, rank, links), c.found);
        EXPECT_EQ(rank, c.rank);
        EXPECT_EQ(links, c.links);
    }
}

TEST(AlexaRules, ReplyFixtures) {
    // -1 stands for a reply that says there is no rank. It differs from 100000 and 0, the defaults
    // kept when no figure was found.
    struct Case {
        const char* file;
        AlexaOutcome outcome;
        int rank;
        int links;
    } cases[] = {
        {"details.html", AlexaOutcome::Details, 1234, 5678},
        {"details_update.html", AlexaOutcome::Details, 987, 43},
        // The no-rank marker wins over the error page and over any figure.
        {"no_rank.html", AlexaOutcome::NoRank, -1, -1},
        {"software_error.html", AlexaOutcome::SoftwareError, 100000, 0},
        {"unrelated.html", AlexaOutcome::Nothing, 100000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const AlexaReply r = ReadAlexaReply(ReadReply(c.file));
        EXPECT_EQ(r.outcome, c.outcome);
        EXPECT_EQ(r.nRank, c.rank);
        EXPECT_EQ(r.nLinks, c.links);
    }
}

TEST(AlexaRules, LineEndsAndTabsAreDroppedBeforeTheMarkersAreSought) {
    // Only the line end and the tab go, the spaces stay: the text becomes "Traffic: <Top 100,000"
    // and the marker matches.
    EXPECT_EQ(ReadAlexaReply("ALT=\"Traffic:\r\n <Top \t100,000").outcome, AlexaOutcome::NoRank);
    EXPECT_EQ(ReadAlexaReply("<H1>Software\n error:</H1>").outcome, AlexaOutcome::SoftwareError);
    // Case matters for the markers.
    EXPECT_EQ(ReadAlexaReply("<h1>Software error:</h1>").outcome, AlexaOutcome::Nothing);
    EXPECT_EQ(ReadAlexaReply("alt=\"Traffic: <Top 100,000").outcome, AlexaOutcome::Nothing);
    // Dropping the line end also joins digits: "1", CR LF and "2" read as 12.
    const AlexaReply r = ReadAlexaReply("Other sites that link\n to this site: 1\r\n2</li>");
    EXPECT_EQ(r.outcome, AlexaOutcome::Details);
    EXPECT_EQ(r.nLinks, 12);
}

TEST(AlexaRules, FigureTexts) {
    EXPECT_EQ(RankText(-1), "-");
    EXPECT_EQ(RankText(0), "0");
    // Exactly 100000 is the default for a rank that was not found, so it alone is shown as a
    // limit; 99999 and 100001 are plain numbers.
    EXPECT_EQ(RankText(100000), "< 100000");
    EXPECT_EQ(RankText(99999), "99999");
    EXPECT_EQ(RankText(100001), "100001");
    EXPECT_EQ(LinksText(-5), "-");
    EXPECT_EQ(LinksText(0), "0");
    // Links have no such limit, so the same number is shown as it is.
    EXPECT_EQ(LinksText(100000), "100000");
}

// The site is appended without any escaping: its scheme, space, slash and second question mark all
// appear in the address.
TEST(AlexaRules, DetailsAddressTakesTheSiteAsTyped) {
    EXPECT_EQ(AlexaDetailsUrlFor("www.alexa.com", "example.com"),
              "http://www.alexa.com/data/details?url=example.com");
    EXPECT_EQ(AlexaDetailsUrlFor("127.0.0.1:81", "https://a b/c?d"),
              "http://127.0.0.1:81/data/details?url=https://a b/c?d");
}

TEST(AlexaRules, OnlyALeadingHttpPrefixIsDropped) {
    struct {
        const char* typed;
        const char* kept;
    } cases[] = {
        {"http://example.com", "example.com"},
        {"HTTP://Example.com", "Example.com"},
        {"HtTp://x", "x"},
        {"https://example.com", "https://example.com"},
        {"example.com", "example.com"},
        {"http://", ""},
        {"http:/", "http:/"},
        // A prefix inside the text belongs to the site's own address.
        {"example.com/?to=http://other", "example.com/?to=http://other"},
        {" http://x", "x"},
        {"\t HTTP://example.com/ \r\n", "example.com/"},
        {"  example.com ", "example.com"},
        {"  ", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WithoutHttpPrefix(c.typed), c.kept) << c.typed;
}
