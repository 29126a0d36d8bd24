// The keyword tabs and their cache files: a FIFO never stalls a tab, a refused file is said
// once and left alone, a failed save at the end says why.
#include "keywords_ui_env.h"

#include "support/file_cases.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

struct KeywordCacheFile : KeywordUiFixture {};

TEST_F(KeywordCacheFile, AFifoCacheNeitherStallsTheTabNorIsReplaced) {
    CFifoGuard fifo(folder.PathOf("Overture.sfk"));
    OpenWindow(); // the Overture tab in front loads its cache
    ASSERT_TRUE(tabs->overture.IsCreated());
    CloseWindow();
    EXPECT_FALSE(fifo.Fired()) << "the tab waited on the FIFO";
    EXPECT_TRUE(fifo.StillAFifo());
    ASSERT_EQ(prompter.m_messages.size(), 1u);
    EXPECT_EQ(prompter.m_messages[0], "Could not read " + folder.PathOf("Overture.sfk") +
                                          ": it is not a regular file. It was left as it is "
                                          "and will not be replaced.");
}

// A read-only cache whose contents changed (Wipe Cache) is kept at the end, with one message.
TEST_F(KeywordCacheFile, AReadOnlyCacheIsKeptAndTheFailedSaveSaysSo) {
    const std::string old("\x01\x00\x00\x00\x03seo", 8);
    folder.WriteFile("Overture.sfk", old);
    ASSERT_EQ(::chmod(folder.PathOf("Overture.sfk").c_str(), 0444), 0);
    OpenWindow();
    ASSERT_EQ(tabs->overture.Cache().Count(), 1);
    prompter.QueueAnswer(IDYES);
    tabs->overture.OnCommand(1016); // &Wipe Cache
    ASSERT_EQ(tabs->overture.Cache().Count(), 0);
    CloseWindow();
    ASSERT_EQ(prompter.m_messages.size(), 2u); // the wipe's question, then the save
    EXPECT_EQ(prompter.m_messages[1], "Could not save " + folder.PathOf("Overture.sfk") +
                                          ": the file is read-only. The previous file was kept.");
    EXPECT_EQ(folder.ReadFile("Overture.sfk"), old);
}

} // namespace
