/*
 * Tests reading and writing a word list, first as strings and then as files on disk. Parsing and
 * formatting are checked on bytes alone, while the file tests each build their own temporary
 * folder, so they share no state and can run in any order. A save is judged by its return value,
 * the bytes left under the target name and, in several tests, the folder listing, which would show
 * a leftover temporary file. Two tests may fork: one to save under another user id, one to kill a
 * save in progress.
 */
#include "kpad/word_file.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <iterator>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>

namespace {

using Words = std::vector<std::string>;

// Binary mode keeps CR, LF and other control bytes as stored. A file that cannot be opened gives
// an empty string, so a missing fixture shows up as a failed comparison in the test that uses it.
std::string Fixture(const std::string& name) {
    std::ifstream in(std::string(LEXORIA_TEST_DATA) + "/kpad/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct ParseCase {
    std::string bytes;
    Words words;
};

class ParseWordsTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseWordsTest, SplitsAtRunsOfSeparatorsAndKeepsBlanks) {
    EXPECT_EQ(ParseWords(GetParam().bytes), GetParam().words);
}

// CR, LF and comma separate words, and a run of them counts as one, so "a,b\r\n\r\nc" gives three
// words and separators alone give none. Spaces and tabs belong to the word, and duplicates stay in
// order. The NUL case passes its length, 12, because a plain literal would end at the NUL.
INSTANTIATE_TEST_SUITE_P(Cases, ParseWordsTest,
                         ::testing::Values(ParseCase{"", {}}, ParseCase{"\r\n,\r\n,,", {}},
                                           ParseCase{"a,b\r\n\r\nc", {"a", "b", "c"}},
                                           ParseCase{" seo\r\nseo", {" seo", "seo"}},
                                           ParseCase{"a, b\r\n", {"a", " b"}},
                                           ParseCase{"SEO\nweb\rSEO", {"SEO", "web", "SEO"}},
                                           ParseCase{"  \r\n\t", {"  ", "\t"}},
                                           ParseCase{"no line end at all", {"no line end at all"}},
                                           ParseCase{std::string("nul\0inside,x", 12),
                                                     {std::string("nul\0inside", 10), "x"}}));

TEST(FormatWords, EachWordFollowedByCrLf) {
    EXPECT_EQ(FormatWords({}), "");
    EXPECT_EQ(FormatWords({"seo", " web design", "a, b"}), "seo\r\n web design\r\na, b\r\n");
    // An empty entry is an empty line, which the next load drops.
    EXPECT_EQ(FormatWords({"", "x"}), "\r\nx\r\n");
    EXPECT_EQ(ParseWords(FormatWords({"", "x"})), Words{"x"});
}

TEST(WordFile, FixturesLoadAsTheyAre) {
    CTempProgramFolder folder;
    folder.WriteFile("three.txt", Fixture("three_words.txt"));
    EXPECT_EQ(LoadWordFile(folder.PathOf("three.txt")), (Words{"a", "b", "c"}));
    folder.WriteFile("binary.txt", Fixture("binary.txt"));
    const auto words = LoadWordFile(folder.PathOf("binary.txt"));
    ASSERT_TRUE(words);
    // The explicit length 6 keeps the leading NUL in the expected word. Bytes that are not valid
    // UTF-8, such as ff fe, must come through unchanged.
    EXPECT_EQ(*words, (Words{"caf\xc3\xa9", "bad\xff\xfe", std::string("\0zero\x01", 6), "end"}));
}

// Failure is a result without a value, which callers can tell apart from the empty list that an
// empty file gives.
TEST(WordFile, MissingOrUnreadableFileLoadsNothing) {
    CTempProgramFolder folder;
    EXPECT_FALSE(LoadWordFile(folder.PathOf("mywords.txt")));
    QDir().mkpath(QString::fromStdString(folder.PathOf("adir")));
    EXPECT_FALSE(LoadWordFile(folder.PathOf("adir")));
}

TEST(WordFile, HugeFileWithoutLineEndsLoadsWhole) {
    CTempProgramFolder folder;
    const std::string big(8 * 1024 * 1024, 'x');
    folder.WriteFile("big.txt", big + ",tail");
    const auto words = LoadWordFile(folder.PathOf("big.txt"));
    ASSERT_TRUE(words);
    ASSERT_EQ(words->size(), 2u);
    EXPECT_EQ((*words)[0].size(), big.size());
    EXPECT_EQ((*words)[1], "tail");
}

TEST(WordFile, SaveReplacesTheFileAndLeavesNoTemporary) {
    CTempProgramFolder folder;
    const std::string path = folder.PathOf("mywords.txt");
    ASSERT_TRUE(SaveWordFile(path, {}));
    EXPECT_TRUE(folder.Exists("mywords.txt"));
    EXPECT_EQ(folder.ReadFile("mywords.txt"), "");
    ASSERT_TRUE(SaveWordFile(path, {"a, b", "seo"}));
    EXPECT_EQ(folder.ReadFile("mywords.txt"), "a, b\r\nseo\r\n");
    // Saving does not escape commas, so the one entry "a, b" comes back as "a" and " b". A round
    // trip keeps the bytes but not always the entries.
    EXPECT_EQ(LoadWordFile(path), (Words{"a", " b", "seo"}));
    const QStringList entries =
        QDir(QString::fromStdString(folder.Folder())).entryList(QDir::Files);
    EXPECT_EQ(entries, QStringList{"mywords.txt"});
}

TEST(WordFile, SaveOverAFolderFailsAndLeavesNoTemporary) {
    CTempProgramFolder folder;
    QDir().mkpath(QString::fromStdString(folder.PathOf("mywords.txt")));
    EXPECT_FALSE(SaveWordFile(folder.PathOf("mywords.txt"), {"new"}));
    // QDir::Files leaves out directories, so the folder named mywords.txt is not listed and
    // anything found here would be a leftover.
    EXPECT_TRUE(QDir(QString::fromStdString(folder.Folder())).entryList(QDir::Files).isEmpty());
}

// Runs fn as a user who does not own the test's files: root may write any file.
bool AsOtherUser(const std::function<bool()>& fn) {
    // Without root the process is already bound by the file modes, so fn runs directly. As root it
    // runs in a forked child, where changes to captured variables are lost; only its files and the
    // exit status reach the parent.
    if (::geteuid() != 0)
        return fn();
    const pid_t child = ::fork();
    if (child == 0) {
        // The group goes first, because after setuid the process no longer has the right to change
        // it.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(2);
        ::_exit(fn() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A file that is read-only, or unreadable and so loaded as an empty list, keeps its words even
// though the folder would let a new file be renamed over it.
TEST(WordFile, AFileThatMayNotBeWrittenIsLeftAlone) {
    CTempProgramFolder folder;
    const std::string path = folder.PathOf("mywords.txt");
    folder.WriteFile("mywords.txt", "kept\r\n");
    const std::string dir = folder.Folder();
    // The other user must be able to pass through the parent folder, and 0777 on the folder itself
    // lets that user create and rename files there. Only the mode of the file is then left to
    // refuse the save.
    ASSERT_EQ(::chmod((dir + "..").c_str(), 0755), 0);
    ASSERT_EQ(::chmod(dir.c_str(), 0777), 0);
    for (mode_t mode : {mode_t(0444), mode_t(0), mode_t(0222)}) {
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        EXPECT_FALSE(AsOtherUser([&] { return SaveWordFile(path, {"new"}); })) << mode;
        // Makes the file readable again for the check below, which a non-root owner could not do
        // at mode 0 or 0222.
        ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
        EXPECT_EQ(folder.ReadFile("mywords.txt"), "kept\r\n") << mode;
        EXPECT_EQ(QDir(QString::fromStdString(dir)).entryList(QDir::Files),
                  QStringList{"mywords.txt"});
    }
    ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
    // Shows that the other user can save once the mode allows it, so the refusals above did not
    // come from the folder or from a failed change of user.
    EXPECT_TRUE(AsOtherUser([&] { return SaveWordFile(path, {"new"}); }));
    EXPECT_EQ(folder.ReadFile("mywords.txt"), "new\r\n");
}

TEST(WordFile, SaveToAMissingFolderFails) {
    CTempProgramFolder folder;
    EXPECT_FALSE(SaveWordFile(folder.PathOf("no/such/mywords.txt"), {"new"}));
}

// A save killed half way leaves the old file whole: a child process writes a large list and is
// killed as soon as its temporary file has started to grow.
TEST(WordFile, KilledDuringASaveLeavesTheOldFileWhole) {
    CTempProgramFolder folder;
    const std::string path = folder.PathOf("mywords.txt");
    const std::string old = "old one\r\nold two\r\n";
    folder.WriteFile("mywords.txt", old);
    // Each word takes 40 bytes plus CR LF, so the file comes to 42,000,000 bytes, large enough for
    // the kill to land during the write.
    const Words many(1'000'000, std::string(40, 'w'));
    const std::string expectedNew = FormatWords(many);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        SaveWordFile(path, many);
        ::_exit(0);
    }
    const QDir dir(QString::fromStdString(folder.Folder()));
    const bool started = WaitUntil(
        [&] {
            for (const QFileInfo& fi : dir.entryInfoList({"mywords.txt.*"}, QDir::Files))
                if (fi.size() > 0)
                    return true;
            // Covers a save that finishes between two polls, when the temporary file is no longer
            // there to be seen.
            return folder.ReadFile("mywords.txt") != old;
        },
        std::chrono::milliseconds(20000));
    ::kill(child, SIGKILL);
    // The child is reaped before started is asserted, since a failed ASSERT returns at once and
    // would leave it behind.
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(started);

    const std::string now = folder.ReadFile("mywords.txt");
    EXPECT_TRUE(now == old || now == expectedNew) << "torn file of " << now.size() << " bytes";
    // False when the child exited before the signal; the complete new list is then a valid outcome
    // too.
    if (WIFSIGNALED(status)) {
        EXPECT_EQ(now, old);
        EXPECT_EQ(LoadWordFile(path), (Words{"old one", "old two"}));
    }
}

} // namespace
