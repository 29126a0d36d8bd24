/*
 * Encrypts and decrypts buffers in place, eight bytes at a time. The constructor mixes the key
 * into working copies of the constant tables and then lets the cipher overwrite them with its own
 * output. After that the tables no longer change, and the block methods only read them. Both
 * buffer methods split each block into two big-endian halves and hand these to the matching block
 * method.
 */
#include "common/blowfish.h"

#include <cstring>

namespace {

constexpr size_t kMaxKeyBytes = 56;

uint32_t ReadBig(const unsigned char* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

void WriteBig(unsigned char* p, uint32_t v) {
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

void CheckLength(size_t length) {
    if (length == 0 || length % 8 != 0)
        throw CCipherError("Incorrect buffer length");
}

} // namespace

CBlowfish::CBlowfish(const std::string& key) {
    if (key.empty())
        throw CCipherError("Incorrect key length");
    const size_t n = key.size() < kMaxKeyBytes ? key.size() : kMaxKeyBytes;
    std::memcpy(m_p, kInitP, sizeof m_p);
    std::memcpy(m_s, kInitS, sizeof m_s);
    size_t k = 0;
    for (uint32_t& p : m_p) {
        uint32_t word = 0;
        for (int i = 0; i < 4; ++i) {
            // The key repeats for as long as words are needed: "ABC" gives 0x41424341, then
            // 0x42434142, then 0x43414243.
            word = (word << 8) | static_cast<unsigned char>(key[k]);
            k = (k + 1) % n;
        }
        p ^= word;
    }
    // l and r carry on from block to block through both loops, and each call uses the entries
    // already replaced. The order is therefore part of the result: 9 calls fill m_p and 512 fill
    // m_s.
    uint32_t l = 0, r = 0;
    for (size_t i = 0; i < 18; i += 2) {
        EncryptBlock(l, r);
        m_p[i] = l;
        m_p[i + 1] = r;
    }
    for (auto& box : m_s) {
        for (size_t i = 0; i < 256; i += 2) {
            EncryptBlock(l, r);
            box[i] = l;
            box[i + 1] = r;
        }
    }
}

uint32_t CBlowfish::F(uint32_t x) const {
    // One byte of x indexes each box, highest byte first; the additions wrap modulo 2^32.
    return ((m_s[0][x >> 24] + m_s[1][(x >> 16) & 0xff]) ^ m_s[2][(x >> 8) & 0xff]) +
           m_s[3][x & 0xff];
}

void CBlowfish::EncryptBlock(uint32_t& left, uint32_t& right) const {
    uint32_t l = left, r = right;
    for (int i = 0; i < 16; ++i) {
        l ^= m_p[i];
        r ^= F(l);
        std::swap(l, r);
    }
    // Undoes the last round's swap before the two final key words go in.
    std::swap(l, r);
    r ^= m_p[16];
    l ^= m_p[17];
    left = l;
    right = r;
}

void CBlowfish::DecryptBlock(uint32_t& left, uint32_t& right) const {
    uint32_t l = left, r = right;
    // The same rounds with the key words in reverse, 17 down to 2, then 1 and 0.
    for (int i = 17; i > 1; --i) {
        l ^= m_p[i];
        r ^= F(l);
        std::swap(l, r);
    }
    std::swap(l, r);
    r ^= m_p[1];
    l ^= m_p[0];
    left = l;
    right = r;
}

void CBlowfish::Encrypt(unsigned char* buf, size_t length) const {
    // Checked before the first block, so a wrong length leaves the buffer unchanged.
    CheckLength(length);
    for (size_t i = 0; i < length; i += 8) {
        uint32_t l = ReadBig(buf + i), r = ReadBig(buf + i + 4);
        EncryptBlock(l, r);
        WriteBig(buf + i, l);
        WriteBig(buf + i + 4, r);
    }
}

void CBlowfish::Decrypt(unsigned char* buf, size_t length) const {
    CheckLength(length);
    for (size_t i = 0; i < length; i += 8) {
        uint32_t l = ReadBig(buf + i), r = ReadBig(buf + i + 4);
        DecryptBlock(l, r);
        WriteBig(buf + i, l);
        WriteBig(buf + i + 4, r);
    }
}
