/*
 * Fixes how the bytes of a web reply become UTF-8 text. CharsetFromContentType and CharsetFromMeta
 * each pull a lower-case label out of a header or the markup and give an empty string when there
 * is none. ReplyCharset weighs those sources against a byte order mark and settles on one label,
 * and DecodeToUtf8 converts with it, putting U+FFFD where bytes stand for nothing. The functions
 * are called directly on literals, so the tests share no state.
 */
#include "common/charset.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The name becomes part of the test's name, so it must be unique and hold only letters, digits and
// underscores. The bytes are a std::string because the UTF-16 case contains NULs.
struct CDecodeCase {
    const char* name;
    std::string bytes;
    const char* charset;
    std::string utf8;
};

class DecodeToUtf8Test : public testing::TestWithParam<CDecodeCase> {};

TEST_P(DecodeToUtf8Test, GivesTheCharactersTheBytesStandFor) {
    const CDecodeCase& c = GetParam();
    EXPECT_EQ(DecodeToUtf8(c.bytes, c.charset), c.utf8);
}

// The number of replacement characters matters. E2 82 at the end is a valid start that was cut off
// and gives one U+FFFD (EF BF BD). In ED A0 80 the A0 may not follow ED, so the three bytes give
// one each, and C0 AF gives two for the same reason.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeToUtf8Test,
    testing::Values(
        CDecodeCase{"Latin1", "caf\xE9", "ISO-8859-1", "caf\xC3\xA9"},
        // Browsers read Latin-1 and ASCII labels as windows-1252.
        CDecodeCase{"Latin1IsWindows1252", "\x80 \x93q\x94", "iso-8859-1",
                    "\xE2\x82\xAC \xE2\x80\x9Cq\xE2\x80\x9D"},
        CDecodeCase{"AsciiLabel", "na\xEFve", "us-ascii", "na\xC3\xAFve"},
        CDecodeCase{"LabelIgnoresCaseAndBlanks", "\xFC", " Windows-1252 ", "\xC3\xBC"},
        CDecodeCase{"UnknownLabelReadsAsWindows1252", "caf\xE9", "x-no-such-charset",
                    "caf\xC3\xA9"},
        CDecodeCase{"EmptyLabelReadsAsWindows1252", "caf\xE9", "", "caf\xC3\xA9"},
        CDecodeCase{"Utf7IsNeverUsed", "+ADw-", "utf-7", "+ADw-"},
        CDecodeCase{"IconvOptionsAreNotALabel", "caf\xE9", "utf-8//IGNORE", "caf\xC3\xA9"},
        CDecodeCase{"Windows1252HoleIsReplaced", "a\x81z", "windows-1252", "a\xEF\xBF\xBDz"},
        CDecodeCase{"Utf8Kept", "caf\xC3\xA9 \xE2\x82\xAC", "utf-8", "caf\xC3\xA9 \xE2\x82\xAC"},
        CDecodeCase{"Utf8InvalidByteReplaced", "caf\xE9!", "UTF-8", "caf\xEF\xBF\xBD!"},
        CDecodeCase{"Utf8TruncatedAtEnd", "ab\xE2\x82", "utf-8", "ab\xEF\xBF\xBD"},
        CDecodeCase{"Utf8OverlongAndSurrogate", "\xC0\xAF|\xED\xA0\x80", "utf-8",
                    "\xEF\xBF\xBD\xEF\xBF\xBD|\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        CDecodeCase{"Utf8BomDropped", "\xEF\xBB\xBFseo", "utf-8", "seo"},
        CDecodeCase{"Iso8859_15", "\xA4", "ISO-8859-15", "\xE2\x82\xAC"},
        CDecodeCase{"ShiftJis", "\x93\xFA\x96\x7B", "Shift_JIS", "\xE6\x97\xA5\xE6\x9C\xAC"},
        CDecodeCase{"ShiftJisCutInsideACharacter", "a\x93", "shift_jis", "a\xEF\xBF\xBD"},
        CDecodeCase{"Koi8r", "\xD3\xC5\xCF", "koi8-r", "\xD1\x81\xD0\xB5\xD0\xBE"},
        CDecodeCase{"Gb2312ReadsAsGb18030", "\xC4\xE3\xBA\xC3", "gb2312",
                    "\xE4\xBD\xA0\xE5\xA5\xBD"},
        CDecodeCase{"Utf16LittleEndianWithBom", std::string("\xFF\xFEh\0i\0", 6), "utf-16le", "hi"},
        CDecodeCase{"AsciiUnchangedInAnyAsciiCharset", "seo tools", "koi8-r", "seo tools"}),
    [](const testing::TestParamInfo<CDecodeCase>& info) { return info.param.name; });

