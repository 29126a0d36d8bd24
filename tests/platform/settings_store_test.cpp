#include "platform/program_folder.h"
#include "platform/settings_store.h"
#include "support/file_cases.h"
#include "support/test_env.h"

#include <QFile>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

TEST(SettingsStore, MissingValuesReadAsDefaults) {
    CTempProgramFolder folder;
    EXPECT_EQ(Profile().GetProfileInt("Settings", "History Size", 20), 20);
    EXPECT_EQ(Profile().GetProfileString("Overture", "1"), "");
    EXPECT_EQ(Profile().GetProfileString("Overture", "1", "x"), "x");
}

TEST(SettingsStore, ValuesSurviveReopenInTheirSections) {
    CTempProgramFolder folder;
    Profile().WriteProfileInt("Settings", "Shared DDL", 1);
    Profile().WriteProfileInt("Settings", "Chart Range", -5);
    Profile().WriteProfileString("Overture UK", "1", "seo tools");
    folder.ReopenSettings();
    EXPECT_EQ(Profile().GetProfileInt("Settings", "Shared DDL", 0), 1);
    EXPECT_EQ(Profile().GetProfileInt("Settings", "Chart Range", 0), -5);
    EXPECT_EQ(Profile().GetProfileString("Overture UK", "1"), "seo tools");
    // A string is not an integer and an integer key in another section is another value.
    EXPECT_EQ(Profile().GetProfileInt("Overture UK", "1", 7), 7);
    EXPECT_EQ(Profile().GetProfileInt("Overture", "Shared DDL", 3), 3);
}

TEST(SettingsStore, FileLivesUnderCompanyAndExecutableName) {
    CTempProgramFolder folder("renamed");
    Profile().WriteProfileInt("Settings", "First Time", 0);
    EXPECT_EQ(Profile().FilePath(), folder.ConfigHome() + "/Fennimore/renamed.conf");
    // Written once the current batch of work is done, from the event loop.
    EXPECT_TRUE(
        WaitUntil([] { return QFile::exists(QString::fromStdString(Profile().FilePath())); }));
}

TEST(SettingsStore, GarbageFileReadsAsDefaults) {
    CTempProgramFolder folder;
    const std::string path = folder.ConfigHome() + "/Fennimore/lexoria.conf";
    QDir().mkpath(QString::fromStdString(folder.ConfigHome() + "/Fennimore"));
    std::string garbage = "[Settings\n\x01\x02\xff\xfe=\n=====\nHistory%20Size=abc\n";
    garbage += std::string(3, '\0') + "[[[]]]\nFirst Time=\xff\n";
    {
        QFile f(QString::fromStdString(path));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(garbage.data(), static_cast<qint64>(garbage.size()));
    }
    folder.ReopenSettings();
    EXPECT_EQ(Profile().GetProfileInt("Settings", "History Size", 20), 20);
    EXPECT_EQ(Profile().GetProfileInt("Settings", "First Time", 1), 1);
    EXPECT_EQ(Profile().GetProfileString("Settings", "Minimize"), "");
}

TEST(ProgramFolder, CutsAfterTheLastSeparator) {
    EXPECT_EQ(FolderOfPath("/opt/lexoria/bin/lexoria"), "/opt/lexoria/bin/");
    EXPECT_EQ(FolderOfPath("lexoria"), "/");
    EXPECT_EQ(FolderOfPath(""), "/");
}

// A FIFO in the settings file's place must not hang start-up: the store never opens it, keeps
// the run's values in memory, leaves the FIFO alone and says why.
TEST(SettingsStore, AFifoSettingsFileIsNeverOpenedNorReplaced) {
    CTempProgramFolder folder;
    QDir().mkpath(QString::fromStdString(folder.ConfigHome() + "/Fennimore"));
    CFifoGuard fifo(folder.ConfigHome() + "/Fennimore/lexoria.conf");
    folder.ReopenSettings();
    EXPECT_EQ(Profile().GetProfileInt("Settings", "History Size", 20), 20);
    Profile().WriteProfileInt("Settings", "History Size", 5);
    Profile().WriteProfileString("Overture", "1", "seo");
    EXPECT_EQ(Profile().GetProfileInt("Settings", "History Size", 20), 5);
    EXPECT_EQ(Profile().GetProfileString("Overture", "1"), "seo");
    Profile().Sync();
    ProcessEvents();
    EXPECT_EQ(Profile().ProblemText(),
              "Could not read the settings file " + folder.ConfigHome() +
                  "/Fennimore/lexoria.conf: it is not a regular file. The settings start from "
                  "their defaults and will not be saved in this run.");
    folder.ReopenSettings();
    EXPECT_FALSE(fifo.Fired()) << "the store waited on the FIFO";
    EXPECT_TRUE(fifo.StillAFifo());
}

