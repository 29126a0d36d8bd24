/*
 * Turns stored blocks into text and back with Blowfish, setting up a cipher from the key on each
 * call; both directions rely on '~' as the padding.
 */
#include "common/decipher_text.h"

#include "common/blowfish.h"

#include <cstring>
#include <vector>

namespace {
constexpr size_t kMaxBytes = 1024;
}

const std::string& ProgramCipherKey() {
    static const std::string key = LEXORIA_CIPHER_KEY;
    return key;
}

std::string DecipherText(const unsigned char* block, size_t length) {
    return DecipherText(block, length, ProgramCipherKey());
}

std::string DecipherText(const unsigned char* block, size_t length, const std::string& key) {
    const CBlowfish cipher(key);
    const size_t n = length < kMaxBytes ? length : kMaxBytes;
    // The extra byte keeps buf.data() a valid pointer even when n is 0.
    std::vector<unsigned char> buf(n + 1, 0);
    if (n)
        std::memcpy(buf.data(), block, n);
    cipher.Decrypt(buf.data(), n);
    std::string out;
    for (size_t i = 0; i < n && buf[i] != 0; ++i)
        if (buf[i] != '~')
            out += static_cast<char>(buf[i]);
    return out;
}

std::string EncipherText(const std::string& text, const std::string& key, size_t length) {
    std::string buf = text;
    // "abc" grows to 8 bytes, or to 16 when length is 10; an empty text becomes eight '~'.
    while (buf.size() < length || buf.size() % 8 != 0 || buf.empty())
        buf += '~';
    const CBlowfish cipher(key);
    cipher.Encrypt(reinterpret_cast<unsigned char*>(buf.data()), buf.size());
    return buf;
}
