/*
 * Returns a fixture's bytes unchanged; a file that cannot be opened gives an empty string without
 * an error.
 */
#pragma once
// Reads a fixture of tests/data/keywords.
#include <fstream>
#include <sstream>
#include <string>

inline std::string KeywordFixture(const std::string& name) {
    std::ifstream in(std::string(LEXORIA_TEST_DATA) + "/keywords/" + name, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}
