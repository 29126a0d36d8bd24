/*
 * Checks on real files that WriteFileAtomic either puts complete new contents in place or leaves
 * the folder as it was, and that ReadWholeFile and RemoveFile report their outcome by return
 * value. A test builds its own CTempProgramFolder, so nothing carries over to the next one. After
 * a write, FilesIn lists the folder, where a leftover temporary would show.
 */
#include "common/atomic_file.h"

#include "support/test_env.h"

#include <gtest/gtest.h>

#include <QDir>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Without QDir::Hidden the listing would skip names that start with a dot, and a temporary named
// that way would go unnoticed.
QStringList FilesIn(const std::string& folder) {
    return QDir(QString::fromStdString(folder)).entryList(QDir::Files | QDir::Hidden);
}

TEST(AtomicFile, WritesAndReplaces) {
    CTempProgramFolder env;
    const std::string path = env.PathOf("cache file.sfk");
    ASSERT_TRUE(WriteFileAtomic(path, std::string("first\0x", 7)));
    EXPECT_EQ(env.ReadFile("cache file.sfk"), std::string("first\0x", 7));
    ASSERT_TRUE(WriteFileAtomic(path, "second"));
    EXPECT_EQ(env.ReadFile("cache file.sfk"), "second");
    ASSERT_TRUE(WriteFileAtomic(path, ""));
    EXPECT_EQ(env.ReadFile("cache file.sfk"), "");
    // No temporary left behind.
    EXPECT_EQ(FilesIn(env.Folder()), QStringList{"cache file.sfk"});
}

TEST(AtomicFile, ALinkedFileStaysALinkAndItsTargetIsReplaced) {
    CTempProgramFolder env;
    QDir().mkpath(QString::fromStdString(env.Folder() + "synced"));
    env.WriteFile("synced/mywords.txt", "old");
    const std::string link = env.PathOf("mywords.txt");
    // A relative link target is resolved from the link's own folder, not from the working
    // directory.
    ASSERT_EQ(::symlink("synced/mywords.txt", link.c_str()), 0);
    ASSERT_TRUE(WriteFileAtomic(link, "new\r\n"));
    struct stat st {};
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(env.ReadFile("synced/mywords.txt"), "new\r\n");
    EXPECT_EQ(FilesIn(env.Folder() + "synced"), QStringList{"mywords.txt"});
}

TEST(AtomicFile, NewFileGetsOrdinaryPermissions) {
    CTempProgramFolder env;
    const std::string path = env.PathOf("perm.bin");
    // The umask belongs to the whole process, so it is set to a known value: 0666 without 022
    // gives the 0644 expected below.
    const mode_t old = umask(022);
    ASSERT_TRUE(WriteFileAtomic(path, "x"));
    umask(old);
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST(AtomicFile, FailureKeepsTheOldFile) {
    CTempProgramFolder env;
    EXPECT_FALSE(WriteFileAtomic(env.PathOf("missing folder/file"), "x"));

    // A folder in the file's place cannot be replaced: the folder stays, no temporary stays.
    ASSERT_TRUE(QDir(QString::fromStdString(env.Folder())).mkdir("taken"));
    EXPECT_FALSE(WriteFileAtomic(env.PathOf("taken"), "x"));
    EXPECT_TRUE(QFileInfo(QString::fromStdString(env.PathOf("taken"))).isDir());
    EXPECT_TRUE(FilesIn(env.Folder()).isEmpty());
}

TEST(AtomicFile, ReadWholeFile) {
    CTempProgramFolder env;
    std::string out = "stale";
    EXPECT_FALSE(ReadWholeFile(env.PathOf("absent"), out));
    EXPECT_TRUE(out.empty());

    env.WriteFile("data", std::string(100000, 'z'));
    ASSERT_TRUE(ReadWholeFile(env.PathOf("data"), out));
    EXPECT_EQ(out, std::string(100000, 'z'));
    // One byte under the file's size: the read is refused, not cut short.
    EXPECT_FALSE(ReadWholeFile(env.PathOf("data"), out, 99999));
    EXPECT_FALSE(ReadWholeFile(env.Folder(), out)); // a folder is not a file

    EXPECT_TRUE(RemoveFile(env.PathOf("data")));
    EXPECT_FALSE(env.Exists("data"));
    EXPECT_TRUE(RemoveFile(env.PathOf("data"))); // already gone
}

} // namespace
