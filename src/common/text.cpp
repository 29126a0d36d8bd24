/*
 * Decodes text one character at a time under the current locale for everything that ignores or
 * changes case, and works on bare bytes for the rest. Comparison and key building share one
 * decoding step, which is why their orders agree; lowercasing has a loop of its own because it
 * must give bytes back. No decoding state outlives a call.
 */
#include "common/text.h"

#include <climits>
#include <cstdlib>
#include <cwchar>
#include <cwctype>

namespace {

// Decodes one character at s[i..]; returns its folded value and advances i.
wint_t NextFolded(std::string_view s, size_t& i, std::mbstate_t& st) {
    wchar_t wc = 0;
    const size_t n = std::mbrtowc(&wc, s.data() + i, s.size() - i, &st);
    if (n == static_cast<size_t>(-1) || n == static_cast<size_t>(-2) || n == 0) {
        // A failed or unfinished sequence leaves the state unfit for further decoding, so the next
        // byte starts afresh.
        st = std::mbstate_t{};
        // Undecodable (or NUL): the byte stands for itself, above every real character.
        const wint_t raw = 0x110000u + static_cast<unsigned char>(s[i]);
        // Exactly one byte is used up, so the callers' loops always move on and decoding can
        // resume at the very next byte.
        ++i;
        return raw;
    }
    i += n;
    return std::towlower(static_cast<wint_t>(wc));
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace

// Each text has its own index and state, since equal characters may differ in byte length between
// cases. The first differing pair decides.
int CompareNoCase(std::string_view a, std::string_view b) {
    size_t i = 0, j = 0;
    std::mbstate_t sa{}, sb{};
    while (i < a.size() && j < b.size()) {
        const wint_t ca = NextFolded(a, i, sa);
        const wint_t cb = NextFolded(b, j, sb);
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    // One text has run out with no difference found, so the longer one is greater: "ab" comes
    // before "abc".
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return 0;
}

std::u32string FoldedKey(std::string_view s) {
    std::u32string key;
    // A character takes at least one byte, so the key never outgrows this.
    key.reserve(s.size());
    std::mbstate_t st{};
    size_t i = 0;
    while (i < s.size())
        key += static_cast<char32_t>(NextFolded(s, i, st));
    return key;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    return CompareNoCase(a, b) == 0;
}

std::string ToLowerLocale(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    std::mbstate_t st{};
    size_t i = 0;
    while (i < s.size()) {
        wchar_t wc = 0;
        const size_t n = std::mbrtowc(&wc, s.data() + i, s.size() - i, &st);
        // Bytes that do not decode, and NUL, are copied unchanged.
        if (n == static_cast<size_t>(-1) || n == static_cast<size_t>(-2) || n == 0) {
            st = std::mbstate_t{};
            out += s[i++];
            continue;
        }
        char buf[MB_LEN_MAX];
        std::mbstate_t ost{};
        // The lower-case form may take more or fewer bytes than the original; if the locale cannot
        // encode it, the original bytes are kept.
        const size_t m = std::wcrtomb(buf, static_cast<wchar_t>(std::towlower(wc)), &ost);
        if (m == static_cast<size_t>(-1))
            out.append(s.data() + i, n);
        else
            out.append(buf, m);
        i += n;
    }
    return out;
}

std::string TrimLeft(std::string_view s) {
    size_t b = 0;
    while (b < s.size() && IsBlank(s[b]))
        ++b;
    return std::string(s.substr(b));
}

std::string TrimRight(std::string_view s) {
    size_t e = s.size();
    while (e > 0 && IsBlank(s[e - 1]))
        --e;
    return std::string(s.substr(0, e));
}

std::string Trim(std::string_view s) {
    return TrimLeft(TrimRight(s));
}

int ReplaceAll(std::string& s, std::string_view from, std::string_view to) {
    // An empty pattern would match at the same place forever.
    if (from.empty())
        return 0;
    int count = 0;
    std::string out;
    size_t pos = 0;
    for (;;) {
        const size_t hit = s.find(from, pos);
        if (hit == std::string::npos)
            break;
        out.append(s, pos, hit - pos);
        out.append(to);
        // The search goes on behind the match in the old text, so inserted text is not searched
        // again: "a" to "aa" turns "aba" into "aabaa" and counts 2.
        pos = hit + from.size();
        ++count;
    }
    if (count) {
        out.append(s, pos, std::string::npos);
        s.swap(out);
    }
    return count;
}

int LeadingInt(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r' ||
                            s[i] == '\v' || s[i] == '\f'))
        ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        neg = s[i++] == '-';
    long long v = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        v = v * 10 + (s[i++] - '0');
        // Held at 2147483648, one above INT_MAX, so no number of digits overflows v while
        // "-2147483648" still comes out exactly.
        if (v > static_cast<long long>(INT_MAX) + 1)
            v = static_cast<long long>(INT_MAX) + 1;
    }
    if (neg)
        v = -v;
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return static_cast<int>(v);
}

void CutLongText(std::string& s) {
    if (s.size() < 256)
        return;
    size_t end = 254;
    // Back off over continuation bytes to the lead byte of the character at the cut, and
    // drop that character if it does not end before the cut.
    size_t lead = end;
    // Goes back three bytes at most, to 251, as a UTF-8 character has no more than three
    // continuation bytes.
    while (lead > 0 && lead > end - 3 && (static_cast<unsigned char>(s[lead]) & 0xC0) == 0x80)
        --lead;
    const unsigned char c = static_cast<unsigned char>(s[lead]);
    if (lead < end && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80 && c >= 0xC2 &&
        c <= 0xF4) {
        // A three-byte character starting at 253 would end at 256, past 254, so the text is cut to
        // 253 bytes. One that ends by 254 stays.
        const size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
        if (lead + len > end)
            end = lead;
    }
    s.resize(end);
}
