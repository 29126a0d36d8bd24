#pragma once
// Blowfish in electronic-codebook mode over 64-bit blocks, each block read and written as two
// 32-bit halves, most significant byte first.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

// What the cipher raises for a bad key or buffer; what() is the user's text.
class CCipherError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class CBlowfish {
public:
    // Keys of 1 to 56 bytes; a longer key is cut to 56. An empty key raises
    // "Incorrect key length".
    explicit CBlowfish(const std::string& key);

    // In place; the length must be a non-zero multiple of 8, else "Incorrect buffer length".
    void Encrypt(unsigned char* buf, size_t length) const;
    void Decrypt(unsigned char* buf, size_t length) const;

    void EncryptBlock(uint32_t& left, uint32_t& right) const;
    void DecryptBlock(uint32_t& left, uint32_t& right) const;

private:
    uint32_t F(uint32_t x) const;

    uint32_t m_p[18];
    uint32_t m_s[4][256];

    static const uint32_t kInitP[18];
    static const uint32_t kInitS[4][256];
};
