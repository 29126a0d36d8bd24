// Every tab's data file goes to the data folder, never to the program folder beside it, and is
// read back from there by the next start.
#include "app/sheet.h"
#include "keywords/suggestion_cache.h"
#include "platform/data_folder.h"
#include "platform/settings_store.h"
#include "resources/strings.h"
#include "support/scripted_prompter.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace {

std::string ReadAll(const std::string& path) {
    // Binary mode keeps "\r\n" as two characters on every platform. A file that cannot be opened
    // reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Exists(const std::string& path) {
    return QFile::exists(QString::fromStdString(path));
}

std::vector<std::string> SiteNames(const CSheet& sheet) {
    std::vector<std::string> names;
    for (const CSiteRow& row : sheet.m_sitePop.Rows())
        names.push_back(row.site);
    return names;
}

TEST(DataFolderFiles, EveryTabWritesAndReadsItsFileInTheDataFolder) {
    CTempProgramFolder program;
    CScriptedPrompter prompter;
    QTemporaryDir dataDir;
    const std::string data = dataDir.path().toStdString() + "/";
    SetDataFolder(data);
    Profile().WriteProfileInt("Settings", "First Time", 0);

    const std::vector<std::string> files = {CacheFileName("Overture"),
                                            CacheFileName("Overture UK"),
                                            CacheFileName("Lycos"),
                                            CacheFileName("Teoma"),
                                            "LinkPop.lnp",
                                            "mywords.txt",
                                            "zedizova.psy",
                                            "ranks.sqlite",
                                            "ranks-sites.txt"};
    {
        CSheet sheet;
        sheet.show();
        ProcessEvents();
        for (CPropertyPage* page :
             std::vector<CPropertyPage*>{&sheet.m_overtureUk, &sheet.m_lycos, &sheet.m_teoma,
                                         &sheet.m_linkPop, &sheet.m_sitePop, &sheet.m_kpad})
            ASSERT_TRUE(sheet.SetActivePage(page));
        sheet.m_kpad.AddWord("important keyword");
        ASSERT_TRUE(sheet.SetActivePage(&sheet.m_sitePop)); // leaving the pad writes its file
        sheet.m_sitePop.AddOrUpdateSite("example.org", 5, 7, false);
        ASSERT_TRUE(sheet.SetActivePage(&sheet.m_ranks));
        auto* sites = sheet.m_ranks.findChild<QPlainTextEdit*>(QStringLiteral("ranksSites"));
        ASSERT_NE(sites, nullptr);
        sites->setPlainText(QStringLiteral("example.com"));
        sheet.m_ranks.PostCommand(IDC_GO);
        ProcessEvents();
        sheet.OnCommand(ID_EXIT);
        ASSERT_TRUE(WaitUntil([&] { return !sheet.isVisible(); }));
    }
    for (const std::string& name : files) {
        EXPECT_TRUE(Exists(data + name)) << name;
        EXPECT_FALSE(program.Exists(name)) << name;
    }
    EXPECT_EQ(ReadAll(data + "mywords.txt"), "important keyword\r\n");
    const std::string sites = ReadAll(data + "zedizova.psy");

    // The next start reads them from there.
    {
        CSheet sheet;
        sheet.show();
        ProcessEvents();
        ASSERT_TRUE(sheet.SetActivePage(&sheet.m_kpad));
        EXPECT_EQ(sheet.m_kpad.m_words, std::vector<std::string>{"important keyword"});
        ASSERT_TRUE(sheet.SetActivePage(&sheet.m_sitePop));
        EXPECT_EQ(SiteNames(sheet), std::vector<std::string>{"example.org"});
        ASSERT_TRUE(sheet.SetActivePage(&sheet.m_ranks));
        auto* sites = sheet.m_ranks.findChild<QPlainTextEdit*>(QStringLiteral("ranksSites"));
        ASSERT_NE(sites, nullptr);
        EXPECT_EQ(sites->toPlainText().toStdString(), "example.com");
        sheet.OnCommand(ID_EXIT);
        ASSERT_TRUE(WaitUntil([&] { return !sheet.isVisible(); }));
    }
    EXPECT_EQ(ReadAll(data + "zedizova.psy"), sites);
    for (const std::string& name : files)
        EXPECT_FALSE(program.Exists(name)) << name;
    SetDataFolder(program.Folder());
}

} // namespace
