/*
 * Turns a dialog table into live Qt widgets. BuildDialog sets the dialog font on the parent,
 * measures that font for the base units, then gets a widget for each item from the caller's
 * factory or, if that gives null, from StandardWidget, and places it with the DluToPixels
 * functions. Text size and layout therefore rest on the same font. The widgets become children of
 * the parent, which deletes them with itself.
 */
#include "platform/dialog_template.h"

#include "platform/text_conv.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>
#include <QTreeView>

namespace {

// Windows drew "&&" as one ampersand and took a single "&" as a mnemonic mark.
QString StaticDisplayText(const std::string& text) {
    // "Save && &Exit" comes out as "Save & Exit"; a single mark at the very end is dropped too.
    QString out;
    const QString in = FromLocal(text);
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in[i] == QLatin1Char('&')) {
            if (i + 1 < in.size() && in[i + 1] == QLatin1Char('&')) {
                out += QLatin1Char('&');
                ++i;
            }
            continue;
        }
        out += in[i];
    }
    return out;
}

QWidget* StandardWidget(const DlgItem& item, QWidget* parent) {
    const QString text = FromLocal(item.text);
    switch (item.kind) {
    case DlgKind::Static: {
        auto* l = new QLabel(StaticDisplayText(item.text), parent);
        // Statics show addresses, counts and servers' texts: never take them for markup.
        l->setTextFormat(Qt::PlainText);
        Qt::Alignment a = Qt::AlignLeft;
        if (item.style & SS_CENTER)
            a = Qt::AlignHCenter;
        else if (item.style & SS_RIGHT)
            a = Qt::AlignRight;
        a |= (item.style & SS_CENTERIMAGE) ? Qt::AlignVCenter : Qt::AlignTop;
        l->setAlignment(a);
        l->setWordWrap(!(item.style & SS_CENTERIMAGE));
        return l;
    }
    case DlgKind::GroupBox:
        return new QGroupBox(text, parent);
    case DlgKind::Button:
    case DlgKind::DefButton: {
        auto* b = new QPushButton(text, parent);
        // Inside a QDialog, push buttons start out as auto-default, so Enter could press one the
        // page did not pick.
        b->setAutoDefault(false);
        return b;
    }
    case DlgKind::CheckBox:
        return new QCheckBox(text, parent);
    case DlgKind::Radio:
        return new QRadioButton(text, parent);
    case DlgKind::Edit: {
        if (item.style & ES_MULTILINE) {
            auto* e = new QPlainTextEdit(parent);
            e->setPlainText(text);
            e->setReadOnly(item.style & ES_READONLY);
            return e;
        }
        auto* e = new QLineEdit(text, parent);
        e->setReadOnly(item.style & ES_READONLY);
        return e;
    }
    case DlgKind::ComboBox:
    case DlgKind::ComboList: {
        auto* c = new QComboBox(parent);
        c->setEditable(item.kind == DlgKind::ComboBox);
        if (c->isEditable()) {
            c->setInsertPolicy(QComboBox::NoInsert);
            c->setEditText(text);
        }
        return c;
    }
    case DlgKind::ListView:
        return new QTreeView(parent);
    case DlgKind::RichEdit: {
        auto* e = new QTextEdit(parent);
        e->setReadOnly(item.style & ES_READONLY);
        return e;
    }
    case DlgKind::Progress: {
        auto* p = new QProgressBar(parent);
        p->setTextVisible(false);
        return p;
    }
    case DlgKind::Animate:
    case DlgKind::Picture: {
        auto* l = new QLabel(parent);
        l->setTextFormat(Qt::PlainText);
        return l;
    }
    case DlgKind::UpDown:
    case DlgKind::Custom:
        return new QWidget(parent);
    }
    return new QWidget(parent);
}

} // namespace

QFont DialogFont(const DlgTemplate& t) {
    QFont f = QApplication::font();
    f.setPointSize(t.fontPoints > 0 ? t.fontPoints : 8);
    return f;
}

DlgBaseUnits BaseUnitsFor(const QFont& font) {
    const QFontMetrics fm(font);
    static const QString sample =
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    DlgBaseUnits bu;
    // The sample has 52 letters, so dividing by 26 gives twice the average width, and adding 1
    // before halving rounds it: 338 pixels give 13, then 14 / 2 = 7. The floor of 1 keeps a tiny
    // font from shrinking the controls to nothing.
    bu.cx = std::max(1, (fm.horizontalAdvance(sample) / 26 + 1) / 2);
    bu.cy = std::max(1, fm.height());
    return bu;
}

// A horizontal unit is a quarter of the base width: with cx 6, 50 units give 300 / 4 = 75 pixels.
// Multiplying first keeps the fraction until the end.
int DluToPixelsX(const DlgBaseUnits& bu, int dlu) {
    return (dlu * bu.cx) / 4;
}
// A vertical unit is an eighth of the base height: with cy 13, 14 units give 182 / 8 = 22, cut
// down from 22.75.
int DluToPixelsY(const DlgBaseUnits& bu, int dlu) {
    return (dlu * bu.cy) / 8;
}

DlgBaseUnits BuildDialog(const DlgTemplate& t, QWidget* parent, const DlgFactory& factory) {
    const QFont font = DialogFont(t);
    parent->setFont(font);
    const DlgBaseUnits bu = BaseUnitsFor(font);
    for (const DlgItem& item : t.items) {
        QWidget* w = factory ? factory(item, parent) : nullptr;
        if (!w)
            w = StandardWidget(item, parent);
        // A factory may return a widget with another parent or none, but the geometry below is
        // meant relative to this one. setParent also hides the widget, so visibility has to be set
        // after it.
        if (w->parentWidget() != parent)
            w->setParent(parent);
        if (item.id >= 0)
            w->setObjectName(QString::number(item.id));
        w->setGeometry(DluToPixelsX(bu, item.x), DluToPixelsY(bu, item.y),
                       DluToPixelsX(bu, item.cx), DluToPixelsY(bu, item.cy));
        w->setEnabled(!(item.style & DS_DISABLED));
        w->setVisible(!(item.style & DS_HIDDEN));
    }
    parent->setMinimumSize(DluToPixelsX(bu, t.cx), DluToPixelsY(bu, t.cy));
    return bu;
}
