// Sites as typed become the names the lists hold.
#include "ranks/domain_name.h"

#include <gtest/gtest.h>

namespace {

struct NormalizeCase {
    const char* typed;
    const char* host; // empty: refused
};

TEST(DomainName, NormalizesWhatUsersType) {
    const NormalizeCase cases[] = {
        {"example.com", "example.com"},
        {"  Example.COM  ", "example.com"},
        {"http://www.example.com/", "example.com"},
        {"HTTPS://WWW.Example.com:8443/path/page.html?q=1#top", "example.com"},
        {"https://user:secret@shop.example.com/", "shop.example.com"},
        {"ftp://files.example.org", "files.example.org"},
        {"//cdn.example.net/x.js", "cdn.example.net"},
        {"example.com.", "example.com"},
        {"www.www.example.com", "www.example.com"}, // one leading www. only
        {"www", "www"},
        {"blog.example.co.uk/feed", "blog.example.co.uk"},
        {"b\xC3\xBC"
         "cher.example",
         "xn--bcher-kva.example"},
        {"https://www.B\xC3\x9C"
         "CHER.example/",
         "xn--bcher-kva.example"},
        {"xn--bcher-kva.example", "xn--bcher-kva.example"},
        {"example.com?x", "example.com"},
        {"", ""},
        {"   ", ""},
        {"http://", ""},
        {"http://[::1]/", ""},
        {"exa mple.com", ""},
        {"a..b", ""},
        {"-\xFF\xFE.example", ""}, // not UTF-8
        {"example.com\\path", "example.com"},
        // A hyphen inside a label only.
        {"my-site.example", "my-site.example"},
        {"-example.com", ""},
        {"example-.com", ""},
        {"blog.-example.com", ""},
        {"http://www.example.com-/", ""},
        {"-", ""},
    };
    for (const NormalizeCase& c : cases) {
        const CNormalizedSite n = NormalizeSite(c.typed);
        EXPECT_EQ(n.host, c.host) << "typed: \"" << c.typed << "\"";
        EXPECT_EQ(n.host.empty(), !n.error.empty()) << c.typed;
    }
}

TEST(DomainName, RegistrableDomainFollowsThePublicSuffixList) {
    EXPECT_EQ(RegistrableDomain("blog.example.co.uk"), "example.co.uk");
    EXPECT_EQ(RegistrableDomain("example.co.uk"), "example.co.uk");
    EXPECT_EQ(RegistrableDomain("a.b.example.com"), "example.com");
    EXPECT_EQ(RegistrableDomain("co.uk"), "");
    EXPECT_EQ(RegistrableDomain("com"), "");
    EXPECT_EQ(RegistrableDomain(""), "");
}

TEST(DomainName, SplitsPastedLists) {
    const std::vector<std::string> want = {"a.com", "b.com", "https://c.com/x", "d.com", "e.com"};
    EXPECT_EQ(SplitSiteList("a.com\r\nb.com\n\n  https://c.com/x , d.com,e.com,,\n"), want);
    EXPECT_TRUE(SplitSiteList(" ,\n\t").empty());
}

} // namespace
