#include "ranks/domain_name.h"

#include <idn2.h>
#include <libpsl.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (LowerAscii(s[i]) != prefix[i])
            return false;
    return true;
}

bool IsAsciiHostChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
}

// Labels of 1..63 bytes that neither start nor end with a hyphen, the whole name at most 253.
bool ValidAsciiHost(std::string_view h) {
    if (h.empty() || h.size() > 253)
        return false;
    size_t start = 0;
    while (start <= h.size()) {
        size_t dot = h.find('.', start);
        if (dot == std::string_view::npos)
            dot = h.size();
        const size_t len = dot - start;
        if (len == 0 || len > 63 || h[start] == '-' || h[dot - 1] == '-')
            return false;
        start = dot + 1;
        if (dot == h.size())
            break;
    }
    return std::all_of(h.begin(), h.end(), IsAsciiHostChar);
}

const psl_ctx_t* Psl() {
    // The newest of the system's list and the one built into the library.
    static const psl_ctx_t* ctx = [] {
        const psl_ctx_t* latest = psl_latest(nullptr);
        return latest ? latest : psl_builtin();
    }();
    return ctx;
}

} // namespace

CNormalizedSite NormalizeSite(std::string_view text) {
    std::string_view s = Trim(text);
    // Scheme: "http://", "https://", or any "name://".
    if (const size_t sep = s.find("://"); sep != std::string_view::npos) {
        const std::string_view scheme = s.substr(0, sep);
        if (!scheme.empty() && std::all_of(scheme.begin(), scheme.end(), [](char c) {
                return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' ||
                       c == '.';
            }))
            s.remove_prefix(sep + 3);
    } else if (s.substr(0, 2) == "//") {
        s.remove_prefix(2);
    }
    // The authority ends at the path, query or fragment.
    const size_t end = s.find_first_of("/?#\\");
    if (end != std::string_view::npos)
        s = s.substr(0, end);
    if (const size_t at = s.rfind('@'); at != std::string_view::npos)
        s.remove_prefix(at + 1);
    if (!s.empty() && s.front() == '[')
        return {{}, "an address, not a name", {}};
    if (const size_t colon = s.rfind(':'); colon != std::string_view::npos)
        s = s.substr(0, colon);
    while (!s.empty() && s.back() == '.')
        s.remove_suffix(1);
    if (s.empty())
        return {{}, "no host name", {}};

    std::string host;
    host.reserve(s.size());
    bool ascii = true;
    for (char c : s) {
        if (static_cast<unsigned char>(c) >= 0x80)
            ascii = false;
        host += LowerAscii(c);
    }
    if (!ascii) {
        char* out = nullptr;
        const int rc = idn2_to_ascii_8z(host.c_str(), &out, IDN2_NFC_INPUT | IDN2_NONTRANSITIONAL);
        if (rc != IDN2_OK) {
            // Names valid under the older rules only (some symbols) still have an ASCII form.
            idn2_free(out);
            out = nullptr;
            if (idn2_to_ascii_8z(host.c_str(), &out, IDN2_NFC_INPUT | IDN2_TRANSITIONAL) !=
                IDN2_OK) {
                idn2_free(out);
                return {{}, "not a valid international name", {}};
            }
        }
        host = out;
        idn2_free(out);
        for (char& c : host)
            c = LowerAscii(c);
    }
    std::string typed = host;
    if (StartsWithNoCase(host, "www.") && host.size() > 4)
        host.erase(0, 4);
    if (!ValidAsciiHost(host) || !ValidAsciiHost(typed))
        return {{}, "not a host name", {}};
    return {host, {}, std::move(typed)};
}

std::string RegistrableDomain(const std::string& host) {
    if (host.empty())
        return {};
    // The result points into host's own bytes, so it is copied before returning.
    const char* reg = psl_registrable_domain(Psl(), host.c_str());
    return reg ? std::string(reg) : std::string();
}

std::vector<std::string> SplitSiteList(std::string_view text) {
    std::vector<std::string> out;
    size_t i = 0;
    const auto isSep = [](char c) { return IsBlank(c) || c == ','; };
    while (i < text.size()) {
        while (i < text.size() && isSep(text[i]))
            ++i;
        size_t j = i;
        while (j < text.size() && !isSep(text[j]))
            ++j;
        // Nothing is left here when separators end the text: "a, b," gives "a" and "b".
        if (j > i)
            out.emplace_back(text.substr(i, j - i));
        i = j;
    }
    return out;
}
