// Shift+F10 in the real window: the same keyboard menu as the Menu key, on the real pages'
// lists and fields, and nothing where the Menu key opens nothing.
#include "app/sheet.h"
#include "platform/settings_store.h"
#include "support/scripted_prompter.h"
#include "support/test_env.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

struct Window {
    CTempProgramFolder folder;
    CScriptedPrompter prompter;
    std::unique_ptr<CSheet> sheet;

    Window() {
        Profile().WriteProfileInt("Settings", "First Time", 0);
        sheet = std::make_unique<CSheet>();
        sheet->show();
        sheet->activateWindow();
        // The platform's menu event goes to the application's focus widget, which only an
        // active window has.
        EXPECT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == sheet.get(); }));
    }
    ~Window() {
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
        ProcessEvents();
    }
    CPropertyPage* Open(const std::string& caption) {
        for (int i = 0; i < sheet->GetPageCount(); ++i)
            if (sheet->GetTabText(i) == caption && sheet->SetActivePage(i)) {
                ProcessEvents();
                return sheet->GetPage(i);
            }
        return nullptr;
    }
    QWindow* Handle() const { return sheet->windowHandle(); }
};

// What the X11 platform sends the focused window for the Menu key: a keyboard menu event at
// the pointer.
void PressMenuKey(QWindow* window) {
    const QPoint global = QCursor::pos();
    QContextMenuEvent event(QContextMenuEvent::Keyboard, window->mapFromGlobal(global), global);
    QCoreApplication::sendEvent(window, &event);
    ProcessEvents();
}

// Through the window as a real key press goes: the window hands it to its focus widget.
void PressKey(QWindow* window, Qt::Key key, Qt::KeyboardModifiers modifiers) {
    QTest::keyClick(window, key, modifiers);
    ProcessEvents();
}

// The menu that is open, as the user sees it: its entries and its place; empty when none is.
std::string OpenMenu() {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu)
        return {};
    std::string s =
        "at " + std::to_string(menu->pos().x()) + "," + std::to_string(menu->pos().y()) + ":";
    for (const QAction* a : menu->actions())
        s += " [" + a->text().toStdString() + "]";
    return s;
}

void CloseMenu() {
    if (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
    ProcessEvents();
}

struct MenuCase {
    const char* tab;
    const char* widget;
    const char* entry; // an entry of the menu that must open
};

void PrintTo(const MenuCase& c, std::ostream* os) {
    *os << c.tab << " " << c.widget;
}

class BothKeys : public ::testing::TestWithParam<MenuCase> {};

} // namespace

TEST_P(BothKeys, OpenTheSameMenu) {
    const MenuCase& c = GetParam();
    Window w;
    CPropertyPage* page = w.Open(c.tab);
    ASSERT_TRUE(page && page->IsCreated()) << c.tab;
    QWidget* target = page->findChild<QWidget*>(QString::fromLatin1(c.widget));
    ASSERT_TRUE(target) << c.widget;
    target->setFocus(Qt::OtherFocusReason);
    if (auto* view = qobject_cast<QAbstractItemView*>(target);
        view && view->model()->rowCount() > 0)
        view->setCurrentIndex(view->model()->index(0, 0));
    ASSERT_EQ(QApplication::focusWidget(), target);

    PressMenuKey(w.Handle());
    const std::string byMenuKey = OpenMenu();
    ASSERT_NE(byMenuKey.find(c.entry), std::string::npos)
        << "the Menu key opened \"" << byMenuKey << "\" on " << c.widget;
    CloseMenu();
    ASSERT_EQ(QApplication::focusWidget(), target);

    PressKey(w.Handle(), Qt::Key_F10, Qt::ShiftModifier);
    EXPECT_EQ(OpenMenu(), byMenuKey) << "Shift+F10 on " << c.widget;
    CloseMenu();
    EXPECT_TRUE(w.sheet->isVisible());
}

INSTANTIATE_TEST_SUITE_P(Pages, BothKeys,
                         ::testing::Values(MenuCase{"Live", "liveList", "[Copy &all]"},
                                           MenuCase{"Live", "liveFilter", "Select All"},
                                           MenuCase{"Overture", "1014", "Select All"},
                                           MenuCase{"kPad", "1022", "Select All"},
                                           MenuCase{"Ranks", "ranksSites", "Select All"}),
                         [](const ::testing::TestParamInfo<MenuCase>& info) {
                             std::string name;
                             for (const char* s : {info.param.tab, info.param.widget})
                                 for (const char* ch = s; *ch; ++ch)
                                     if (std::isalnum(static_cast<unsigned char>(*ch)))
                                         name += *ch;
                             return name;
                         });

// Where the Menu key opens nothing, Shift+F10 opens nothing either, and the window stays; F10
// alone and with other modifiers stays a plain key.
TEST(ContextMenuKey, OpensNothingWhereTheMenuKeyOpensNothing) {
    Window w;
    CPropertyPage* page = w.Open("Ranks");
    ASSERT_TRUE(page);
    QWidget* go = page->findChild<QWidget*>(QStringLiteral("ranksGo"));
    ASSERT_TRUE(go);
    go->setFocus(Qt::OtherFocusReason);
    PressMenuKey(w.Handle());
    ASSERT_EQ(OpenMenu(), "");
    PressKey(w.Handle(), Qt::Key_F10, Qt::ShiftModifier);
    EXPECT_EQ(OpenMenu(), "");
    EXPECT_TRUE(w.sheet->isVisible());

    QWidget* sites = page->findChild<QWidget*>(QStringLiteral("ranksSites"));
    ASSERT_TRUE(sites);
    sites->setFocus(Qt::OtherFocusReason);
    for (Qt::KeyboardModifiers mods :
         {Qt::KeyboardModifiers(Qt::NoModifier), Qt::KeyboardModifiers(Qt::ControlModifier),
          Qt::KeyboardModifiers(Qt::ShiftModifier | Qt::ControlModifier),
          Qt::KeyboardModifiers(Qt::AltModifier)}) {
        PressKey(w.Handle(), Qt::Key_F10, mods);
        EXPECT_EQ(OpenMenu(), "") << "F10 with modifiers " << mods.toInt();
        CloseMenu();
    }
    EXPECT_TRUE(w.sheet->isVisible());
}
