/*
 * Decides which character encoding a web reply uses and converts its bytes to UTF-8. ReplyCharset
 * tries the byte order mark, the content type, the page's meta tags and a default, in that order,
 * and returns a label. DecodeToUtf8 takes such a label, maps it to a converter name with IconvName
 * and replaces unreadable input instead of failing. Both go through IconvName, so a label accepted
 * by the first is understood the same way by the second.
 */
#include "common/charset.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <utility>

namespace {

// The replacement character U+FFFD; ConvertWithIconv relies on its being exactly three bytes.
constexpr char kReplacement[] = "\xEF\xBF\xBD";
// How far into a page its meta tags are looked for (they belong in the head).
constexpr size_t kMetaScanLimit = 64 * 1024;

// Works on ASCII letters alone, so the locale can't change how labels and tags compare.
char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
}

std::string LowerTrimmed(std::string_view s) {
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), LowerAscii);
    return out;
}

// Only s is lowered, so prefix must be given in lower case. The min keeps the subtraction from
// wrapping when pos lies beyond the end.
bool StartsWithNoCase(std::string_view s, size_t pos, std::string_view prefix) {
    if (s.size() - std::min(pos, s.size()) < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (LowerAscii(s[pos + i]) != prefix[i])
            return false;
    return true;
}

// The value after "charset" in a text such as "text/html; charset=utf-8" or a meta tag's
// content attribute: the first "charset" followed (after blanks) by "=".
std::string CharsetParameter(std::string_view s) {
    // A "charset" without "=" behind it doesn't end the search; the scan goes on to the next one.
    // In "text/html; charset=UTF-8" the match is at 11, the value starts at 19 and the result is
    // "utf-8".
    for (size_t pos = 0; pos + 7 <= s.size(); ++pos) {
        if (!StartsWithNoCase(s, pos, "charset"))
            continue;
        size_t i = pos + 7;
        while (i < s.size() && IsBlank(s[i]))
            ++i;
        if (i >= s.size() || s[i] != '=')
            continue;
        ++i;
        while (i < s.size() && IsBlank(s[i]))
            ++i;
        if (i >= s.size())
            return std::string();
        if (s[i] == '"' || s[i] == '\'') {
            const char quote = s[i];
            const size_t end = s.find(quote, i + 1);
            // A quoted value without its closing quote counts as no value.
            if (end == std::string_view::npos)
                return std::string();
            return LowerTrimmed(s.substr(i + 1, end - i - 1));
        }
        size_t end = i;
        while (end < s.size() && !IsBlank(s[end]) && s[end] != ';' && s[end] != ',')
            ++end;
        return LowerTrimmed(s.substr(i, end - i));
    }
    return std::string();
}

// One attribute of a tag from pos (just after the tag name or the previous attribute), as a
// browser's encoding prescan reads it; false at the tag's end.
bool NextAttribute(std::string_view s, size_t& pos, std::string& name, std::string& value) {
    name.clear();
    value.clear();
    while (pos < s.size() && (IsBlank(s[pos]) || s[pos] == '/'))
        ++pos;
    if (pos >= s.size() || s[pos] == '>')
        return false;
    // An "=" in first place belongs to the name, so each call that returns true has consumed at
    // least one character and the caller's loop ends.
    while (pos < s.size() && !IsBlank(s[pos]) && s[pos] != '/' && s[pos] != '>' &&
           (s[pos] != '=' || name.empty()))
        name += LowerAscii(s[pos++]);
    while (pos < s.size() && IsBlank(s[pos]))
        ++pos;
    // An attribute without a value still counts and comes back with an empty value.
    if (pos >= s.size() || s[pos] != '=')
        return true;
    ++pos;
    while (pos < s.size() && IsBlank(s[pos]))
        ++pos;
    if (pos < s.size() && (s[pos] == '"' || s[pos] == '\'')) {
        const char quote = s[pos++];
        const size_t end = s.find(quote, pos);
        // An unclosed quote takes the rest of the text as its value, which leaves pos at the end
        // and stops the next call.
        const size_t stop = end == std::string_view::npos ? s.size() : end;
        value.assign(s.substr(pos, stop - pos));
        pos = end == std::string_view::npos ? s.size() : end + 1;
        return true;
    }
    // A slash doesn't end an unquoted value, so text/html stays in one piece.
    while (pos < s.size() && !IsBlank(s[pos]) && s[pos] != '>')
        value += s[pos++];
    return true;
}

// Reads the tag to its end before deciding, so the order of the attributes doesn't matter. A
// charset attribute wins; content counts only when http-equiv names the content type. Of repeated
// attributes the first non-empty one is kept. pos is left at the tag's end for the caller to go on
// from.
std::string CharsetOfMetaTag(std::string_view s, size_t& pos) {
    bool pragma = false;
    std::string content;
    std::string charset;
    std::string name, value;
    while (NextAttribute(s, pos, name, value)) {
        if (name == "http-equiv" && LowerTrimmed(value) == "content-type")
            pragma = true;
        else if (name == "content" && content.empty())
            content = value;
        else if (name == "charset" && charset.empty())
            charset = LowerTrimmed(value);
    }
    if (!charset.empty())
        return charset;
    if (pragma)
        return CharsetParameter(content);
    return std::string();
}

// A label as browsers know it, turned into a name glibc's iconv opens; empty for labels that
// must not be used (unknown to browsers in a way that could hide markup, such as UTF-7).
std::string IconvName(std::string_view charset) {
    const std::string label = LowerTrimmed(charset);
    // Several labels map to a wider relative, as browsers do: "latin1" opens WINDOWS-1252, where
    // bytes 80 to 9F include printable characters such as the euro sign. A label not listed, such
    // as "koi8-r", goes through the checks below and is returned in lower case.
    static const std::array<std::pair<std::string_view, std::string_view>, 40> kAliases{{
        {"utf-8", "UTF-8"},
        {"utf8", "UTF-8"},
        {"unicode-1-1-utf-8", "UTF-8"},
        {"unicode11utf8", "UTF-8"},
        {"unicode20utf8", "UTF-8"},
        {"x-unicode20utf8", "UTF-8"},
        {"ascii", "WINDOWS-1252"},
        {"us-ascii", "WINDOWS-1252"},
        {"ansi_x3.4-1968", "WINDOWS-1252"},
        {"iso-8859-1", "WINDOWS-1252"},
        {"iso8859-1", "WINDOWS-1252"},
        {"iso88591", "WINDOWS-1252"},
        {"iso_8859-1", "WINDOWS-1252"},
        {"iso_8859-1:1987", "WINDOWS-1252"},
        {"iso-ir-100", "WINDOWS-1252"},
        {"latin1", "WINDOWS-1252"},
        {"l1", "WINDOWS-1252"},
        {"csisolatin1", "WINDOWS-1252"},
        {"cp819", "WINDOWS-1252"},
        {"ibm819", "WINDOWS-1252"},
        {"cp1252", "WINDOWS-1252"},
        {"x-cp1252", "WINDOWS-1252"},
        {"windows-1252", "WINDOWS-1252"},
        {"iso-8859-9", "WINDOWS-1254"},
        {"latin5", "WINDOWS-1254"},
        {"iso-8859-11", "WINDOWS-874"},
        {"tis-620", "WINDOWS-874"},
        {"gb2312", "GB18030"},
        {"gbk", "GB18030"},
        {"x-gbk", "GB18030"},
        {"shift_jis", "CP932"},
        {"shift-jis", "CP932"},
        {"sjis", "CP932"},
        {"x-sjis", "CP932"},
        {"ms_kanji", "CP932"},
        {"windows-31j", "CP932"},
        {"euc-kr", "CP949"},
        {"ks_c_5601-1987", "CP949"},
        {"big5", "BIG5-HKSCS"},
        {"utf-16", "UTF-16LE"},
    }};
    for (const auto& [from, to] : kAliases)
        if (label == from)
            return std::string(to);
    // The search inside the label also catches longer forms such as "unicode-1-1-utf-7".
    if (label.empty() || label.find("utf-7") != std::string::npos || label == "utf7")
        return std::string();
    // iconv reads "//" as options and knows no label longer than this.
    if (label.size() > 40 || !std::all_of(label.begin(), label.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
                   c == '.' || c == ':';
        }))
        return std::string();
    return label;
}

