#pragma once
// CSV export shared by the tabs that write tables: UTF-8, RFC 4180 quoting, CRLF line ends, and
// cells a spreadsheet would run as a formula written with a leading apostrophe.
#include <string>
#include <string_view>
#include <vector>

// One cell as it goes into the file (quoted when it holds a comma, quote, CR or LF).
std::string CsvCell(std::string_view text);
// One record: the cells joined by commas, ended by CRLF.
std::string CsvRecord(const std::vector<std::string>& cells);
// True when a spreadsheet would read the text as a formula (=, +, -, @, tab or CR first).
bool CsvLooksLikeFormula(std::string_view text);
