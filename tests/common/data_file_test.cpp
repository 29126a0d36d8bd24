// Reading and replacing data files: special files never block and are never replaced,
// protected files stay, failures say why, modes stay, killed saves are cleaned up.
#include "common/data_file.h"

#include "support/file_cases.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <QDir>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// System adds FIFOs, devices and broken links, and Dirs adds folders, so a leftover of another
// kind than a regular file is listed too.
QStringList FilesIn(const std::string& folder) {
    return QDir(QString::fromStdString(folder))
        .entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::Dirs | QDir::NoDotAndDotDot);
}

// lstat looks at a link itself, where stat would report its target. If the call fails, the zeroed
// struct gives mode 0, which matches no file type.
mode_t ModeOf(const std::string& path) {
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st.st_mode;
}

// The status of a read in a child, so a read that blocks fails the test instead of hanging.
int ReadStatusInChild(const std::string& path, bool bOtherUser = false) {
    CChildOptions options;
    options.bAsOtherUser = bOtherUser;
    return RunInChild([&] { return static_cast<int>(ReadDataFile(path).status); }, options);
}

// Only the status comes back from the child as a number. A test that needs the error or bExisted
// has to call WriteDataFile in its own process.
int WriteStatusInChild(const std::string& path, const std::string& bytes, CChildOptions options) {
    return RunInChild([&] { return static_cast<int>(WriteDataFile(path, bytes).status); }, options);
}

// Turns an expected status into the int that RunInChild hands back, so the two can be compared.
constexpr int St(DataFileStatus s) {
    return static_cast<int>(s);
}

TEST(DataFile, ReadsRegularFilesAndLinksToThem) {
    CTempProgramFolder env;
    // The length is given because a plain literal would end at the NUL, leaving "a" instead of
    // three bytes.
    env.WriteFile("data", std::string("a\0b", 3));
    ASSERT_EQ(::symlink("data", env.PathOf("link").c_str()), 0);
    for (const char* name : {"data", "link"}) {
        const CDataFileRead read = ReadDataFile(env.PathOf(name));
        EXPECT_EQ(read.status, DataFileStatus::Ok) << name;
        EXPECT_EQ(read.bytes, std::string("a\0b", 3)) << name;
    }
    const CDataFileRead missing = ReadDataFile(env.PathOf("absent"));
    EXPECT_EQ(missing.status, DataFileStatus::Missing);
    EXPECT_EQ(missing.error, ENOENT);
    // Opening follows the link, so one that leads nowhere counts as a missing file, not as a
    // special one.
    ASSERT_EQ(::symlink("absent", env.PathOf("dangling").c_str()), 0);
    EXPECT_EQ(ReadDataFile(env.PathOf("dangling")).status, DataFileStatus::Missing);

    env.WriteFile("big", std::string(5000, 'x'));
    // The limit is inclusive: 5000 bytes pass a limit of 5000 and are too large for 4999.
    EXPECT_EQ(ReadDataFile(env.PathOf("big"), 4999).status, DataFileStatus::TooLarge);
    EXPECT_EQ(ReadDataFile(env.PathOf("big"), 5000).bytes.size(), 5000u);
    EXPECT_EQ(ReadDataFile(env.PathOf("")).status, DataFileStatus::NotRegular); // the folder
}

// A FIFO, a device, a folder, or a link to one: refused without waiting for a writer.
TEST(DataFile, SpecialFilesAreRefusedWithoutBlocking) {
    CTempProgramFolder env;
    CFifoGuard fifo(env.PathOf("fifo"));
    ASSERT_EQ(::symlink(env.PathOf("fifo").c_str(), env.PathOf("to fifo").c_str()), 0);
    ASSERT_EQ(::symlink("/dev/null", env.PathOf("to device").c_str()), 0);
    QDir().mkpath(QString::fromStdString(env.PathOf("folder")));
    for (const char* name : {"fifo", "to fifo", "to device", "folder"})
        EXPECT_EQ(ReadStatusInChild(env.PathOf(name)), St(DataFileStatus::NotRegular)) << name;
    EXPECT_FALSE(fifo.Fired());
}

