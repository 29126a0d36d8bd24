/*
 * Pins down the byte format shared by CArchiveWriter and CArchiveReader: little-endian integers,
 * strings behind a length prefix of growing width, a marked UTF-16 form for reading, and the
 * exception when data runs out. Writer tests compare exact bytes, and the string tests among them
 * feed the output back to a reader. Other reader tests use handmade data, for forms the writer is
 * not seen to choose and for damaged input.
 */
#include "common/archive.h"

#include <gtest/gtest.h>

#include <clocale>

namespace {

// Takes int because a value such as 0xFF in a braced list of char would be a narrowing error where
// char is signed.
std::string Bytes(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes)
        s += static_cast<char>(b);
    return s;
}

TEST(ArchiveWriter, IntegersAreLittleEndian) {
    CArchiveWriter w;
    w.WriteByte(0xAB);
    w.WriteU16(0x1234);
    w.WriteU32(0xA1B2C3D4u);
    EXPECT_EQ(w.Bytes(), Bytes({0xAB, 0x34, 0x12, 0xD4, 0xC3, 0xB2, 0xA1}));
}

TEST(ArchiveWriter, StringPrefixFollowsLength) {
    struct Case {
        size_t length;
        std::string prefix;
    };
    // The lengths sit on both sides of each switch. Up to 254 one byte is enough; from 255 a 0xFF
    // leads to 16 bits, and from 65534 a further 0xFFFF leads to 32 bits, because 0xFFFE marks
    // UTF-16. So 70000, which is 0x11170, ends in 70 11 01 00.
    const Case cases[] = {
        {0, Bytes({0x00})},
        {1, Bytes({0x01})},
        {254, Bytes({0xFE})},
        {255, Bytes({0xFF, 0xFF, 0x00})},
        {65533, Bytes({0xFF, 0xFD, 0xFF})},
        {65534, Bytes({0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00})},
        {70000, Bytes({0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00})},
    };
    for (const Case& c : cases) {
        CArchiveWriter w;
        const std::string text(c.length, 'q');
        w.WriteString(text);
        EXPECT_EQ(w.Bytes(), c.prefix + text) << "length " << c.length;

        CArchiveReader r(w.Bytes());
        EXPECT_EQ(r.ReadString(), text) << "length " << c.length;
        EXPECT_TRUE(r.AtEnd());
    }
}

TEST(ArchiveReader, ReadsTheLongPrefixFormsEvenForShortTexts) {
    // Other writers may use a longer prefix than needed.
    const std::string s16 = Bytes({0xFF, 0x02, 0x00, 'h', 'i'});
    CArchiveReader sixteen(s16);
    EXPECT_EQ(sixteen.ReadString(), "hi");
    const std::string s32 = Bytes({0xFF, 0xFF, 0xFF, 0x02, 0x00, 0x00, 0x00, 'o', 'k'});
    CArchiveReader thirtyTwo(s32);
    EXPECT_EQ(thirtyTwo.ReadString(), "ok");
}

TEST(ArchiveReader, ConvertsUtf16Strings) {
    std::setlocale(LC_ALL, "C.UTF-8");
    // 0xFF 0xFFFE, then the unit count, then "aé€" and U+1F600 as a surrogate pair.
    const std::string data =
        Bytes({0xFF, 0xFE, 0xFF, 0x05, 'a', 0x00, 0xE9, 0x00, 0xAC, 0x20, 0x3D, 0xD8, 0x00, 0xDE});
    CArchiveReader r(data);
    // Five units make four characters, since D83D and DE00 join into one code point of four UTF-8
    // bytes.
    EXPECT_EQ(r.ReadString(), "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    EXPECT_TRUE(r.AtEnd());

    // A unit count with the 16-bit prefix form, and a lone surrogate.
    const std::string lone = Bytes({0xFF, 0xFE, 0xFF, 0xFF, 0x02, 0x00, 0x00, 0xD8, 'z', 0x00});
    CArchiveReader r2(lone);
    // A surrogate without its partner becomes a question mark, and reading goes on with the next
    // unit.
    EXPECT_EQ(r2.ReadString(), "?z");
}

TEST(ArchiveReader, EndOfDataThrowsWithThePlatformText) {
    const std::string damaged[] = {
        "",                                                // nothing at all
        Bytes({0x05, 'a', 'b'}),                           // shorter than announced
        Bytes({0xFF}),                                     // prefix cut
        Bytes({0xFF, 0x10}),                               // 16-bit length cut
        Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), // 4 GB announced
        Bytes({0xFF, 0xFE, 0xFF, 0x03, 'a', 0}),           // UTF-16 units missing
        Bytes({0xFF, 0xFE, 0xFF, 0xFF, 0xFE, 0xFF}),       // UTF-16 marker twice
    };
    for (const std::string& d : damaged) {
        CArchiveReader r(d);
        try {
            r.ReadString();
            // Reached only if nothing was thrown; an exception of another type is not caught here
            // and fails the test as well.
            ADD_FAILURE() << "no error for " << d.size() << " bytes";
        } catch (const CArchiveEndOfFile& e) {
            EXPECT_STREQ(e.what(), "An attempt was made to access an unnamed file past its end.");
        }
    }
    // Each input is one byte too short for the integer read from it.
    const std::string one = Bytes({0x01}), three = Bytes({0x01, 0x02, 0x03});
    CArchiveReader shortInt(one);
    EXPECT_THROW(shortInt.ReadU16(), CArchiveEndOfFile);
    CArchiveReader shortU32(three);
    EXPECT_THROW(shortU32.ReadU32(), CArchiveEndOfFile);
}

TEST(ArchiveReader, EndOfFileTextNamesTheFile) {
    EXPECT_EQ(ArchiveEndOfFileText("Lycos.sfk"),
              "An attempt was made to access Lycos.sfk past its end.");
}

TEST(ArchiveReader, BytesPassThroughUntouched) {
    // The explicit length is needed because the literal starts with a zero byte. In the archive
    // the prefix 06 comes first, so the FF FE inside the text is not taken for a marker.
    const std::string odd = std::string("\0\xff\xfe\x80 x", 6);
    CArchiveWriter w;
    w.WriteString(odd);
    CArchiveReader r(w.Bytes());
    EXPECT_EQ(r.ReadString(), odd);
}

} // namespace
