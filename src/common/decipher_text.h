#pragma once
// The texts the program keeps enciphered: deciphered with the program's key, cut at the first
// zero byte, with every '~' (the padding) removed.
#include <cstddef>
#include <string>

// The program's key, a build setting.
const std::string& ProgramCipherKey();

// Deciphers at most the first 1024 bytes of block. Raises CCipherError ("Incorrect buffer
// length") for a length of 0 or not a multiple of 8.
std::string DecipherText(const unsigned char* block, size_t length);
std::string DecipherText(const unsigned char* block, size_t length, const std::string& key);

// The reverse, for making stored blocks: text padded with '~' to a multiple of 8 bytes (at
// least length bytes when given), enciphered.
std::string EncipherText(const std::string& text, const std::string& key, size_t length = 0);
