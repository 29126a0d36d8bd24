/*
 * Checks that CsvCell quotes cells holding commas, quotes or line breaks and puts an apostrophe
 * before text a spreadsheet would take for a formula, and that CsvRecord joins such cells into one
 * line.
 */
#include "common/csv.h"

#include <gtest/gtest.h>

namespace {

struct CsvCase {
    const char* text;
    const char* cell;
};

class CsvCellTest : public ::testing::TestWithParam<CsvCase> {};

TEST_P(CsvCellTest, QuotesAndDefusesAsASpreadsheetNeeds) {
    EXPECT_EQ(CsvCell(GetParam().text), GetParam().cell);
}

// The apostrophe goes in before the quoting, so it lands inside the quotes for =a,b. Only the
// first character triggers it: a=b and x-y stay as they are.
INSTANTIATE_TEST_SUITE_P(
    Cells, CsvCellTest,
    ::testing::Values(CsvCase{"plain words", "plain words"}, CsvCase{"", ""},
                      CsvCase{"a,b", "\"a,b\""}, CsvCase{"say \"hi\"", "\"say \"\"hi\"\"\""},
                      CsvCase{"two\nlines", "\"two\nlines\""}, CsvCase{"cr\rhere", "\"cr\rhere\""},
                      CsvCase{"=SUM(A1:A9)", "'=SUM(A1:A9)"}, CsvCase{"+1", "'+1"},
                      CsvCase{"-2", "'-2"}, CsvCase{"@cmd", "'@cmd"}, CsvCase{"\tx", "'\tx"},
                      CsvCase{"\rx", "\"'\rx\""}, CsvCase{"=a,b", "\"'=a,b\""},
                      CsvCase{"caf\xC3\xA9 cr\xC3\xA8me", "caf\xC3\xA9 cr\xC3\xA8me"},
                      CsvCase{"a=b", "a=b"}, CsvCase{"x-y", "x-y"}));

TEST(CsvRecord, JoinsCellsAndEndsWithCrLf) {
    EXPECT_EQ(CsvRecord({"keyword", "a,b", "=1", ""}), "keyword,\"a,b\",'=1,\r\n");
    EXPECT_EQ(CsvRecord({}), "\r\n");
}

} // namespace
