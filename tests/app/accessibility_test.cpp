// The real window as assistive technology and a user's own font see it: every control that can
// take the focus has a name, the hyperlink is a link, and a larger desktop font gives larger
// pages with nothing cut off.
#include "app/sheet.h"
#include "controls/link_label.h"
#include "platform/settings_store.h"
#include "support/scripted_prompter.h"
#include "support/test_env.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

struct WindowFixture {
    CTempProgramFolder folder;
    CScriptedPrompter prompter;
    std::unique_ptr<CSheet> sheet;

    WindowFixture() {
        Profile().WriteProfileInt("Settings", "First Time", 0);
        sheet = std::make_unique<CSheet>();
        sheet->show();
        ProcessEvents();
    }
    int TabIndex(const std::string& caption) const {
        for (int i = 0; i < sheet->GetPageCount(); ++i)
            if (sheet->GetTabText(i) == caption)
                return i;
        return -1;
    }
    CPropertyPage* Open(const std::string& caption) {
        const int i = TabIndex(caption);
        if (i < 0 || !sheet->SetActivePage(i))
            return nullptr;
        ProcessEvents();
        return sheet->GetPage(i);
    }
};

std::string Describe(const QAccessibleInterface* a) {
    const QObject* o = a->object();
    std::string s = o ? o->metaObject()->className() : "?";
    for (; o; o = o->parent())
        if (!o->objectName().isEmpty()) {
            s += " '" + o->objectName().toStdString() + "'";
            break;
        }
    return s;
}

// Every interface below root that can take the focus and is shown, without a name.
void FindUnnamed(QAccessibleInterface* a, std::vector<std::string>& out, int depth = 0) {
    if (!a || depth > 12)
        return;
    const QAccessible::State st = a->state();
    if (st.invisible)
        return;
    if (st.focusable && a->text(QAccessible::Name).trimmed().isEmpty())
        out.push_back(Describe(a));
    for (int i = 0; i < a->childCount(); ++i)
        FindUnnamed(a->child(i), out, depth + 1);
}

std::string Join(const std::vector<std::string>& v) {
    std::string s;
    for (const std::string& x : v)
        s += "\n  " + x;
    return s;
}

class EveryTab : public ::testing::TestWithParam<const char*> {};

} // namespace

TEST_P(EveryTab, EveryFocusableControlHasAName) {
    WindowFixture w;
    CPropertyPage* page = w.Open(GetParam());
    ASSERT_TRUE(page) << GetParam();
    ASSERT_TRUE(page->IsCreated());
    std::vector<std::string> unnamed;
    FindUnnamed(QAccessible::queryAccessibleInterface(page), unnamed);
    EXPECT_TRUE(unnamed.empty()) << "without a name on " << GetParam() << ":" << Join(unnamed);
}

INSTANTIATE_TEST_SUITE_P(Tabs, EveryTab,
                         ::testing::Values("Overture", "Ov.UK", "Lycos", "Teoma", "Link Pop",
                                           "Site Pop", "kPad", "Options", "Help!", "More", "Live",
                                           "Ranks"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name;
                             for (const char* c = info.param; *c; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c)))
                                     name += *c;
                             return name;
                         });

TEST(WindowAccessibility, TheTabsAndButtonsOfTheWindowHaveNames) {
    WindowFixture w;
    std::vector<std::string> unnamed;
    FindUnnamed(QAccessible::queryAccessibleInterface(w.sheet->GetTabControl()), unnamed);
    for (QWidget* b : w.sheet->findChildren<QPushButton*>(QString(), Qt::FindDirectChildrenOnly))
        FindUnnamed(QAccessible::queryAccessibleInterface(b), unnamed);
    EXPECT_TRUE(unnamed.empty()) << Join(unnamed);
}

