#include "platform/data_folder.h"
#include "support/test_env.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr uid_t kNobody = 65534;

// If the pipe or the child fails, chosen holds a short error text that equals no expected path, so
// the test fails with the reason shown.
struct CChoice {
    std::string chosen;  // what ChooseDataFolder returned
    std::string inForce; // DataFolder() afterwards
};

// The choice as an ordinary user makes it: in a child process that, when the tests run as root,
// first becomes "nobody" (root may write any folder, so read-only would mean nothing).
CChoice ChooseAsUser(const std::string& program, std::optional<std::string> xdgDataHome,
                     std::optional<std::string> home) {
    int fds[2];
    if (pipe(fds) != 0)
        return {"pipe failed", ""};
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        // The group must be changed first: once the user is no longer root, setgid would be
        // refused.
        if (geteuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0))
            _exit(3);
        // No value removes the variable, while an empty string sets it to empty; the tests tell
        // the two apart.
        if (xdgDataHome)
            setenv("XDG_DATA_HOME", xdgDataHome->c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
        if (home)
            setenv("HOME", home->c_str(), 1);
        else
            unsetenv("HOME");
        const std::string chosen = ChooseDataFolder(program, "Fennimore", "lexoria");
        const std::string out = chosen + '\n' + DataFolder() + '\n';
        const bool ok = write(fds[1], out.data(), out.size()) == static_cast<ssize_t>(out.size());
        // Leaves without exit handlers or flushing of buffers inherited from the parent, which
        // could otherwise print test output twice.
        _exit(ok ? 0 : 4);
    }
    // While the parent holds its own write end open, the read loop below would never see the end
    // of the data.
    close(fds[1]);
    std::string out;
    char buf[512];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
        out.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {"child failed", ""};
    const size_t nl = out.find('\n');
    // Cuts out the second line without its newline. For "a/\nb/\n", size 6 and nl 2, it takes 2
    // characters from position 3: "b/". An empty first line works too.
    return {out.substr(0, nl), out.substr(nl + 1, out.size() - nl - 2)};
}

class DataFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_root.isValid());
        // The user of the child must reach every folder below.
        chmod(Root().c_str(), 0755);
    }
    std::string Root() const { return m_root.path().toStdString(); }
    // A folder the ordinary user owns (mode 0755) or may only read (0555).
    std::string MakeFolder(const std::string& name, bool writable) const {
        const std::string path = Root() + "/" + name;
        QDir().mkpath(QString::fromStdString(path));
        // Only root has to hand the folder over; any other user already owns what it makes. A
        // read-only folder made by root stays root's, so the child cannot write to it.
        if (geteuid() == 0 && writable) {
            EXPECT_EQ(chown(path.c_str(), kNobody, kNobody), 0);
        }
        chmod(path.c_str(), writable ? 0755 : 0555);
        // The slash at the end lets tests append names directly and matches the form of the
        // returned data folders.
        return path + "/";
    }
    static bool IsPrivateFolder(const std::string& path) {
        struct stat st {};
        // Nobody but the owner may have rights: 0700 & 077 is 0, while 0755 & 077 leaves 055 and
        // fails.
        return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & 077) == 0;
    }

    CTempProgramFolder m_folder; // puts the data folder back for the other tests
    QTemporaryDir m_root;
};

TEST_F(DataFolderTest, WritableProgramFolderKeepsTheData) {
    const std::string program = MakeFolder("program", true);
    const std::string xdg = MakeFolder("xdg", true);
    const CChoice c = ChooseAsUser(program, xdg, MakeFolder("home", true));
    EXPECT_EQ(c.chosen, program);
    EXPECT_EQ(c.inForce, program);
    EXPECT_FALSE(QDir(QString::fromStdString(xdg + "Fennimore")).exists());
}

