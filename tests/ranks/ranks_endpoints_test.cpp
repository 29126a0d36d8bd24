// The lists' addresses in endpoints.ini, section [ranks].
#include "resources/endpoints.h"

#include <gtest/gtest.h>

namespace {

TEST(RanksEndpoints, WholeAddressesOverrideTheDefaults) {
    const CEndpoints def;
    EXPECT_EQ(def.ranksTranco, "https://tranco-list.eu/top-1m.csv.zip");
    EXPECT_EQ(def.ranksTrancoId, "https://tranco-list.eu/top-1m-id");
    EXPECT_EQ(def.ranksMajestic, "https://downloads.majestic.com/majestic_million.csv");

    const CEndpoints ep = ParseEndpoints("[ranks]\n"
                                         "tranco = http://127.0.0.1:4000/top-1m.csv.zip\n"
                                         "TRANCO_ID=http://127.0.0.1:4000/id?x=1\n"
                                         "[sitepop]\nalexa = 127.0.0.1:4001\n");
    EXPECT_EQ(ep.ranksTranco, "http://127.0.0.1:4000/top-1m.csv.zip");
    EXPECT_EQ(ep.ranksTrancoId, "http://127.0.0.1:4000/id?x=1");
    EXPECT_EQ(ep.ranksMajestic, def.ranksMajestic);
    EXPECT_EQ(ep.alexaDetails, "127.0.0.1:4001");
}

TEST(RanksEndpoints, BadAddressesLeaveTheDefaults) {
    const char* bad[] = {"127.0.0.1:4000/top.zip", "ftp://host/list.zip",
                         "file:///etc/passwd",     "http://",
                         "http://a b/c",           "http://host/\x01"};
    for (const char* value : bad) {
        const CEndpoints ep = ParseEndpoints(std::string("[ranks]\ntranco = ") + value + "\n");
        EXPECT_EQ(ep.ranksTranco, CEndpoints().ranksTranco) << value;
    }
    // A host key is still a host: an address there is refused as before.
    EXPECT_EQ(ParseEndpoints("[sitepop]\nalexa = http://x/\n").alexaDetails, "www.alexa.com");
    // The same key names in other sections do nothing.
    EXPECT_EQ(ParseEndpoints("[keywords]\ntranco = http://x/\n").ranksTranco,
              CEndpoints().ranksTranco);
}

} // namespace