TEST(WindowAccessibility, NamesComeFromTheLabelsUsersRead) {
    WindowFixture w;
    struct Case {
        const char* tab;
        int id;
        const char* name;
    };
    const Case cases[] = {
        {"kPad", 1022, "Manual Entry"},
        {"kPad", 1002, "My Keyword Pad"},
        {"Overture", 1014, "Type your main keyword(s) and click 'Go'"},
        {"Overture", 1002, "Related Searches for the above keyword(s)"},
        {"Link Pop", 1040, "Bar Range:"},
        {"Link Pop", 1037, "Type in your URL and click 'Go'"},
        {"Site Pop", 1037, "Type in the site URL and click Go"},
        {"Site Pop", 1002, "Sites"},
        {"Help!", 1026, "Help"},
    };
    for (const Case& c : cases) {
        CPropertyPage* page = w.Open(c.tab);
        ASSERT_TRUE(page) << c.tab;
        QWidget* control = page->GetDlgItem(c.id);
        ASSERT_TRUE(control) << c.tab << " " << c.id;
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(control);
        ASSERT_TRUE(a);
        EXPECT_EQ(a->text(QAccessible::Name).toStdString(), c.name) << c.tab << " " << c.id;
    }
    // The kPad's entry is the buddy of its label, which still shows no mnemonic mark.
    CPropertyPage* pad = w.Open("kPad");
    QLabel* label = nullptr;
    for (QLabel* l : pad->findChildren<QLabel*>())
        if (l->buddy() == pad->GetDlgItem(1022))
            label = l;
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text().toStdString(), "Manual Entry");
}

TEST(WindowAccessibility, TipsAndTricksIsALinkWithItsAddress) {
    WindowFixture w;
    CPropertyPage* page = w.Open("Overture");
    ASSERT_TRUE(page);
    auto* link = qobject_cast<CLinkLabel*>(page->GetDlgItem(1054));
    ASSERT_TRUE(link);
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(link);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->role(), QAccessible::Link);
    EXPECT_EQ(a->text(QAccessible::Name).toStdString(), "Tips & Tricks");
    EXPECT_EQ(a->text(QAccessible::Value).toStdString(), link->GetLinkUrl());
    EXPECT_FALSE(link->GetLinkUrl().empty());
    EXPECT_TRUE(a->state().linked);
    ASSERT_TRUE(a->actionInterface());
    EXPECT_EQ(a->actionInterface()->actionNames(),
              QStringList{QAccessibleActionInterface::pressAction()});
    // Pressing it through the interface is a click.
    int launched = 0;
    link->SetLauncher([&](const std::string&, int) {
        ++launched;
        return 42;
    });
    a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(launched, 1);
    EXPECT_TRUE(a->state().traversed);
}

// ---- the desktop's font --------------------------------------------------------------------

namespace {

// Sets the desktop font for one test and puts the old one back.
struct DesktopFont {
    QFont saved = QApplication::font();
    explicit DesktopFont(double scale) {
        QFont f = saved;
        f.setPointSizeF(saved.pointSizeF() * scale);
        QApplication::setFont(f);
    }
    ~DesktopFont() { QApplication::setFont(saved); }
};

QString Shown(const QString& caption) {
    QString s = caption;
    s.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    s.remove(QLatin1Char('&'));
    s.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return s;
}

// What of a page's check boxes and labels does not fit, and which controls stick out of it.
std::vector<std::string> Clipped(CPropertyPage* page) {
    std::vector<std::string> out;
    const auto name = [](const QWidget* w) {
        return std::string(w->metaObject()->className()) + " '" + w->objectName().toStdString() +
               "'";
    };
    for (QWidget* w : page->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (w->isHidden())
            continue;
        if (!page->rect().contains(w->geometry()))
            out.push_back(name(w) + " outside the page");
        if (auto* box = qobject_cast<QCheckBox*>(w)) {
            QStyleOptionButton opt;
            opt.initFrom(box);
            opt.text = box->text();
            const int room =
                box->style()->subElementRect(QStyle::SE_CheckBoxContents, &opt, box).width();
            const int need = box->fontMetrics().horizontalAdvance(Shown(box->text()));
            if (need > room)
                out.push_back(name(w) + " needs " + std::to_string(need) + " has " +
                              std::to_string(room));
        } else if (auto* label = qobject_cast<QLabel*>(w)) {
            if (label->text().isEmpty() || label->textFormat() == Qt::RichText)
                continue;
            const QRect room = label->contentsRect();
            const QFontMetrics fm(label->font());
            if (label->wordWrap()) {
                const QRect need = fm.boundingRect(QRect(0, 0, room.width(), 100000),
                                                   Qt::TextWordWrap, label->text());
                if (need.height() > room.height() || need.width() > room.width())
                    out.push_back(name(w) + " '" + label->text().toStdString() + "' wraps to " +
                                  std::to_string(need.height()) + " px, has " +
                                  std::to_string(room.height()));
            } else if (fm.horizontalAdvance(label->text()) > room.width()) {
                out.push_back(name(w) + " '" + label->text().toStdString() + "' needs " +
                              std::to_string(fm.horizontalAdvance(label->text())) + " has " +
                              std::to_string(room.width()));
            }
        }
    }
    return out;
}

const char* const kHistoricTabs[] = {"Overture", "Ov.UK", "Lycos",   "Teoma", "Link Pop",
                                     "Site Pop", "kPad",  "Options", "Help!", "More"};

} // namespace