TEST(DataFile, AFileThatCannotBeReadIsUnreadable) {
    CTempProgramFolder env;
    OpenFolderToOthers(env.Folder());
    env.WriteFile("secret", "two\r\nwords\r\n");
    // Mode 0 does not stop root from reading, so the read below runs as another user to get the
    // same result whoever starts the tests.
    ASSERT_EQ(::chmod(env.PathOf("secret").c_str(), 0), 0);
    EXPECT_EQ(ReadStatusInChild(env.PathOf("secret"), true), St(DataFileStatus::Unreadable));
    // Built by hand, so the wording can be checked without depending on the rights of the user
    // running the test.
    const CDataFileRead read{DataFileStatus::Unreadable, EACCES, {}};
    EXPECT_EQ(DataFileProblemText("/d/mywords.txt", read),
              "Could not read /d/mywords.txt: Permission denied. It was left as it is and will "
              "not be replaced.");
}

// The cases a save must refuse: the file stays exactly as it was, no temporary is left.
TEST(DataFile, ProtectedAndSpecialFilesAreNeverReplaced) {
    CTempProgramFolder env;
    OpenFolderToOthers(env.Folder());
    struct Case {
        const char* name;
        mode_t mode;
        bool bOtherUser;
        DataFileStatus expected;
    };
    // Replacing a file by rename needs rights on the folder, not on the file, so these modes would
    // not stop a save by themselves. A file the user cannot read is refused as Unreadable even
    // when it can be written, as with 0222. Without any write bit but readable, as with 0444, it
    // is ReadOnly.
    const Case cases[] = {
        {"read-only", 0444, false, DataFileStatus::ReadOnly}, // root too: no write bit at all
        {"read-only other", 0444, true, DataFileStatus::ReadOnly},
        {"no access", 0000, true, DataFileStatus::Unreadable},
        {"write only", 0222, true, DataFileStatus::Unreadable},
        {"owner only", 0600, true, DataFileStatus::Unreadable},
    };
    for (const Case& c : cases) {
        env.WriteFile(c.name, "kept");
        // chmod sets exactly these bits, whatever the umask was when the file was created.
        ASSERT_EQ(::chmod(env.PathOf(c.name).c_str(), c.mode), 0);
        CChildOptions options;
        options.bAsOtherUser = c.bOtherUser;
        EXPECT_EQ(WriteStatusInChild(env.PathOf(c.name), "new", options), St(c.expected)) << c.name;
        // The mode has to be checked before the chmod that follows. That one gives back the read
        // right, without which ReadFile could not open the 0000 and 0222 files unless run by root.
        EXPECT_EQ(ModeOf(env.PathOf(c.name)) & 07777, c.mode) << c.name;
        ::chmod(env.PathOf(c.name).c_str(), 0644);
        EXPECT_EQ(env.ReadFile(c.name), "kept") << c.name;
    }
    // One entry for each case, so a temporary would raise the count above five. This must come
    // before the FIFO and the links are added to the folder.
    EXPECT_EQ(FilesIn(env.Folder()).size(), std::size(cases));

    CFifoGuard fifo(env.PathOf("fifo"));
    ASSERT_EQ(::symlink("/dev/null", env.PathOf("to device").c_str()), 0);
    ASSERT_EQ(::symlink(env.PathOf("fifo").c_str(), env.PathOf("to fifo").c_str()), 0);
    for (const char* name : {"fifo", "to device", "to fifo"})
        EXPECT_EQ(WriteStatusInChild(env.PathOf(name), "new", {}), St(DataFileStatus::NotRegular))
            << name;
    EXPECT_TRUE(fifo.StillAFifo());
    EXPECT_FALSE(fifo.Fired());
    // Both ends are checked: the link was not swapped for a regular file, and neither was the
    // device behind it, which root would have the rights to do.
    EXPECT_TRUE(S_ISLNK(ModeOf(env.PathOf("to device"))));
    EXPECT_TRUE(S_ISCHR(ModeOf("/dev/null")));
}

