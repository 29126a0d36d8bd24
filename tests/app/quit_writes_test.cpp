// Quitting after a look at every tab, with nothing changed, writes no data file.
#include "app/keyword_tool_app.h"
#include "app/sheet.h"
#include "platform/data_folder.h"
#include "platform/settings_store.h"
#include "resources/strings.h"
#include "support/file_cases.h"
#include "support/scripted_prompter.h"
#include "support/test_env.h"

#include <QDir>
#include <gtest/gtest.h>

#include <map>

namespace {

struct QuitWritesTest : ::testing::Test {
    CTempProgramFolder folder;
    CScriptedPrompter prompter;

    void SetUp() override { Profile().WriteProfileInt("Settings", "First Time", 0); }

    // One run: every tab shown in turn, then Quit.
    void VisitEveryTabAndQuit() {
        auto sheet = std::make_unique<CSheet>();
        sheet->show();
        ProcessEvents();
        for (int i = 0; i < sheet->GetPageCount(); ++i) {
            ASSERT_TRUE(sheet->SetActivePage(i)) << i;
            ProcessEvents();
        }
        ASSERT_TRUE(sheet->SetActivePage(0));
        sheet->OnCommand(ID_EXIT);
        sheet.reset();
        ProcessEvents();
    }

    std::map<std::string, CFileStamp> Stamps() const {
        std::map<std::string, CFileStamp> stamps;
        const QDir dir(QString::fromStdString(folder.Folder()));
        for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden))
            stamps[name.toStdString()] = StampOf(folder.PathOf(name.toStdString()));
        return stamps;
    }
};

TEST_F(QuitWritesTest, AnUnchangedRunWritesNoFile) {
    folder.WriteFile("mywords.txt", "seo\r\nweb design\r\n");
    // A site list of one row, as the site list writes it.
    folder.WriteFile("zedizova.psy", std::string("\x01\x00\x03"
                                                 "abc\x02"
                                                 "12\x01"
                                                 "3",
                                                 11));
    VisitEveryTabAndQuit(); // the first run makes the caches it found missing
    for (const char* name : {"Overture.sfk", "Overture UK.sfk", "Lycos.sfk", "Teoma.sfk",
                             "LinkPop.lnp", "mywords.txt", "zedizova.psy"})
        EXPECT_TRUE(folder.Exists(name)) << name;

    const auto before = Stamps();
    VisitEveryTabAndQuit();
    const auto after = Stamps();
    EXPECT_EQ(after.size(), before.size());
    for (const auto& [name, stamp] : before) {
        ASSERT_TRUE(after.count(name)) << name << " is gone";
        EXPECT_EQ(after.at(name), stamp) << name << " was written";
    }
    EXPECT_EQ(folder.ReadFile("mywords.txt"), "seo\r\nweb design\r\n");
    EXPECT_TRUE(prompter.m_messages.empty());
}

} // namespace

namespace {

// What a save killed half way leaves behind goes at the next start; other files stay.
TEST(StartUp, RemovesTheTemporariesOfKilledSaves) {
    CTempProgramFolder folder;
    for (const char* name : {"mywords.txt.Ab12Cd", "Overture UK.sfk.x1y2z3", "LinkPop.lnp.QQQQQQ",
                             "zedizova.psy.000000", "mywords.txt", "notes.txt.Ab12Cd"})
        folder.WriteFile(name, "x");
    CKeywordToolApp::RemoveStaleSaves();
    QStringList left = QDir(QString::fromStdString(folder.Folder())).entryList(QDir::Files);
    left.sort();
    EXPECT_EQ(left, (QStringList{"mywords.txt", "notes.txt.Ab12Cd"}));
}

} // namespace