TEST(DesktopFontTest, TheStockFontGivesThePagesTheirDesignedEightPoints) {
    WindowFixture w;
    ASSERT_DOUBLE_EQ(QApplication::font().pointSizeF(), 9.0)
        << "the tests run with the toolkit's stock font";
    for (const char* tab : kHistoricTabs) {
        CPropertyPage* page = w.Open(tab);
        ASSERT_TRUE(page) << tab;
        EXPECT_DOUBLE_EQ(page->font().pointSizeF(), 8.0) << tab;
        EXPECT_EQ(page->font().family(), QApplication::font().family()) << tab;
    }
}

class LargerFont : public ::testing::TestWithParam<double> {};

TEST_P(LargerFont, PagesGrowWithTheFontAndCutNothingOff) {
    std::vector<std::pair<std::string, QSize>> stock;
    {
        WindowFixture w;
        for (const char* tab : kHistoricTabs)
            stock.emplace_back(tab, w.Open(tab)->minimumSize());
    }
    const double scale = GetParam();
    DesktopFont font(scale);
    WindowFixture w;
    for (const auto& [tab, before] : stock) {
        CPropertyPage* page = w.Open(tab);
        ASSERT_TRUE(page) << tab;
        EXPECT_NEAR(page->font().pointSizeF(), 8.0 * scale, 0.01) << tab;
        // Dialog units of a larger font: the page grows by about the font's ratio.
        EXPECT_NEAR(page->minimumWidth(), before.width() * scale, before.width() * 0.15) << tab;
        EXPECT_NEAR(page->minimumHeight(), before.height() * scale, before.height() * 0.15) << tab;
        EXPECT_GE(page->width(), page->minimumWidth()) << tab;
        EXPECT_GE(page->height(), page->minimumHeight()) << tab;
        const std::vector<std::string> clipped = Clipped(page);
        EXPECT_TRUE(clipped.empty()) << tab << ":" << Join(clipped);
    }
}

INSTANTIATE_TEST_SUITE_P(Scales, LargerFont, ::testing::Values(1.0, 1.5, 2.0),
                         [](const ::testing::TestParamInfo<double>& info) {
                             return "Times" + std::to_string(static_cast<int>(info.param * 10));
                         });

// At the window's narrowest every tab, the new ones too, shows its check boxes whole.
TEST(DesktopFontTest, AtTheNarrowestWindowNoCheckBoxIsCut) {
    WindowFixture w;
    w.sheet->resize(w.sheet->minimumSizeHint());
    ProcessEvents();
    for (int i = 0; i < w.sheet->GetPageCount(); ++i) {
        ASSERT_TRUE(w.sheet->SetActivePage(i));
        ProcessEvents();
        w.sheet->resize(w.sheet->minimumSize());
        ProcessEvents();
        CPropertyPage* page = w.sheet->GetPage(i);
        for (QCheckBox* box : page->findChildren<QCheckBox*>()) {
            if (!box->isVisible())
                continue;
            EXPECT_GE(box->width(), box->sizeHint().width())
                << w.sheet->GetTabText(i) << ": " << box->text().toStdString();
            const QRect onPage(box->mapTo(page, QPoint(0, 0)), box->size());
            EXPECT_TRUE(page->rect().contains(onPage))
                << w.sheet->GetTabText(i) << ": " << box->text().toStdString();
        }
    }
}