// The 256 byte values are fed twice in a row, so the last byte, FF, is also followed by more input
// instead of only ending the text.
TEST(DecodeToUtf8, NeverFailsOnAnyByte) {
    std::string all;
    for (int i = 0; i < 256; ++i)
        all += static_cast<char>(i);
    for (const char* charset : {"utf-8", "windows-1252", "shift_jis", "euc-jp", "big5", "gbk",
                                "euc-kr", "utf-16be", "iso-2022-jp", "koi8-r"}) {
        // Decoding as UTF-8 replaces invalid bytes, so the output comes back unchanged only if it
        // was valid UTF-8 already.
        const std::string out = DecodeToUtf8(all + all, charset);
        EXPECT_EQ(DecodeToUtf8(out, "utf-8"), out) << charset << " gave invalid UTF-8";
    }
}

struct CContentTypeCase {
    const char* value;
    const char* charset;
};

// The parameter counts only after a media type, so a bare charset=utf-8 gives nothing, and its
// name must match whole, so charsetx is passed over. Case, quotes and blanks around the value are
// dropped.
TEST(CharsetFromContentType, ReadsTheParameter) {
    const CContentTypeCase cases[] = {
        {"text/html; charset=ISO-8859-1", "iso-8859-1"},
        {"text/html;charset=\"utf-8\"", "utf-8"},
        {"text/html; Charset = 'koi8-r' ; q=1", "koi8-r"},
        {"text/xml; format=x; charset=windows-1251", "windows-1251"},
        {"text/html", ""},
        {"", ""},
        {"charset=utf-8", ""},
        {"text/html; charset=", ""},
        {"text/html; charsetx=utf-8", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CharsetFromContentType(c.value), c.charset) << c.value;
}

// A tag that can be read as single bytes cannot sit in a UTF-16 page, so that label turns into
// utf-8. The search skips comments, does not reach into the body, and gives nothing for a tag cut
// off by the end of the input.
TEST(CharsetFromMeta, ReadsCharsetAndHttpEquiv) {
    const CContentTypeCase cases[] = {
        {"<html><head><meta charset=\"iso-8859-2\"></head>", "iso-8859-2"},
        {"<META CHARSET=UTF-8>", "utf-8"},
        {"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">",
         "windows-1251"},
        {"<meta content='text/html;charset=koi8-r' http-equiv='content-type'/>", "koi8-r"},
        // Without the http-equiv the content attribute says nothing about the encoding.
        {"<meta name=description content=\"charset=koi8-r\">", ""},
        {"<!-- <meta charset=koi8-r> --><meta charset=big5>", "big5"},
        {"<body><meta charset=koi8-r>", ""},
        {"<metadata charset=koi8-r>", ""},
        {"<meta charset=utf-16>", "utf-8"},
        {"<meta charset=", ""},
        {"<meta", ""},
        {"no markup at all", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CharsetFromMeta(c.value), c.charset) << c.value;
}

TEST(ReplyCharset, HeaderThenMetaThenWindows1252) {
    const std::string meta = "<meta charset=koi8-r>";
    EXPECT_EQ(ReplyCharset("text/html; charset=utf-8", meta), "utf-8");
    EXPECT_EQ(ReplyCharset("text/html", meta), "koi8-r");
    // An unknown label in the header does not end the search: the meta tag is asked next.
    EXPECT_EQ(ReplyCharset("text/html; charset=bogus-thing", meta), "koi8-r");
    EXPECT_EQ(ReplyCharset("", "caf\xE9"), "windows-1252");
    // A UTF-8 byte order mark outranks even a valid header label.
    EXPECT_EQ(ReplyCharset("text/html; charset=koi8-r", "\xEF\xBB\xBFseo"), "utf-8");
}

} // namespace
