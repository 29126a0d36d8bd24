// The page's own model of the site list: its index and its file image against the plain rules
// (FindSiteRow, SortSiteRows, SiteListBytes) and against bytes written out by hand.
#include "sitepop/site_rows.h"

#include "common/text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <random>
#include <string>
#include <vector>

namespace {

// One row record by hand: each text with a one-byte length (all shorter than 255 here).
std::string Record(const std::string& site, const std::string& rank, const std::string& links) {
    // The order is that of the file: Record("abc", "12", "3") gives 03 61 62 63 02 31 32 01 33.
    std::string out;
    for (const std::string* s : {&site, &rank, &links})
        out += std::string(1, static_cast<char>(s->size())) + *s;
    return out;
}

// A failed ASSERT leaves just this function, so a caller in a loop has to ask HasFatalFailure
// itself. The step text tells which change broke the agreement.
void ExpectSame(const CSiteRows& model, const std::vector<CSiteRow>& reference,
                const std::vector<std::string>& probes, const std::string& step) {
    ASSERT_EQ(model.Rows(), reference) << step;
    ASSERT_EQ(model.Bytes(), SiteListBytes(reference)) << step;
    // Sites that are not listed are probed too, so an answer of -1 has to agree as well.
    for (const std::string& probe : probes)
        ASSERT_EQ(model.Find(probe), FindSiteRow(reference, probe)) << step << " " << probe;
}

TEST(SiteRows, FileImageIsByteExactAfterEveryKindOfChange) {
    CSiteRows rows;
    // The length is given because the constructor for plain literals would stop at the first zero
    // byte.
    EXPECT_EQ(rows.Bytes(), std::string("\x00\x00", 2));
    ASSERT_TRUE(rows.Append({"abc", "12", "3"}));
    // The example of the file's description.
    EXPECT_EQ(rows.Bytes(), std::string("\x01\x00\x03\x61\x62\x63\x02\x31\x32\x01\x33", 11));
    ASSERT_TRUE(rows.Append({"b.org", "0", "0"}));
    ASSERT_TRUE(rows.Append({"c.net", "-", "-"}));
    EXPECT_EQ(rows.Bytes(), std::string("\x03\x00", 2) + Record("abc", "12", "3") +
                                Record("b.org", "0", "0") + Record("c.net", "-", "-"));
    // The middle record grows from 10 to 20 bytes, so the record of c.net behind it has to move
    // without being damaged.
    rows.SetFigures(1, "< 100000", "4567");
    EXPECT_EQ(rows.Bytes(), std::string("\x03\x00", 2) + Record("abc", "12", "3") +
                                Record("b.org", "< 100000", "4567") + Record("c.net", "-", "-"));
    // Removing the first record shifts all the others and lowers the count from 3 to 2.
    rows.Erase(0);
    EXPECT_EQ(rows.Bytes(), std::string("\x02\x00", 2) + Record("b.org", "< 100000", "4567") +
                                Record("c.net", "-", "-"));
    rows.Sort(kSortByRank);
    EXPECT_EQ(rows.Bytes(), std::string("\x02\x00", 2) + Record("c.net", "-", "-") +
                                Record("b.org", "< 100000", "4567"));
    // A site of 300 characters takes the three-byte length.
    const std::string longSite(300, 'x');
    ASSERT_TRUE(rows.Append({longSite, "1", "2"}));
    // FF announces a two-byte length, low byte first: 2C 01 is 0x012C, or 300. The record takes
    // 307 bytes: 3 for the length, 300 for the site and 2 for each figure.
    EXPECT_EQ(rows.Bytes().substr(rows.Bytes().size() - 307), std::string("\xFF\x2C\x01", 3) +
                                                                  longSite +
                                                                  "\x01"
                                                                  "1\x01"
                                                                  "2");
    EXPECT_EQ(rows.Bytes().substr(0, 2), std::string("\x03\x00", 2));
    rows.Clear();
    EXPECT_EQ(rows.Bytes(), std::string("\x00\x00", 2));
    // Clearing must empty the index together with the rows, or an old site would still be found.
    EXPECT_EQ(rows.Find("c.net"), -1);
}

TEST(SiteRows, FindsTheFirstRowOfASiteIgnoringCase) {
    CSiteRows rows;
    rows.Assign({{"A.com", "1", "1"},
                 {"b.com", "2", "2"},
                 {"a.COM", "3", "3"},
                 {"\xC3\x89t\xC3\xA9.fr", "4", "4"}});
    EXPECT_EQ(rows.Find("a.com"), 0);
    EXPECT_EQ(rows.Find("B.COM"), 1);
    // The probe swaps the case of both accented letters, so the comparison has to fold more than
    // ASCII.
    EXPECT_EQ(rows.Find("\xC3\xA9T\xC3\x89.FR"), 3);
    // Whole names are compared, so the beginning of a listed site is no match.
    EXPECT_EQ(rows.Find("a.co"), -1);
    // Blanks count here; it is the page that drops them before it searches.
    EXPECT_EQ(rows.Find(" a.com"), -1);
    // Deleting the first of two equal sites leaves the other one found, at its new place.
    rows.Erase(0);
    // The rows are now b.com, a.COM and the accented site, at 0, 1 and 2.
    EXPECT_EQ(rows.Find("a.com"), 1);
    EXPECT_EQ(rows.Find("b.com"), 0);
    rows.Erase(1);
    EXPECT_EQ(rows.Find("a.com"), -1);
    EXPECT_EQ(rows.Find("\xC3\xA9t\xC3\xA9.fr"), 1);
}

TEST(SiteRows, AFullListTakesNoMoreRows) {
    CSiteRows rows;
    // Assign keeps the first kMaxSiteRows rows and leaves out the three beyond them.
    rows.Assign(std::vector<CSiteRow>(kMaxSiteRows + 3, CSiteRow{"s.com", "1", "2"}));
    EXPECT_EQ(rows.Size(), kMaxSiteRows);
    EXPECT_FALSE(rows.Append({"new.com", "0", "0"}));
    EXPECT_EQ(rows.Size(), kMaxSiteRows);
    EXPECT_EQ(rows.Find("new.com"), -1);
    // FF FF is 65535, the largest count that two bytes can hold.
    EXPECT_EQ(rows.Bytes().substr(0, 2), std::string("\xFF\xFF", 2));
    EXPECT_EQ(rows.Bytes(), SiteListBytes(rows.Rows()));
}

// Random changes, each checked against the plain rules on a plain vector.
TEST(SiteRows, RandomChangesAgreeWithThePlainRules) {
    // Chosen to collide: pairs that differ in case alone, accented letters, a byte that is not
    // valid UTF-8, an empty name, and one of 265 characters that needs the three-byte length. With
    // so few names, duplicates are frequent.
    const std::vector<std::string> sites = {"a.com",
                                            "A.com",
                                            "b.org",
                                            "B.ORG",
                                            "c.net",
                                            "\xC3\x89t\xC3\xA9.fr",
                                            "\xC3\xA9T\xC3\xA9.fr",
                                            "bad\xFF.com",
                                            "BAD\xFF.COM",
                                            "",
                                            "long-" + std::string(260, 'q')};
    const std::vector<std::string> figures = {"0", "-", "15", "< 100000", "7 x", "3", "12345"};
    // A fixed seed makes the sequence repeatable, so a failing round and step can be reached
    // again.
    std::mt19937 rng(20240611);
    const auto pick = [&](const std::vector<std::string>& from) {
        return from[std::uniform_int_distribution<size_t>(0, from.size() - 1)(rng)];
    };
    for (int round = 0; round < 20; ++round) {
        CSiteRows model;
        std::vector<CSiteRow> reference;
        for (int step = 0; step < 300; ++step) {
            // Of ten values four append, two set figures, two erase and one sorts. The last
            // clears, but only at every fiftieth step, so lists can grow. On an empty list 4 to 7
            // fall through to that last branch as well.
            const int op = std::uniform_int_distribution<int>(0, 9)(rng);
            std::string what =
                std::to_string(round) + "/" + std::to_string(step) + " op " + std::to_string(op);
            if (op <= 3) {
                CSiteRow row{pick(sites), pick(figures), pick(figures)};
                ASSERT_TRUE(model.Append(row));
                reference.push_back(row);
            } else if (op <= 5 && !reference.empty()) {
                const size_t i =
                    std::uniform_int_distribution<size_t>(0, reference.size() - 1)(rng);
                const std::string rank = pick(figures), links = pick(figures);
                model.SetFigures(i, rank, links);
                reference[i].rank = rank;
                reference[i].links = links;
            } else if (op <= 7 && !reference.empty()) {
                const size_t i =
                    std::uniform_int_distribution<size_t>(0, reference.size() - 1)(rng);
                model.Erase(i);
                reference.erase(reference.begin() + static_cast<ptrdiff_t>(i));
            } else if (op == 8) {
                const int mode = std::uniform_int_distribution<int>(0, 3)(rng);
                model.Sort(mode);
                // Rows with equal sort keys are common here, so the model must also leave ties in
                // the same order as the plain sort.
                SortSiteRows(reference, mode);
                what += " mode " + std::to_string(mode);
            } else if (step % 50 == 0) {
                model.Clear();
                reference.clear();
            }
            ExpectSame(model, reference, sites, what);
            // Stops at the first disagreement; later steps would only repeat it.
            if (HasFatalFailure())
                return;
        }
    }
}

} // namespace