TEST(DataFile, AReplacedFileKeepsItsModeAndANewOneGetsTheUmask) {
    CTempProgramFolder env;
    env.WriteFile("private", "old");
    // 0600 differs from what a usual umask such as 022 gives a new file (0644), so the check below
    // shows that the mode came from the old file.
    ASSERT_EQ(::chmod(env.PathOf("private").c_str(), 0600), 0);
    ASSERT_EQ(WriteDataFile(env.PathOf("private"), "new").status, DataFileStatus::Ok);
    EXPECT_EQ(ModeOf(env.PathOf("private")) & 07777, 0600u);
    EXPECT_EQ(env.ReadFile("private"), "new");

    // 0666 without 027 leaves 0640. The umask is put back straight after the write, before a
    // failing assertion could leave the test with it still changed.
    const mode_t old = ::umask(027);
    const CDataFileWrite fresh = WriteDataFile(env.PathOf("fresh"), "x");
    ::umask(old);
    ASSERT_EQ(fresh.status, DataFileStatus::Ok);
    EXPECT_FALSE(fresh.bExisted);
    EXPECT_EQ(ModeOf(env.PathOf("fresh")) & 07777, 0640u);
}

// A link stays a link, also one whose target is not there yet (or was removed as damaged).
TEST(DataFile, LinksStayLinksAndTheirTargetsAreWritten) {
    CTempProgramFolder env;
    QDir().mkpath(QString::fromStdString(env.PathOf("synced")));
    env.WriteFile("synced/zedizova.psy", "damaged");
    ASSERT_EQ(::symlink("synced/zedizova.psy", env.PathOf("zedizova.psy").c_str()), 0);

    // Removal goes through the link: the target is deleted and the link stays behind, dangling.
    // The write below depends on that state, as it has to create the target again through the
    // link.
    EXPECT_TRUE(RemoveDataFile(env.PathOf("zedizova.psy")));
    EXPECT_TRUE(S_ISLNK(ModeOf(env.PathOf("zedizova.psy"))));
    EXPECT_FALSE(env.Exists("synced/zedizova.psy"));

    ASSERT_EQ(WriteDataFile(env.PathOf("zedizova.psy"), std::string("\0\0", 2)).status,
              DataFileStatus::Ok);
    EXPECT_TRUE(S_ISLNK(ModeOf(env.PathOf("zedizova.psy"))));
    EXPECT_EQ(env.ReadFile("synced/zedizova.psy"), std::string("\0\0", 2));
    // The link holds a relative path, yet the target comes back with the link's folder in front.
    // Folder() must end in a slash for the expected path to be right.
    EXPECT_EQ(DataFileTarget(env.PathOf("zedizova.psy")), env.Folder() + "synced/zedizova.psy");

    CFifoGuard fifo(env.PathOf("fifo"));
    // As with writing, a special file is refused, not removed.
    EXPECT_FALSE(RemoveDataFile(env.PathOf("fifo")));
    EXPECT_TRUE(fifo.StillAFifo());
}

// A full disk (here: a file size limit) fails the write with its reason; the old file and
// nothing else stays.
TEST(DataFile, AFailedWriteKeepsTheOldFileAndSaysWhy) {
    CTempProgramFolder env;
    env.WriteFile("mywords.txt", "old\r\n");
    CChildOptions options;
    options.nFileSizeLimit = 1000;
    // The limit of 1000 bytes stops the write of 100000 partway, after a temporary may already
    // hold data. The listing below shows that it was cleaned up.
    EXPECT_EQ(WriteStatusInChild(env.PathOf("mywords.txt"), std::string(100000, 'w'), options),
              St(DataFileStatus::WriteFailed));
    EXPECT_EQ(env.ReadFile("mywords.txt"), "old\r\n");
    EXPECT_EQ(FilesIn(env.Folder()), QStringList{"mywords.txt"});

    CDataFileWrite failed;
    {
        // The same failure in this process, to see the whole result. The braces end the guard's
        // life before the checks run.
        CFileSizeLimit full(1000);
        failed = WriteDataFile(env.PathOf("mywords.txt"), std::string(100000, 'w'));
    }
    EXPECT_EQ(failed.status, DataFileStatus::WriteFailed);
    EXPECT_EQ(failed.error, EFBIG);
    EXPECT_TRUE(failed.bExisted);
    EXPECT_EQ(DataFileProblemText("/d/mywords.txt", failed),
              "Could not save /d/mywords.txt: File too large. The previous file was kept.");

    // A missing parent folder is a failed write, not a Missing file: that status is used for reads
    // of a path with nothing there.
    EXPECT_EQ(WriteDataFile(env.PathOf("no folder/x"), "x").status, DataFileStatus::WriteFailed);
    EXPECT_EQ(FilesIn(env.Folder()), QStringList{"mywords.txt"});
}

