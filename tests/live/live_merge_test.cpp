// The merge's own index past its first sizes: every form of a keyword finds its row however
// full the table grew, and gone keywords are found against it.
#include "live/live_merge.h"

#include <gtest/gtest.h>

namespace {

TEST(LiveMergeIndex, ThousandsOfKeywordsEachFoundInEveryForm) {
    CLiveMerge merge;
    std::vector<std::string> previous = {"Kw 17", "never seen", "kw  4999"};
    merge.SetPrevious(previous);
    bool added = false;
    for (int i = 0; i < 5000; ++i)
        EXPECT_EQ(merge.Add("kw " + std::to_string(i), 0, 3, "q", added), static_cast<size_t>(i));
    for (int i = 0; i < 5000; ++i) {
        EXPECT_EQ(merge.Add("  KW\t" + std::to_string(i) + " ", 1, 1, "q", added),
                  static_cast<size_t>(i));
        EXPECT_FALSE(added);
    }
    ASSERT_EQ(merge.Rows().size(), 5000u);
    EXPECT_EQ(merge.Rows()[42].keyword, "kw 42");
    EXPECT_EQ(merge.Rows()[42].sources, 3u);
    EXPECT_EQ(merge.Rows()[42].bestPosition, 1);
    EXPECT_FALSE(merge.Rows()[17].isNew);
    EXPECT_TRUE(merge.Rows()[18].isNew);
    EXPECT_EQ(merge.NewCount(), 4998u);
    EXPECT_EQ(merge.Gone(), (std::vector<std::string>{"never seen"}));
    EXPECT_EQ(merge.Add(" \t ", 0, 1, "q", added), SIZE_MAX);
    merge.Clear();
    EXPECT_EQ(merge.Add("kw 1", 0, 1, "q", added), 0u);
    EXPECT_TRUE(added);
}

} // namespace
