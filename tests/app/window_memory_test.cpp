#include "app/sheet.h"
#include "app/window_icon.h"
#include "net/messages.h"
#include "platform/settings_store.h"
#include "resources/strings.h"
#include "support/scripted_prompter.h"
#include "support/test_env.h"

#include <QSize>
#include <gtest/gtest.h>

namespace {

struct WindowMemory : ::testing::Test {
    CTempProgramFolder folder;
    CScriptedPrompter prompter;

    std::unique_ptr<CSheet> Open() {
        auto sheet = std::make_unique<CSheet>();
        sheet->show();
        ProcessEvents();
        return sheet;
    }
    // Ends the run as "&Quit" does and writes the settings as start-up does at the end; the next
    // window reads them from the file.
    void Quit(std::unique_ptr<CSheet> sheet) {
        bool finished = false;
        QObject::connect(sheet.get(), &QDialog::finished, [&] { finished = true; });
        sheet->OnCommand(ID_EXIT);
        ASSERT_TRUE(WaitUntil([&] { return finished; }));
        sheet.reset();
        Profile().Sync();
        folder.ReopenSettings();
    }
};

} // namespace

TEST_F(WindowMemory, SizeAndTabComeBackAtTheNextStart) {
    Quit(Open()); // the first run
    auto sheet = Open();
    const QSize grown = sheet->size() + QSize(200, 120);
    sheet->resize(grown);
    sheet->move(QPoint(41, 27));
    ASSERT_TRUE(sheet->SetActivePage(&sheet->m_linkPop));
    ProcessEvents();
    Quit(std::move(sheet));
    EXPECT_EQ(Profile().GetProfileString("Window", "Tab", ""), "Link Pop");

    sheet = Open();
    EXPECT_EQ(sheet->size(), grown);
    EXPECT_EQ(sheet->pos(), QPoint(41, 27));
    EXPECT_EQ(sheet->GetActivePage(), &sheet->m_linkPop);
    // Only the tab that opens is built.
    EXPECT_FALSE(sheet->m_overture.IsCreated());
    // The page keeps its own size, centred under the tab strip of the grown window.
    const QWidget* page = &sheet->m_linkPop;
    const QWidget* holder = page->parentWidget();
    EXPECT_LT(page->width(), holder->width());
    EXPECT_LE(std::abs((page->x() + page->width() / 2) - holder->width() / 2), 1);

    // A renamed keyword tab is found by its shown name, whatever its template says.
    ASSERT_TRUE(sheet->SetActivePage(&sheet->m_overtureUk));
    Quit(std::move(sheet));
    sheet = Open();
    EXPECT_EQ(sheet->GetActivePage(), &sheet->m_overtureUk);
    EXPECT_EQ(sheet->size(), grown);
}

TEST_F(WindowMemory, FirstRunOpensOnHelpWhateverIsKept) {
    Profile().WriteProfileString("Window", "Tab", "kPad");
    auto sheet = Open();
    EXPECT_EQ(sheet->GetActivePage(), &sheet->m_help);
    Quit(std::move(sheet));
    EXPECT_EQ(Profile().GetProfileString("Window", "Tab", ""), "Help!");
    // And the next run opens where the first one ended.
    sheet = Open();
    EXPECT_EQ(sheet->GetActivePage(), &sheet->m_help);
    EXPECT_EQ(sheet->GetPageIndex(&sheet->m_help), 8);
}

TEST_F(WindowMemory, WhatCannotBeReadOpensAsBefore) {
    Profile().WriteProfileInt("Settings", "First Time", 0);
    Profile().WriteProfileString("Window", "Tab", "No Such Tab");
    Profile().WriteProfileString("Window", "Geometry", "not a geometry");
    auto reference = Open();
    const QSize natural = reference->size();
    reference.reset();
    auto sheet = Open();
    EXPECT_EQ(sheet->GetActivePage(), &sheet->m_overture);
    EXPECT_EQ(sheet->size(), natural);
}

// Every size the program's pictures come in, for the title bar, the switcher and the dock.
TEST(WindowIcon, HasEverySizeDesktopsAskFor) {
    const QList<QSize> sizes = BuiltInWindowIcon().availableSizes();
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        EXPECT_TRUE(sizes.contains(QSize(size, size))) << size;
    // Each size is its own picture, not one scaled on request.
    const QIcon icon = BuiltInWindowIcon();
    EXPECT_EQ(icon.pixmap(QSize(22, 22)).size(), QSize(22, 22));
    EXPECT_EQ(icon.pixmap(QSize(256, 256)).size(), QSize(256, 256));
}

TEST_F(WindowMemory, TheWindowShowsTheIconWithAllItsSizes) {
    auto sheet = Open();
    ASSERT_TRUE(WaitUntil([&] { return !sheet->windowIcon().isNull(); }));
    EXPECT_GE(sheet->windowIcon().availableSizes().size(), 8);
}
