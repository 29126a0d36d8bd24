#pragma once
// Sites as the user types them, made into the host names the top-site lists hold.
//
// NormalizeSite: trims, drops scheme, user info, port, path, query, fragment, a trailing dot
// and one leading "www.", lower-cases, and turns an internationalised name into its ASCII
// (punycode) form. RegistrableDomain: the name below the public suffix ("blog.example.co.uk"
// -> "example.co.uk") by the Public Suffix List. Plain functions, any thread.
#include <string>
#include <string_view>
#include <vector>

struct CNormalizedSite {
    std::string host;  // empty when the text holds no usable host name
    std::string error; // why, in a few words, when host is empty
    // The host as typed, its leading "www." kept: the name a list may hold ("www.gov.uk").
    std::string typedHost;
};

CNormalizedSite NormalizeSite(std::string_view text);

// The registrable domain of an ASCII host; empty when it has none (a public suffix itself,
// an address, a single label).
std::string RegistrableDomain(const std::string& host);

// The sites of a pasted text: one per line, or separated by blanks, tabs or commas.
std::vector<std::string> SplitSiteList(std::string_view text);
