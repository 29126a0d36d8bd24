// The dialog builder: the dialog font follows the desktop's, and every field gets a name from
// the label a user reads beside it.
#include "platform/dialog_template.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <memory>

namespace {

DlgTemplate Template(std::vector<DlgItem> items) {
    DlgTemplate t;
    t.id = 1;
    t.caption = "Test";
    t.cx = 200;
    t.cy = 100;
    t.items = std::move(items);
    return t;
}

QString NameOf(QWidget* w) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    return a ? a->text(QAccessible::Name) : QString();
}

QLabel* BuddyOf(const QWidget& dialog, const QWidget* w) {
    for (QLabel* l : dialog.findChildren<QLabel*>())
        if (l->buddy() == w)
            return l;
    return nullptr;
}

} // namespace

TEST(DialogFont, ScalesTheTemplatesPointsByTheDesktopsFont) {
    struct Case {
        double desktop;
        int points;
        double expected;
    };
    for (const Case& c :
         {Case{9, 8, 8}, Case{13.5, 8, 12}, Case{18, 8, 16}, Case{9, 10, 10}, Case{12, 9, 12}}) {
        QFont desktop(QStringLiteral("Sans Serif"));
        desktop.setPointSizeF(c.desktop);
        DlgTemplate t = Template({});
        t.fontPoints = c.points;
        const QFont f = DialogFont(t, desktop);
        EXPECT_NEAR(f.pointSizeF(), c.expected, 0.01) << c.desktop << " pt desktop";
        EXPECT_EQ(f.family(), desktop.family());
    }
    QFont pixels(QStringLiteral("Sans Serif"));
    pixels.setPixelSize(18);
    EXPECT_EQ(DialogFont(Template({}), pixels).pixelSize(), 16);
}

TEST(BuildDialog, APageTakesTheFontItsWindowGivesIt) {
    QWidget window;
    QFont big = window.font();
    big.setPointSizeF(big.pointSizeF() * 2);
    window.setFont(big);
    auto* page = new QWidget(&window);
    const DlgBaseUnits bu = BuildDialog(Template({{5, DlgKind::Edit, "", 10, 10, 50, 12}}), page);
    EXPECT_NEAR(page->font().pointSizeF(), big.pointSizeF() * 8 / kStockDesktopPoints, 0.01);
    EXPECT_EQ(bu.cy, QFontMetrics(page->font()).height());
    EXPECT_EQ(page->minimumWidth(), DluToPixelsX(bu, 200));
}

TEST(BuildDialog, APageThatLaysItselfOutIsAsSmallAsItsLayoutAllows) {
    QWidget holder;
    auto* page = new QWidget(&holder);
    BuildDialog(Template({}), page);
    auto* layout = new QVBoxLayout(page);
    auto* wide = new QLabel(QString(200, QLatin1Char('x')), page);
    layout->addWidget(wide);
    EXPECT_EQ(page->minimumSize(), QSize(0, 0));
    EXPECT_GE(page->minimumSizeHint().width(), wide->sizeHint().width());
}

TEST(BuildDialog, FieldsAreNamedByTheLabelTheUserReads) {
    QWidget dialog;
    const DlgTemplate t = Template({
        {-1, DlgKind::GroupBox, "&Search words", 0, 0, 200, 40},
        {10, DlgKind::ComboBox, "", 5, 10, 100, 80},           // group box around it
        {-1, DlgKind::Static, "&Manual Entry", 5, 45, 100, 8}, // label just before
        {11, DlgKind::Edit, "", 5, 55, 80, 12},
        {12, DlgKind::Static, "*", 5, 70, 60, 8}, // a text the page writes
        {13, DlgKind::Edit, "", 120, 70, 50, 12}, // label beside it, after
        {-1, DlgKind::Static, "Bar Range: ", 66, 72, 50, 8},
        {-1, DlgKind::Static, "Tips && Tricks", 5, 85, 60, 8},
        {14, DlgKind::Edit, "", 70, 85, 60, 12},          // label shows an "&"
        {15, DlgKind::ListView, "Sites", 150, 0, 40, 40}, // its own template name
        {16, DlgKind::Button, "&Go", 150, 50, 30, 12},    // its own caption
    });
    BuildDialog(t, &dialog);
    const auto item = [&](int id) { return dialog.findChild<QWidget*>(QString::number(id)); };

    struct Case {
        int id;
        const char* name;
        const char* buddyText; // nullptr: no label takes it as its buddy
    };
    const Case cases[] = {
        {10, "Search words", nullptr},
        {11, "Manual Entry", "Manual Entry"},
        {13, "Bar Range:", "Bar Range: "},
        {14, "Tips & Tricks", nullptr},
        {15, "Sites", nullptr},
        {16, "Go", nullptr},
    };
    for (const Case& c : cases) {
        QWidget* w = item(c.id);
        ASSERT_TRUE(w) << c.id;
        EXPECT_EQ(NameOf(w).toStdString(), c.name) << c.id;
        QLabel* buddy = BuddyOf(dialog, w);
        if (c.buddyText) {
            ASSERT_TRUE(buddy) << c.id;
            EXPECT_EQ(buddy->text().toStdString(), c.buddyText) << c.id;
        } else {
            EXPECT_FALSE(buddy) << c.id;
        }
    }
    // The edit field inside the drop-down, where the focus really goes, has the name too.
    auto* combo = qobject_cast<QComboBox*>(item(10));
    ASSERT_TRUE(combo && combo->lineEdit());
    EXPECT_EQ(NameOf(combo->lineEdit()).toStdString(), "Search words");
    // A name the page gave first stays.
    QWidget other;
    BuildDialog(t, &other, [](const DlgItem& it, QWidget* parent) -> QWidget* {
        if (it.id != 11)
            return nullptr;
        auto* e = new QLineEdit(parent);
        e->setAccessibleName(QStringLiteral("Own"));
        return e;
    });
    EXPECT_EQ(NameOf(other.findChild<QWidget*>(QStringLiteral("11"))).toStdString(), "Own");
}