// Only opening a converter shows whether iconv knows the name, so one is opened and closed at
// once. An empty charset gives false, which lets ReplyCharset move on to its next source.
bool Usable(std::string_view charset) {
    const std::string name = IconvName(charset);
    if (name.empty())
        return false;
    iconv_t cd = iconv_open("UTF-8", name.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    iconv_close(cd);
    return true;
}

// Tells DecodeToUtf8 whether it may return bytes below 0x80 unchanged. Names from the alias table
// are in capitals and labels passed through are in lower case, hence both spellings of UTF-16.
bool IsAsciiCompatible(std::string_view name) {
    return name.rfind("UTF-16", 0) != 0 && name.rfind("utf-16", 0) != 0 &&
           name.rfind("utf-32", 0) != 0 && name.rfind("ucs", 0) != 0 &&
           name.rfind("iso-2022", 0) != 0 && name.rfind("hz", 0) != 0;
}

// Length of the valid UTF-8 character at s[pos], or 0 with *bad set to the length of the
// invalid sequence (its maximal start that could still have been valid, at least 1).
size_t Utf8Char(std::string_view s, size_t pos, size_t* bad) {
    // pos must be inside s, as the first byte is read without a check.
    const auto b = [&](size_t i) { return static_cast<unsigned char>(s[pos + i]); };
    const size_t left = s.size() - pos;
    const unsigned char c = b(0);
    size_t need = 0;
    // Only the second byte has narrowed limits. After E0 and F0 they shut out overlong forms,
    // after ED surrogates, and after F4 values above U+10FFFF. C0, C1 and F5 to FF can't start a
    // character.
    unsigned char lo = 0x80, hi = 0xBF;
    if (c < 0x80)
        return 1;
    if (c >= 0xC2 && c <= 0xDF) {
        need = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
        need = 2;
        if (c == 0xE0)
            lo = 0xA0;
        if (c == 0xED)
            hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        need = 3;
        if (c == 0xF0)
            lo = 0x90;
        if (c == 0xF4)
            hi = 0x8F;
    } else {
        *bad = 1;
        return 0;
    }
    for (size_t i = 1; i <= need; ++i) {
        // For E2 82 41 the loop stops at i = 2, so the two bad bytes become one replacement and
        // the 41 is read again as "A". Text that ends inside a character stops here too.
        if (i >= left || b(i) < (i == 1 ? lo : 0x80) || b(i) > (i == 1 ? hi : 0xBF)) {
            *bad = i;
            return 0;
        }
    }
    return need + 1;
}

std::string RepairUtf8(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    size_t pos = 0;
    while (pos < s.size()) {
        size_t bad = 0;
        const size_t n = Utf8Char(s, pos, &bad);
        if (n > 0) {
            out.append(s.data() + pos, n);
            pos += n;
        } else {
            out += kReplacement;
            // bad is at least 1 whenever n is 0, so the loop moves on in either case.
            pos += bad;
        }
    }
    return out;
}

// Returns false only when no converter can be opened; unreadable bytes become replacements and
// still count as success.
bool ConvertWithIconv(std::string_view bytes, const std::string& name, std::string& out) {
    iconv_t cd = iconv_open("UTF-8", name.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    out.clear();
    // A first guess that may be too small: 100 euro signs in WINDOWS-1252 need 300 bytes but get
    // 216, so E2BIG doubles the buffer to 432.
    out.resize(bytes.size() * 2 + 16);
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    size_t used = 0;
    while (inLeft > 0) {
        // Worked out again on each pass, because a resize can move the buffer.
        char* dst = out.data() + used;
        size_t outLeft = out.size() - used;
        const size_t rc = iconv(cd, &in, &inLeft, &dst, &outLeft);
        // iconv may have written part of the text before it stopped; that part is kept, and in and
        // inLeft already point past what was read.
        used = out.size() - outLeft;
        if (rc != static_cast<size_t>(-1))
            break;
        if (errno == E2BIG) {
            out.resize(out.size() * 2);
            continue;
        }
        // EILSEQ: one byte that cannot be read; EINVAL: the text ends inside a character.
        if (out.size() - used < 3)
            out.resize(out.size() * 2);
        std::copy_n(kReplacement, 3, out.data() + used);
        used += 3;
        // A character cut off by the end of the text gets one replacement, and nothing after it is
        // read.
        if (errno != EILSEQ)
            break;
        ++in;
        --inLeft;
        // Puts the converter back in its initial state, so the skipped byte doesn't affect the
        // next one.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    out.resize(used);
    iconv_close(cd);
    return true;
}

} // namespace

std::string CharsetFromContentType(std::string_view contentType) {
    const size_t semicolon = contentType.find(';');
    // The parameter is looked for only behind the first semicolon; a bare "text/html" gives an
    // empty result.
    if (semicolon == std::string_view::npos)
        return std::string();
    return CharsetParameter(contentType.substr(semicolon + 1));
}

std::string CharsetFromMeta(std::string_view html) {
    const std::string_view s = html.substr(0, std::min(html.size(), kMetaScanLimit));
    size_t pos = 0;
    while ((pos = s.find('<', pos)) != std::string_view::npos) {
        // Tags inside a comment don't count, and a comment that never closes ends the search.
        if (s.compare(pos, 4, "<!--") == 0) {
            const size_t end = s.find("-->", pos + 4);
            if (end == std::string_view::npos)
                break;
            pos = end + 3;
            continue;
        }
        // Meta tags belong before the body, so its start ends the search early.
        if (StartsWithNoCase(s, pos + 1, "body"))
            break;
        // The character after "meta" must be a blank or a slash, which keeps longer tag names that
        // begin the same way from matching.
        if (StartsWithNoCase(s, pos + 1, "meta") && pos + 5 < s.size() &&
            (IsBlank(s[pos + 5]) || s[pos + 5] == '/')) {
            // Steps over "<meta" to the first attribute. CharsetOfMetaTag moves pos further, so
            // the continue below resumes behind the tag's attributes.
            pos += 5;
            std::string charset = CharsetOfMetaTag(s, pos);
            if (!charset.empty()) {
                // A page read byte by byte to find this cannot really be UTF-16.
                if (charset.rfind("utf-16", 0) == 0)
                    return "utf-8";
                return charset;
            }
            continue;
        }
        ++pos;
    }
    return std::string();
}

std::string ReplyCharset(std::string_view contentType, std::string_view body) {
    // A byte order mark outranks whatever the server or the page says. It stays in the body here;
    // DecodeToUtf8 drops it after conversion.
    if (body.substr(0, 3) == "\xEF\xBB\xBF")
        return "utf-8";
    if (body.substr(0, 2) == "\xFE\xFF")
        return "utf-16be";
    if (body.substr(0, 2) == "\xFF\xFE")
        return "utf-16le";
    std::string charset = CharsetFromContentType(contentType);
    // A label that can't be used is treated like a missing one, so a wrong header still lets the
    // meta tags be read.
    if (!Usable(charset))
        charset = CharsetFromMeta(body);
    if (!Usable(charset))
        charset = kDefaultCharset;
    return charset;
}

std::string DecodeToUtf8(std::string_view bytes, std::string_view charset) {
    std::string name = IconvName(charset);
    if (name.empty())
        name = "WINDOWS-1252";
    // Plain ASCII needs no conversion and is copied as it is, which includes an empty input. Text
    // with an escape character takes the full path, since some encodings use it to switch
    // character sets.
    if (IsAsciiCompatible(name) && std::all_of(bytes.begin(), bytes.end(), [](char c) {
            return static_cast<unsigned char>(c) < 0x80 && c != '\x1B';
        }))
        return std::string(bytes);
    std::string out;
    if (name == "UTF-8") {
        out = RepairUtf8(bytes);
    } else if (!ConvertWithIconv(bytes, name, out) &&
               !ConvertWithIconv(bytes, "WINDOWS-1252", out)) {
        out = RepairUtf8(bytes);
    }
    // A mark at the start survives conversion as U+FEFF: FF FE 41 00 read as UTF-16LE becomes EF
    // BB BF 41, and the erase leaves "A".
    if (out.compare(0, 3, "\xEF\xBB\xBF") == 0)
        out.erase(0, 3);
    return out;
}
