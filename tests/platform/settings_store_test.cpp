#include "platform/program_folder.h"
#include "platform/settings_store.h"
#include "support/test_env.h"

#include <QFile>
#include <gtest/gtest.h>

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