TEST_F(DataFolderTest, ReadOnlyProgramFolderUsesTheXdgFolderAndMakesIt) {
    const std::string program = MakeFolder("program", false);
    const std::string home = MakeFolder("home", true);
    struct Case {
        const char* what;
        std::optional<std::string> xdgDataHome;
        std::string expected;
    };
    const Case cases[] = {
        {"XDG_DATA_HOME set", Root() + "/xdg", Root() + "/xdg/Fennimore/lexoria/"},
        {"XDG_DATA_HOME unset", std::nullopt, home + ".local/share/Fennimore/lexoria/"},
        {"XDG_DATA_HOME empty", std::string(), home + ".local/share/Fennimore/lexoria/"},
        {"XDG_DATA_HOME relative", std::string("rel/data"),
         home + ".local/share/Fennimore/lexoria/"},
    };
    MakeFolder("xdg", true);
    // The last three cases expect the same folder, so the first of them needs it made and the
    // others find it there.
    for (const Case& c : cases) {
        const CChoice got = ChooseAsUser(program, c.xdgDataHome, home);
        EXPECT_EQ(got.chosen, c.expected) << c.what;
        EXPECT_EQ(got.inForce, c.expected) << c.what;
        EXPECT_TRUE(IsPrivateFolder(c.expected)) << c.what;
    }
    EXPECT_FALSE(QDir(QString::fromStdString(program + "rel")).exists());
}

TEST_F(DataFolderTest, NoHomeAtAllLeavesTheProgramFolder) {
    const std::string program = MakeFolder("program", false);
    const CChoice c = ChooseAsUser(program, std::nullopt, std::nullopt);
    // An empty result reports that no folder could be used, while the folder in force stays the
    // program folder.
    EXPECT_EQ(c.chosen, "");
    EXPECT_EQ(c.inForce, program);
}

TEST_F(DataFolderTest, UnwritableXdgFolderLeavesTheProgramFolder) {
    const std::string program = MakeFolder("program", false);
    const std::string xdg = MakeFolder("xdg", false);
    // The home folder is writable, yet it must not be used: a set XDG_DATA_HOME that fails is not
    // replaced by the default below home.
    const CChoice c = ChooseAsUser(program, xdg, MakeFolder("home", true));
    EXPECT_EQ(c.chosen, "");
    EXPECT_EQ(c.inForce, program);
}

TEST_F(DataFolderTest, InstalledProgramFolderNeverHoldsTheData) {
    // Even for a user who may write there (root running the installed copy).
    const std::string installed = InstalledProgramFolder();
    ASSERT_FALSE(installed.empty());
    const std::string xdg = Root() + "/xdg";
    setenv("XDG_DATA_HOME", xdg.c_str(), 1);
    const std::string chosen = ChooseDataFolder(installed, "Fennimore", "lexoria");
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(chosen, xdg + "/Fennimore/lexoria/");
    EXPECT_EQ(DataFolder(), chosen);
}

// The install rules leave their marker under <prefix>/share whatever the prefix; a copy whose
// folder is writable stays portable only without it.
TEST_F(DataFolderTest, OnlyTheInstallMarkerMakesAWritableCopyInstalled) {
    const std::string home = MakeFolder("home", true);
    const std::string xdg = Root() + "/xdg/Fennimore/lexoria/";
    MakeFolder("xdg", true);
    struct Case {
        const char* what;
        const char* marker; // made from the prefix: "file", "folder" or nothing
        bool portable;
    };
    const Case cases[] = {
        {"installed with the marker", "file", false},
        {"a plain copy of the executable", nullptr, true},
        {"a folder where the marker would be", "folder", true},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string prefix = "prefix" + std::to_string(n++);
        const std::string bin = MakeFolder(prefix + "/bin", true);
        const std::string marker = InstallMarkerPath(bin);
        ASSERT_EQ(marker, bin + "../share/lexoria/installed");
        if (c.marker) {
            QDir().mkpath(QString::fromStdString(Root() + "/" + prefix + "/share/lexoria"));
            if (std::string(c.marker) == "file")
                std::ofstream(marker) << "installed\n";
            else
                QDir().mkpath(QString::fromStdString(marker));
        }
        EXPECT_EQ(IsInstalledCopy(bin), !c.portable) << c.what;
        const CChoice got = ChooseAsUser(bin, Root() + "/xdg", home);
        EXPECT_EQ(got.chosen, c.portable ? bin : xdg) << c.what;
        EXPECT_EQ(got.inForce, got.chosen) << c.what;
    }
}

} // namespace
