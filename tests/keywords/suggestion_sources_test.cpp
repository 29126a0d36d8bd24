/*
 * Checks the query URLs built for each suggestion source and that those URLs lead back to the same
 * source's parsing rules. Hosts and recognition texts come from the endpoint settings, which are
 * shared state, so the fixture reloads them before and after each test. One test replaces them
 * through an endpoints.ini in a temporary program folder. The last one goes the whole way from an
 * address and a reply to the parsed words.
 */
#include "keywords/suggestion_sources.h"

#include "resources/endpoints.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

namespace {

// Each test reads its own endpoints.ini and leaves the defaults behind.
class SuggestionSources : public ::testing::Test {
protected:
    void SetUp() override { ReloadEndpoints(); }
    // The order matters: the folder object goes first, so that the reload cannot pick up the
    // endpoints.ini a test wrote there and carry its hosts into the next test.
    void TearDown() override {
        m_env.reset();
        ReloadEndpoints();
    }
    CTempProgramFolder& Env() { return *m_env; }
    // Created with the fixture object, which is new for each test, so the folder exists before
    // SetUp reloads the settings. Env() is valid until TearDown resets this pointer.
    std::unique_ptr<CTempProgramFolder> m_env = std::make_unique<CTempProgramFolder>();
};

// The seed goes into the URL unescaped, so its "&", "+" and "%" appear there as typed. The table
// also fixes how a source is chosen: letter case is ignored, backup wins over uk for Overture,
// Teoma and Lycos keep the same address when flags are set, and an unknown name gets the Lycos
// address.
TEST_F(SuggestionSources, QueryUrlsInsertTheSeedAsTyped) {
    const std::string seed = "fish & chips +50%";
    struct Case {
        const char* source;
        bool uk, backup;
        std::string url;
    };
    const Case cases[] = {
        {"Overture", false, false,
         "http://inventory.overture.com/d/searchinventory/suggestion/?term=" + seed},
        {"overture", true, false,
         "http://inventory.uk.overture.com/d/searchinventory/suggestion/?term=" + seed},
        {"Overture UK", true, false,
         "http://inventory.uk.overture.com/d/searchinventory/suggestion/?term=" + seed},
        {"OVERTURE UK", false, true,
         "https://secure.overture.com/s/dtc/center/sugKeywrd.jhtml;$sessionid$?function=search"
         "&width=610&origTerm=" +
             seed + "&_D:origTerm=+&_DARGS=/s/dtc/center/sugKeywrd.jhtml.1"},
        {"Overture", true, true,
         "https://secure.overture.com/s/dtc/center/sugKeywrd.jhtml;$sessionid$?function=search"
         "&width=610&origTerm=" +
             seed + "&_D:origTerm=+&_DARGS=/s/dtc/center/sugKeywrd.jhtml.1"},
        {"Teoma", false, false,
         "http://s.teoma.com/search?q=" + seed + "&qcat=1&qsrc=0&search.x=1&search.y=1"},
        {"teoma", false, true,
         "http://s.teoma.com/search?q=" + seed + "&qcat=1&qsrc=0&search.x=1&search.y=1"},
        {"Lycos", true, true,
         "http://search.lycos.com/main/default.asp?lpv=1&loc=searchhp&query=" + seed + "&x=0&y=0"},
        {"Anything else", false, false,
         "http://search.lycos.com/main/default.asp?lpv=1&loc=searchhp&query=" + seed + "&x=0&y=0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SuggestionQueryUrl(c.source, c.uk, c.backup, seed), c.url) << c.source;
    // An empty seed leaves "q=" without a value and the parameters after it in place.
    EXPECT_EQ(SuggestionQueryUrl("Teoma", false, false, ""),
              "http://s.teoma.com/search?q=&qcat=1&qsrc=0&search.x=1&search.y=1");
}

// Ties the two halves together: an address from the builder must be recognised by the configured
// table as its own source. If a default host changed without its recognition text, replies from it
// would find no rules.
TEST_F(SuggestionSources, DefaultHostsPassTheRecognitionTable) {
    struct Case {
        const char* source;
        bool uk, backup;
        SuggestionRules rules;
    };
    const Case cases[] = {
        {"Overture", false, false, SuggestionRules::Overture},
        {"Overture UK", true, false, SuggestionRules::Overture},
        {"Overture", false, true, SuggestionRules::Overture},
        {"Lycos", false, false, SuggestionRules::Lycos},
        {"Teoma", false, false, SuggestionRules::Teoma},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RulesForUrl(SuggestionQueryUrl(c.source, c.uk, c.backup, "teoma lycos")), c.rules)
            << c.source;
    // A seed that holds another source's recognition text keeps its own source's rules.
    const struct {
        const char* source;
        bool backup;
        const char* seed;
        SuggestionRules rules;
    } seeds[] = {
        {"Overture", false, "www.lycos.com", SuggestionRules::Overture},
        {"Overture", true, "search.lycos.com", SuggestionRules::Overture},
        {"Teoma", false, "goto.com", SuggestionRules::Teoma},
        {"Teoma", false, "lycos.com", SuggestionRules::Teoma},
        {"Lycos", false, "inventory.overture.com", SuggestionRules::Lycos},
    };
    for (const auto& c : seeds)
        EXPECT_EQ(RulesForUrl(SuggestionQueryUrl(c.source, false, c.backup, c.seed)), c.rules)
            << c.source << " " << c.seed;
}

// Hosts and recognition texts are separate settings, so moving a source takes an entry in both
// sections. Each source gets its own port, which shows up a mix-up between them. The Overture
// entry lists three texts parted by blanks, one for each of its hosts.
TEST_F(SuggestionSources, ConfigurationPointsSourcesAtOtherHosts) {
    Env().WriteFile("endpoints.ini", "[keywords]\n"
                                     "lycos = 127.0.0.1:4001\n"
                                     "teoma = 127.0.0.1:4002\n"
                                     "overture_inventory = 127.0.0.1:4003\n"
                                     "overture_inventory_uk = 127.0.0.1:4004\n"
                                     "overture_secure = 127.0.0.1:4005\n"
                                     "[recognize]\n"
                                     "lycos = 127.0.0.1:4001/\n"
                                     "overture = 127.0.0.1:4003/ 127.0.0.1:4004/ 127.0.0.1:4005/\n"
                                     "teoma = 127.0.0.1:4002/\n");
    // SetUp has already loaded the settings, so the file just written has no effect until this
    // second load.
    ReloadEndpoints();
    const std::string lycos = SuggestionQueryUrl("Lycos", false, false, "x");
    EXPECT_EQ(lycos, "http://127.0.0.1:4001/main/default.asp?lpv=1&loc=searchhp&query=x&x=0&y=0");
    EXPECT_EQ(RulesForUrl(lycos), SuggestionRules::Lycos);
    EXPECT_EQ(RulesForUrl(SuggestionQueryUrl("Teoma", false, false, "x")), SuggestionRules::Teoma);
    EXPECT_EQ(RulesForUrl(SuggestionQueryUrl("Overture", false, false, "x")),
              SuggestionRules::Overture);
    EXPECT_EQ(RulesForUrl(SuggestionQueryUrl("Overture UK", true, false, "x")),
              SuggestionRules::Overture);
    const std::string secure = SuggestionQueryUrl("Overture", false, true, "x");
    // Finding the text at position 0 makes this a "starts with" test: the configured host is used
    // and the backup address keeps its "https" scheme, while the long query after it is not
    // compared.
    EXPECT_EQ(secure.rfind("https://127.0.0.1:4005/s/dtc/", 0), 0u);
    EXPECT_EQ(RulesForUrl(secure), SuggestionRules::Overture);
    // The default hosts are no longer recognised.
    EXPECT_EQ(RulesForUrl("http://search.lycos.com/"), SuggestionRules::None);
}

// The reply holds a Lycos region with "one" and a Teoma region with "two", so the returned word
// shows which rules ran. It has no Overture marker, which gives NoSuggestions, and an address that
// matches no source gives NoMessage whatever the reply contains.
TEST_F(SuggestionSources, ReadSuggestionReplyPicksTheRulesByUrl) {
    const std::string reply = "refinebox\"><a>one</a></table>"
                              "resultsSectionHeadRefineText.gif<div class=\"txtBox\"><a>two</a>"
                              "<table>";
    EXPECT_EQ(ReadSuggestionReply("http://search.lycos.com/q", reply).words,
              std::vector<std::string>{"one"});
    EXPECT_EQ(ReadSuggestionReply("http://s.teoma.com/q", reply).words,
              std::vector<std::string>{"two"});
    EXPECT_EQ(ReadSuggestionReply("http://inventory.overture.com/q", reply).outcome,
              SuggestionOutcome::NoSuggestions);
    EXPECT_EQ(ReadSuggestionReply("http://127.0.0.1/q", reply).outcome,
              SuggestionOutcome::NoMessage);
}

} // namespace
