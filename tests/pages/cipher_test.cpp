/*
 * Checks a Blowfish cipher against known ciphertexts, the text decipherer built on it, and the
 * enciphered texts compiled into the program. Bytes travel as std::string: hex becomes raw bytes,
 * the cipher changes them in place through a pointer, and the result goes back to upper-case hex
 * for comparison. The later tests run a separate generator program with a chosen key, parse the
 * source it writes and decipher the arrays found there. Most checks of the compiled blocks work
 * under whatever key the build used; one with literal block values skips itself under another key.
 */
#include "common/blowfish.h"
#include "common/decipher_text.h"
#include "pages/about.h"
#include "resources/cobrand.h"

#include "support/test_env.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <regex>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

// Takes two digits at a time, so "F0" gives the single byte 0xF0. An odd last digit is dropped,
// because the loop needs i + 1 to be inside the text.
std::string FromHex(const std::string& hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

std::string ToHex(const std::string& bytes) {
    std::string out;
    char buf[3];
    // The unsigned loop variable matters: a signed byte such as 0xF9 would be widened to a
    // negative int and print as FFFFFFF9 instead of F9.
    for (unsigned char c : bytes) {
        std::snprintf(buf, sizeof buf, "%02X", c);
        out += buf;
    }
    return out;
}

// The pointer leads into the string's own buffer, so the cipher calls rewrite s itself. It holds
// only until the string is resized or destroyed.
unsigned char* U(std::string& s) {
    return reinterpret_cast<unsigned char*>(s.data());
}

// All three fields are hex text. The key may have any whole number of bytes, while plain and
// cipher are 16 digits, one 8-byte block.
struct Vector {
    const char* key;
    const char* plain;
    const char* cipher;
};

// The cipher's published test set: 64-bit keys, and keys of other lengths over one block.
const Vector kVectors[] = {
    {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
    {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
    {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
    {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
    {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
    {"1111111111111111", "0123456789ABCDEF", "7D0CC630AFDA1EC7"},
    {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
    {"F0", "FEDCBA9876543210", "F9AD597C49DB005E"},
    {"F0E1D2C3B4A5968778695A4B3C2D1E0F", "FEDCBA9876543210", "93142887EE3BE15C"},
    {"F0E1D2C3B4A5968778695A4B3C2D1E0F0011223344556677", "FEDCBA9876543210", "05044B62FA52D080"},
};

TEST(Blowfish, PublishedVectorsBothWays) {
    for (const Vector& v : kVectors) {
        SCOPED_TRACE(v.key);
        const CBlowfish cipher(FromHex(v.key));
        std::string buf = FromHex(v.plain);
        cipher.Encrypt(U(buf), buf.size());
        EXPECT_EQ(ToHex(buf), v.cipher);
        // Deciphers the output of the call above in the same buffer, so a pass shows that the two
        // directions undo each other.
        cipher.Decrypt(U(buf), buf.size());
        EXPECT_EQ(ToHex(buf), v.plain);
    }
}

// Equal blocks must give equal output, so no block may depend on the one before it. The second
// half fixes the byte order: output bytes 61 F9 C3 80 are the word 0x61F9C380, first byte highest.
TEST(Blowfish, BlocksAreIndependentAndBigEndian) {
    const CBlowfish cipher(FromHex("0123456789ABCDEF"));
    std::string buf = FromHex("1111111111111111"
                              "1111111111111111");
    cipher.Encrypt(U(buf), buf.size());
    EXPECT_EQ(ToHex(buf), "61F9C3802281B096"
                          "61F9C3802281B096");
    uint32_t l = 0x11111111, r = 0x11111111;
    cipher.EncryptBlock(l, r);
    EXPECT_EQ(l, 0x61F9C380u);
    EXPECT_EQ(r, 0x2281B096u);
}

TEST(Blowfish, KeysBeyond56BytesAreCut) {
    std::string key56;
    // Gives 56 different bytes, 'A' (65) up to 'x' (120).
    for (int i = 0; i < 56; ++i)
        key56 += static_cast<char>('A' + i);
    std::string a = "8 bytes!", b = a;
    CBlowfish(key56).Encrypt(U(a), a.size());
    CBlowfish(key56 + "anything more").Encrypt(U(b), b.size());
    EXPECT_EQ(a, b);
    // A 55-byte key must give another result. Without this check, a cipher that cut keys even
    // shorter would pass the comparison above.
    std::string c = "8 bytes!";
    CBlowfish(key56.substr(0, 55)).Encrypt(U(c), c.size());
    EXPECT_NE(a, c);
}

TEST(Blowfish, RefusesEmptyKeyAndBadLengths) {
    try {
        CBlowfish cipher("");
        FAIL() << "an empty key was taken";
    } catch (const CCipherError& e) {
        EXPECT_STREQ(e.what(), "Incorrect key length");
    }
    const CBlowfish cipher("key");
    // Zero is refused as well as lengths that are not a multiple of 8. All of them stay below the
    // 16 bytes of the buffer, so a length wrongly taken would show as changed bytes and not as an
    // overrun.
    for (size_t len : {0u, 1u, 7u, 9u, 15u}) {
        std::string buf(16, 'x');
        try {
            cipher.Decrypt(U(buf), len);
            FAIL() << "length " << len << " was taken";
        } catch (const CCipherError& e) {
            EXPECT_STREQ(e.what(), "Incorrect buffer length");
        }
        EXPECT_EQ(buf, std::string(16, 'x')) << "a refused buffer must stay untouched";
    }
}

// The padding character '~' is removed wherever it stands, not just at the end, and a zero byte
// ends the text. Each plain text is a whole number of 8-byte blocks, as the cipher demands; the
// one with a zero inside passes its length explicitly, or it would end at "ab".
TEST(DecipherText, RemovesPaddingAndStopsAtZero) {
    const std::string key = "testkey1";
    struct Case {
        std::string plain;
        std::string expected;
    } cases[] = {
        {"abc~~~~~", "abc"},
        {"~a~b~c~d", "abcd"},
        {std::string("ab\0cdefg", 8), "ab"},
        {"http://x.example/path~~~", "http://x.example/path"},
        {"~~~~~~~~", ""},
    };
    for (const Case& c : cases) {
        std::string buf = c.plain;
        CBlowfish(key).Encrypt(U(buf), buf.size());
        EXPECT_EQ(DecipherText(U(buf), buf.size(), key), c.expected);
    }
}

// The length of 1032 is a multiple of 8, so it is not refused. The 128 blocks of 'a' fill the 1024
// bytes exactly, and the block of 'b' behind them is dropped without an error.
TEST(DecipherText, ReadsAtMost1024Bytes) {
    const std::string key = "testkey1";
    std::string plain(1024, 'a');
    plain += std::string(8, 'b');
    std::string buf = plain;
    CBlowfish(key).Encrypt(U(buf), buf.size());
    EXPECT_EQ(DecipherText(U(buf), buf.size(), key), std::string(1024, 'a'));
}

// The cipher's own refusals must come through to the caller: 12 is no multiple of 8, 0 is no block
// at all, and the last call has an empty key.
TEST(DecipherText, BadLengthIsAnError) {
    const unsigned char block[12] = {};
    EXPECT_THROW(DecipherText(block, 12, "k"), CCipherError);
    EXPECT_THROW(DecipherText(block, 0, "k"), CCipherError);
    EXPECT_THROW(DecipherText(block, 8, ""), CCipherError);
}

// The six letters are filled up to the requested 24 bytes, and deciphering must take the filling
// away again.
TEST(DecipherText, EncipherRoundTrip) {
    const std::string block = EncipherText("notice", "k3y", 24);
    ASSERT_EQ(block.size(), 24u);
    EXPECT_EQ(DecipherText(reinterpret_cast<const unsigned char*>(block.data()), 24, "k3y"),
              "notice");
}

TEST(StoredTexts, DecipherWithTheBuildKey) {
    // No key is passed to DecipherText here, so this only works if its default is the key the
    // blocks were enciphered with at build time.
    const CStoredBlock notice = NoticeLineBlock();
    ASSERT_EQ(notice.length, 72u);
    const std::string line = DecipherText(notice.data, notice.length);
    EXPECT_EQ(line, "Lexoria 1.0 - keyword research for site owners");
    ASSERT_EQ(SiteBaseBlock(1).length, 24u);
    ASSERT_EQ(SiteBaseBlock(2).length, 24u);
    EXPECT_EQ(SiteLink("more"), "http://lexoria.example/go.php?product=lxw&page=more");
    EXPECT_EQ(SiteLink("partner"), "http://lexoria.example/go.php?product=lxw&page=partner");
}

// These must equal the texts given to the generator at build time. They have 23, 15 and 46
// characters, so they fit their blocks of 24, 24 and 72 bytes.
const char kSiteBase1[] = "http://lexoria.example/";
const char kSiteBase2[] = "go.php?product=";
const char kNoticeLine[] = "Lexoria 1.0 - keyword research for site owners";

// The length is passed because enciphered bytes may include zeros, which would end a C string
// early.
std::string Block(const CStoredBlock& b) {
    return std::string(reinterpret_cast<const char*>(b.data), b.length);
}

TEST(StoredTexts, AreTheTextsEncipheredWithTheBuildKey) {
    EXPECT_EQ(Block(SiteBaseBlock(1)), EncipherText(kSiteBase1, ProgramCipherKey(), 24));
    EXPECT_EQ(Block(SiteBaseBlock(2)), EncipherText(kSiteBase2, ProgramCipherKey(), 24));
    EXPECT_EQ(Block(NoticeLineBlock()), EncipherText(kNoticeLine, ProgramCipherKey(), 72));
}

TEST(StoredTexts, DefaultKeyGivesTheKnownBlocks) {
    if (ProgramCipherKey() != "Qz4kLw9v")
        GTEST_SKIP() << "built with another key";
    EXPECT_EQ(ToHex(Block(SiteBaseBlock(1))), "2BC4659DB1CBD22C8C17421DE52227AE1FB6E9A4EF0B79ED");
    EXPECT_EQ(ToHex(Block(SiteBaseBlock(2))), "74A043A027250D18EE442E08CB452E6EAAF763AA875443CF");
    EXPECT_EQ(ToHex(Block(NoticeLineBlock())),
              "DD0D6C2AD0FF4E74E59255DB5C63D84A28AF9C9F40A92C0775B7CCCF9AF0EA3629C57F54464AFBE0"
              "326E1DB33BE05EBEAAF763AA875443CFAAF763AA875443CFAAF763AA875443CF");
}

// Runs the build-time tool; the generated arrays by name, as bytes.
std::map<std::string, std::string> Generate(const CTempProgramFolder& folder,
                                            const QStringList& args, int& exitCode) {
    // posix_spawn, not QProcess: under ThreadSanitizer QProcess's vfork-like clone leaves this
    // thread unchecked for the rest of the run.
    std::vector<std::string> words{LEXORIA_MAKE_STORED_BLOCKS, folder.PathOf("blocks.cpp")};
    // All words must be in place before argv is filled: it points into these strings, and a
    // growing vector could move them.
    for (const QString& a : args)
        words.push_back(a.toStdString());
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    // Stays -1 when the tool does not start or is ended by a signal, so callers never mistake
    // either for success.
    exitCode = -1;
    const int rc = posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
    EXPECT_EQ(rc, 0) << "the tool did not start";
    int status = 0;
    // The order of the conditions matters: pid is only waited for after a successful start, and
    // status is only read once waitpid has filled it.
    if (rc == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        exitCode = WEXITSTATUS(status);
    std::map<std::string, std::string> arrays;
    // A tool that refused its input leaves no file, which gives an empty map.
    if (!folder.Exists("blocks.cpp"))
        return arrays;
    const std::string source = folder.ReadFile("blocks.cpp");
    const std::regex array(R"(const unsigned char (\w+)\[\d+\] = \{([^}]*)\};)");
    for (auto it = std::sregex_iterator(source.begin(), source.end(), array);
         it != std::sregex_iterator(); ++it) {
        std::string bytes;
        // The copy must outlive the inner loop, since the regex iterators point into it.
        const std::string body = (*it)[2];
        const std::regex hex("0x([0-9a-f]{2})");
        for (auto h = std::sregex_iterator(body.begin(), body.end(), hex);
             h != std::sregex_iterator(); ++h)
            bytes += static_cast<char>(std::stoi((*h)[1], nullptr, 16));
        arrays[(*it)[1]] = bytes;
    }
    return arrays;
}

TEST(StoredTexts, AnyKeyMakesBlocksThatDecipherToTheTexts) {
    for (const std::string key : {"Qz4kLw9v", "x", "a much longer key of the build, 40 bytes"}) {
        SCOPED_TRACE(key);
        // A new folder for each key, so the arrays can only come from this run.
        CTempProgramFolder folder;
        int exitCode = -1;
        auto arrays = Generate(
            folder, {QString::fromStdString(key), kSiteBase1, kSiteBase2, kNoticeLine}, exitCode);
        ASSERT_EQ(exitCode, 0);
        ASSERT_EQ(arrays.size(), 3u);
        auto text = [&](const char* name) {
            const std::string& b = arrays[name];
            return DecipherText(reinterpret_cast<const unsigned char*>(b.data()), b.size(), key);
        };
        EXPECT_EQ(arrays["kStoredSiteBase1"].size(), 24u);
        EXPECT_EQ(arrays["kStoredNoticeLine"].size(), 72u);
        EXPECT_EQ(text("kStoredSiteBase1"), kSiteBase1);
        EXPECT_EQ(text("kStoredSiteBase2"), kSiteBase2);
        EXPECT_EQ(text("kStoredNoticeLine"), kNoticeLine);
        // When the key is the build's own, the tool's output must also equal the blocks compiled
        // into the program, not merely decipher to the same text.
        if (key == ProgramCipherKey()) {
            EXPECT_EQ(arrays["kStoredSiteBase1"], Block(SiteBaseBlock(1)));
            EXPECT_EQ(arrays["kStoredNoticeLine"], Block(NoticeLineBlock()));
        }
    }
}

TEST(StoredTexts, ToolRefusesTextsThatDoNotFit) {
    CTempProgramFolder folder;
    int exitCode = 0;
    // One character more than the 24-byte block holds. The folder is shared with the empty-key run
    // below, whose own file check relies on nothing being left here.
    Generate(folder, {"key", QString(25, 'a'), kSiteBase2, kNoticeLine}, exitCode);
    EXPECT_NE(exitCode, 0);
    EXPECT_FALSE(folder.Exists("blocks.cpp"));
    Generate(folder, {"", kSiteBase1, kSiteBase2, kNoticeLine}, exitCode);
    EXPECT_NE(exitCode, 0);
    EXPECT_FALSE(folder.Exists("blocks.cpp"));
}

} // namespace