TEST(DataFile, ProblemTextsNameTheFileAndTheReason) {
    // The sentence about the previous file depends on bExisted: both WriteFailed rows have an
    // error text, but only the one with true adds it. ReadOnly and NotRegular have wording of
    // their own and do not show the system's error text.
    const struct {
        CDataFileWrite write;
        const char* text;
    } cases[] = {
        {{DataFileStatus::WriteFailed, ENOSPC, true},
         "Could not save /d/f: No space left on device. The previous file was kept."},
        {{DataFileStatus::WriteFailed, EACCES, false}, "Could not save /d/f: Permission denied."},
        {{DataFileStatus::ReadOnly, EACCES, true},
         "Could not save /d/f: the file is read-only. The previous file was kept."},
        {{DataFileStatus::NotRegular, 0, true},
         "Could not save /d/f: it is not a regular file. It was left as it is."},
        {{DataFileStatus::Unreadable, EACCES, true},
         "Could not save /d/f: the file cannot be read (Permission denied), so it was not "
         "replaced."},
        {{DataFileStatus::Ok, 0, true}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DataFileProblemText("/d/f", c.write), c.text);
    EXPECT_EQ(DataFileProblemText("/d/f", CDataFileRead{DataFileStatus::NotRegular, 0, {}}),
              "Could not read /d/f: it is not a regular file. It was left as it is and will not "
              "be replaced.");
    // A file that is not there yet is no problem to report, so the text is empty although an error
    // code is set.
    EXPECT_EQ(DataFileProblemText("/d/f", CDataFileRead{DataFileStatus::Missing, ENOENT, {}}), "");
}

// What a killed save leaves ("<name>.XXXXXX") goes; anything else stays.
TEST(DataFile, StaleTemporariesOfTheDataFilesAreRemoved) {
    CTempProgramFolder env;
    // Only the first three names fit: a listed file name, a dot and exactly six letters or digits.
    // The others miss by one point each, such as the hyphen in abc-12, the seven letters of
    // ABCDEFG or the unlisted other.txt.
    for (const char* name :
         {"mywords.txt.a1B2c3", "Overture UK.sfk.ZZZZZZ", "LinkPop.lnp.000000", "mywords.txt",
          "mywords.txt.bak", "mywords.txt.abc-12", "other.txt.ABCDEF", "mywords.txt.ABCDEFG"})
        env.WriteFile(name, "x");
    // This folder and the link below have names that fit the pattern, so they stay only because
    // they are not regular files.
    QDir().mkpath(QString::fromStdString(env.PathOf("zedizova.psy.QWERTY")));
    ASSERT_EQ(::symlink("mywords.txt", env.PathOf("mywords.txt.LINKED").c_str()), 0);

    EXPECT_EQ(RemoveStaleTemporaries(
                  env.Folder(), {"mywords.txt", "Overture UK.sfk", "LinkPop.lnp", "zedizova.psy"}),
              3);
    QStringList left = FilesIn(env.Folder());
    // QStringList::sort is case-sensitive by default, so ABCDEFG and LINKED come before abc-12 and
    // bak in the expected list.
    left.sort();
    EXPECT_EQ(left, (QStringList{"mywords.txt", "mywords.txt.ABCDEFG", "mywords.txt.LINKED",
                                 "mywords.txt.abc-12", "mywords.txt.bak", "other.txt.ABCDEF",
                                 "zedizova.psy.QWERTY"}));
}

} // namespace
