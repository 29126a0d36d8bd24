#pragma once
// Recorded replies of the suggestion services (tests/data/live).
#include <fstream>
#include <iterator>
#include <string>

inline std::string LiveFixture(const std::string& name) {
    std::ifstream in(std::string(LEXORIA_TEST_DATA) + "/live/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
