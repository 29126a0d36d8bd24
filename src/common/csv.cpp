/*
 * Builds CSV text from the bottom up: a record joins its cells with commas, and each cell is first
 * guarded against being run as a formula, then quoted if it needs it.
 */
#include "common/csv.h"

bool CsvLooksLikeFormula(std::string_view text) {
    if (text.empty())
        return false;
    switch (text.front()) {
    case '=':
    case '+':
    case '-':
    case '@':
    case '\t':
    case '\r':
        return true;
    default:
        return false;
    }
}

std::string CsvCell(std::string_view text) {
    std::string value;
    value.reserve(text.size() + 3);
    if (CsvLooksLikeFormula(text))
        value += '\'';
    value.append(text);
    // Tested after the apostrophe went in, so that ends up inside the quotes: =A1,B1 becomes
    // "'=A1,B1".
    if (value.find_first_of(",\"\r\n") == std::string::npos)
        return value;
    std::string quoted;
    quoted.reserve(value.size() + 8);
    quoted += '"';
    for (char c : value) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

std::string CsvRecord(const std::vector<std::string>& cells) {
    std::string line;
    for (size_t i = 0; i < cells.size(); ++i) {
        if (i)
            line += ',';
        line += CsvCell(cells[i]);
    }
    line += "\r\n";
    return line;
}