// Many writes in one go rewrite the file once, after the batch, not once per key.
TEST(SettingsStore, ABatchOfWritesRewritesTheFileOnce) {
    CTempProgramFolder folder;
    Profile().WriteProfileInt("Settings", "First Time", 0);
    Profile().Sync();
    const std::string path = Profile().FilePath();
    const CFileStamp before = StampOf(path);
    ASSERT_TRUE(before.bExists);
    for (int k = 1; k <= 1001; ++k)
        Profile().WriteProfileString("Overture", std::to_string(k), "seed " + std::to_string(k));
    Profile().WriteProfileInt("Overture", "Count", 1001);
    EXPECT_EQ(StampOf(path), before) << "written before the batch was done";
    EXPECT_EQ(Profile().GetProfileString("Overture", "1001"), "seed 1001");
    EXPECT_TRUE(WaitUntil([&] { return !(StampOf(path) == before); }));
    folder.ReopenSettings();
    EXPECT_EQ(Profile().GetProfileInt("Overture", "Count", 0), 1001);
    EXPECT_EQ(Profile().GetProfileString("Overture", "1001"), "seed 1001");

    // Writing what is stored already is no change: the file is not rewritten.
    const CFileStamp after = StampOf(path);
    Profile().WriteProfileInt("Overture", "Count", 1001);
    Profile().WriteProfileString("Overture", "1", "seed 1");
    Profile().Sync();
    ProcessEvents();
    EXPECT_EQ(StampOf(path), after);
}

// Held writes wait for Sync() rather than for the event loop; after it the loop writes again.
TEST(SettingsStore, HeldWritesWaitForSyncThenTheEventLoopWritesAgain) {
    CTempProgramFolder folder;
    Profile().WriteProfileInt("Settings", "First Time", 1);
    Profile().Sync();
    const std::string path = Profile().FilePath();
    auto stored = [&path] {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const CFileStamp first = StampOf(path);

    Profile().HoldWritesUntilSync();
    Profile().WriteProfileInt("Settings", "First Time", 0);
    Profile().WriteProfileInt("Settings", "GoTo Backup URL", 0);
    for (int i = 0; i < 5; ++i)
        ProcessEvents();
    EXPECT_EQ(StampOf(path), first) << "written while held";
    EXPECT_EQ(Profile().GetProfileInt("Settings", "First Time", 1), 0);
    Profile().Sync();
    EXPECT_NE(stored().find("First%20Time=0"), std::string::npos) << stored();

    // The hold ended with that Sync: the next change goes out from the event loop again.
    Profile().WriteProfileInt("Settings", "Minimize", 1);
    EXPECT_TRUE(WaitUntil([&] { return stored().find("Minimize=1") != std::string::npos; }))
        << stored();
}

// Qt's INI reader makes a list of any value with an unquoted comma; the store reads such a line
// back as the text that was written, by the same rules as any other value (outer spaces, quotes
// and escapes as ever), for every key.
TEST(SettingsStore, HandWrittenCommasReadAsTheTextWritten) {
    struct SCase {
        const char* line; // as written after "key="
        const char* expected;
    };
    const SCase cases[] = {
        {"google,bing", "google,bing"},
        {"google, bing", "google, bing"},
        {"google , bing ,duckduckgo", "google , bing ,duckduckgo"},
        {"  google,bing  ", "google,bing"},
        {"google,", "google,"},
        {",", ","},
        {"a, ,b", "a, ,b"},
        {R"("google", bing)", "google, bing"},
        {R"(a,"b ,c" ,d)", "a,b ,c,d"}, // spaces after a closing quote go, as in any value
        {R"("a,b")", "a,b"},
        {R"(a\tb,c)", "a\tb,c"},
        {R"(x\x41,y)", "xA,y"},
        {R"(a\x2c,b)", "a,,b"},
        {R"(a\,b)", "ab"}, // an escaped comma is dropped, as Qt always read it
        {R"(a\\,b)", R"(a\,b)"},
        {R"(a\,b,c)", "ab,c"},
        {R"(a\\\,b,c)", R"(a\b,c)"},
        {"a,@b", "a,@b"},
        {"@@a,b", "@a,b"},
        {"a,b ;note", "a,b"},
        {"plain", "plain"},
    };
    CTempProgramFolder folder;
    const QString dir = QString::fromStdString(folder.ConfigHome() + "/Fennimore");
    QDir().mkpath(dir);
    std::string ini = "[Live]\n";
    for (size_t i = 0; i < std::size(cases); ++i)
        ini += "k" + std::to_string(i) + "=" + cases[i].line + "\n";
    ini += "[Overture%20UK]\n1=seo, tools\n[Settings]\nHistory%20Size=30\nMinimize=1,\n";
    {
        std::ofstream out(folder.ConfigHome() + "/Fennimore/lexoria.conf", std::ios::binary);
        out << ini;
    }
    folder.ReopenSettings();
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(Profile().GetProfileString("Live", "k" + std::to_string(i)), cases[i].expected)
            << cases[i].line;
    EXPECT_EQ(Profile().GetProfileString("Overture UK", "1"), "seo, tools");
    EXPECT_EQ(Profile().GetProfileInt("Settings", "History Size", 20), 30);
    EXPECT_EQ(Profile().GetProfileInt("Settings", "Minimize", 0), 0) << "\"1,\" is no integer";
    EXPECT_EQ(Profile().GetProfileString("Live", "missing", "x"), "x");

    // Writing over such a value replaces it, even with the text its parts would join to.
    Profile().WriteProfileString("Live", "k0", "");
    Profile().WriteProfileString("Live", "k1", "google");
    EXPECT_EQ(Profile().GetProfileString("Live", "k0", "x"), "");
    Profile().Sync();
    folder.ReopenSettings();
    EXPECT_EQ(Profile().GetProfileString("Live", "k0", "x"), "");
    EXPECT_EQ(Profile().GetProfileString("Live", "k1"), "google");
    // The others stay values, in the form the INI writer gives a list it read.
    EXPECT_EQ(Profile().GetProfileString("Live", "k2"), "google, bing, duckduckgo");
    EXPECT_EQ(Profile().GetProfileString("Overture UK", "1"), "seo, tools");
}
