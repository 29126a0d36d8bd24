// The page's text rules: addresses, query URLs, count texts, status routing, bars, history.
#include "linkpop/link_pop_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(LinkPopText, AddressNormalisation) {
    const std::pair<const char*, const char*> cases[] = {
        {"  HTTP://WWW.Example.COM/ ", "www.example.com/"},
        {"example.com", "example.com"},
        {"https://Example.com", "https://example.com"},
        {"see http://a.com http://b.com", "a.com http://b.com"},
        {"\t \r\n", ""},
        {"http://", ""},
    };
    for (auto [in, out] : cases)
        EXPECT_EQ(NormaliseAddress(in), out) << in;
}

TEST(LinkPopText, QueryUrlsOfTheFourEngines) {
    EXPECT_EQ(LinkPopQueryUrl(0, "av.test", "a.com"),
              "http://av.test/sites/search/web?q=link:a.com%20-host:a.com&kl=XX");
    // This engine gets the colon of "link:" as %3A, while the other three get it as it stands.
    EXPECT_EQ(LinkPopQueryUrl(1, "ly.test", "a.com"),
              "http://ly.test/default.asp?lpv=1&loc=searchhp&query=link%3Aa.com");
    EXPECT_EQ(LinkPopQueryUrl(2, "msn.test:81", "a.com"),
              "http://msn.test:81/results.asp?q=linkdomain:a.com");
    EXPECT_EQ(LinkPopQueryUrl(3, "g.test", "a.com/x"),
              "http://g.test/search?hl=en&lr=&safe=off&q=link:a.com/x");
    // Bytes that would end or split the query stay inside it.
    EXPECT_EQ(LinkPopQueryUrl(2, "m", "a.com/?x=1&y#z+%"),
              "http://m/results.asp?q=linkdomain:a.com/?x=1%26y%23z%2B%25");
    // Indexes run from 0 to 3; one past the end gives an empty URL.
    EXPECT_EQ(LinkPopQueryUrl(4, "m", "a.com"), "");
}

// A "%" with two hex digits after it passes unchanged, its letter case included; another "%"
// becomes %25. In "%%41" the first "%" is followed by "%4", which is no hex pair, so it turns into
// %25, and the %41 behind it is kept.
TEST(LinkPopText, AnEscapeInTheAddressIsNotEncodedAgain) {
    const std::pair<const char*, const char*> cases[] = {
        {"a.com/%7euser", "a.com/%7euser"}, {"a.com/%7Euser/%2f", "a.com/%7Euser/%2f"},
        {"a.com/100%", "a.com/100%25"},     {"a.com/%zz", "a.com/%25zz"},
        {"a.com/%7", "a.com/%257"},         {"%%41", "%25%41"},
    };
    for (auto [address, sent] : cases)
        EXPECT_EQ(LinkPopQueryUrl(2, "m", address),
                  std::string("http://m/results.asp?q=linkdomain:") + sent)
            << address;
}

TEST(LinkPopText, EnginesByName) {
    EXPECT_EQ(EngineOfText("Altavista: 512 bytes transferred."), 0);
    EXPECT_EQ(EngineOfText("Lycos: Connecting"), 1);
    // The start of the text decides, so the later "Google" does not count.
    EXPECT_EQ(EngineOfText("MSN: Google"), 2);
    EXPECT_EQ(EngineOfText("Google: x"), 3);
    EXPECT_EQ(EngineOfText("altavista: x"), -1);
    EXPECT_EQ(EngineProgressFormat(2), "MSN: %d bytes transferred.");
}

// CountValue reads a leading number as far as it goes and stops at the int maximum, while
// PlainCount accepts a text only if it is an integer and nothing else. "77 sites" therefore has
// the value 77 but no plain form, and so does "01234" with its leading zero.
TEST(LinkPopText, CountTexts) {
    const struct {
        const char* text;
        int value;
        const char* plain; // nullptr: not a plain integer
    } cases[] = {
        {"1,234", 1234, "1234"},
        {"0", 0, "0"},
        {"77 sites", 77, nullptr},
        {"01234", 1234, nullptr},
        {"Aborted!", 0, nullptr},
        {"", 0, nullptr},
        {"512 bytes transferred.", 512, nullptr},
        {"-1", -1, "-1"},
        {"99999999999", 2147483647, nullptr},
        {" 5", 5, nullptr},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CountValue(c.text), c.value) << c.text;
        // No case has the value -7, so a match below shows that PlainCount wrote n.
        int n = -7;
        const auto plain = PlainCount(c.text, n);
        if (c.plain) {
            ASSERT_TRUE(plain) << c.text;
            EXPECT_EQ(*plain, c.plain);
            EXPECT_EQ(n, c.value);
        } else {
            EXPECT_FALSE(plain) << c.text;
        }
    }
}

TEST(LinkPopText, StatusPart) {
    EXPECT_EQ(StatusPart("Lycos: Connecting to server"), "Connecting to server");
    EXPECT_EQ(StatusPart("Altavista: 512 bytes transferred."), "512 bytes transferred.");
    EXPECT_EQ(StatusPart("no colon"), "no colon");
    EXPECT_EQ(StatusPart("end:"), "");
    // The first colon and the character after it go, whatever that character is: here the "b" is
    // lost.
    EXPECT_EQ(StatusPart("a:b:c"), ":c");
}

TEST(LinkPopText, BarsUseTheLow16BitsAndStayInRange) {
    EXPECT_EQ(BarRangeOf(1000), 1000);
    // 70000 leaves 4464 once the bits above the low 16 are gone.
    EXPECT_EQ(BarRangeOf(70000), 70000 - 65536);
    EXPECT_EQ(BarRangeOf(65536), 0);
    EXPECT_EQ(BarRangeOf(-1), 65535);
    // A position is held between 0 and the range, so 1234 of 1000 is drawn as full.
    EXPECT_EQ(BarPositionOf(1234, 1000), 1000);
    EXPECT_EQ(BarPositionOf(250, 1000), 250);
    EXPECT_EQ(BarPositionOf(-5, 1000), 0);
    EXPECT_EQ(BarPositionOf(5, 0), 0);
}

TEST(LinkPopText, HistoryHoldsOneMoreThanItsSizeAndMovesEqualEntriesUp) {
    std::vector<std::string> list;
    for (int i = 0; i < 25; ++i)
        ASSERT_TRUE(AddToLinkPopHistory(list, "site" + std::to_string(i) + ".com ", 20));
    // With size 20 the list holds 21, so of site0 to site24 the four oldest have dropped out.
    ASSERT_EQ(list.size(), 21u);
    EXPECT_EQ(list.front(), "site24.com");
    EXPECT_EQ(list.back(), "site4.com");

    // The match ignores case: the old "site10.com" is removed and the new spelling goes to the
    // front, which leaves the length at 21.
    ASSERT_TRUE(AddToLinkPopHistory(list, "SITE10.com", 20));
    EXPECT_EQ(list.size(), 21u);
    EXPECT_EQ(list.front(), "SITE10.com");
    EXPECT_EQ(std::count(list.begin(), list.end(), "site10.com"), 0);

    EXPECT_FALSE(AddToLinkPopHistory(list, "  ", 20));
    EXPECT_EQ(list.front(), "SITE10.com");
}

TEST(LinkPopText, CountMessagesSplitWhereTheSenderSays) {
    const struct {
        const char* text;
        // The offset of the separating "&". "&nbsp;250" is 9 characters long, so 9 points past the
        // "&" that belongs to the count.
        intptr_t countLength;
        const char* count;
        const char* site;
    } cases[] = {
        {"&nbsp;250&example.com", 9, "&nbsp;250", "example.com"},
        {"4321&nbsp;results&a&b.com", 17, "4321&nbsp;results", "a&b.com"},
        {"-1&a&b.com", 2, "-1", "a&b.com"},
        {"&site", 0, "", "site"},
        // No length, or one that does not point at an "&": the first "&".
        {"1,234&a.com", 0, "1,234", "a.com"},
        {"1&2&x", 1, "1", "2&x"},
        {"1&2&x", 2, "1", "2&x"},
        {"1&2&x", 99, "1", "2&x"},
        {"1&2&x", -1, "1", "2&x"},
    };
    for (const auto& c : cases) {
        std::string count, site;
        ASSERT_TRUE(SplitCountMessage(c.text, c.countLength, count, site)) << c.text;
        EXPECT_EQ(count, c.count) << c.text;
        EXPECT_EQ(site, c.site) << c.text;
    }
    // On failure the count keeps what it held.
    std::string count = "kept", site = "kept";
    EXPECT_FALSE(SplitCountMessage("no ampersand", 3, count, site));
    EXPECT_EQ(count, "kept");
}

} // namespace
