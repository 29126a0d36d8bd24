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

#include <algorithm>
#include <cmath>
#include <vector>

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

// Kinds whose widget shows no text of its own: a template text there is the control's name.
bool ShowsNoText(DlgKind kind) {
    switch (kind) {
    case DlgKind::ListView:
    case DlgKind::RichEdit:
    case DlgKind::Progress:
    case DlgKind::UpDown:
    case DlgKind::Animate:
    case DlgKind::Picture:
    case DlgKind::Custom:
        return true;
    default:
        return false;
    }
}

// Kinds that carry their own caption, which is already their name.
bool HasCaption(DlgKind kind) {
    switch (kind) {
    case DlgKind::Static:
    case DlgKind::GroupBox:
    case DlgKind::Button:
    case DlgKind::DefButton:
    case DlgKind::CheckBox:
    case DlgKind::Radio:
        return true;
    default:
        return false;
    }
}

// A static without an id is a fixed label; statics with ids show what the page writes there.
bool IsFixedLabel(const DlgItem& item) {
    return item.kind == DlgKind::Static && item.id < 0 &&
           !StaticDisplayText(item.text).trimmed().isEmpty();
}

// The nearest fixed label ending at most a few units left of item, on the same line.
const DlgItem* LabelBeside(const DlgTemplate& t, const DlgItem& item) {
    constexpr int kMaxGap = 8;
    const DlgItem* best = nullptr;
    int bestGap = kMaxGap + 1;
    for (const DlgItem& l : t.items) {
        if (!IsFixedLabel(l))
            continue;
        const bool sameLine = l.y < item.y + item.cy && item.y < l.y + l.cy;
        const int gap = item.x - (l.x + l.cx);
        if (sameLine && gap >= -1 && gap < bestGap) {
            best = &l;
            bestGap = gap;
        }
    }
    return best;
}

// The smallest captioned group box that holds item's top edge (a drop-down's height in the
// table includes its list).
const DlgItem* GroupAround(const DlgTemplate& t, const DlgItem& item) {
    const DlgItem* best = nullptr;
    for (const DlgItem& g : t.items) {
        if (g.kind != DlgKind::GroupBox || StaticDisplayText(g.text).trimmed().isEmpty())
            continue;
        const bool holds =
            g.x <= item.x && item.x + item.cx <= g.x + g.cx && g.y <= item.y && item.y < g.y + g.cy;
        if (holds && (!best || g.cx * g.cy < best->cx * best->cy))
            best = &g;
    }
    return best;
}

void SetName(QWidget* w, const QString& name) {
    w->setAccessibleName(name);
    // An editable drop-down's edit field is what holds the focus.
    if (auto* combo = qobject_cast<QComboBox*>(w); combo && combo->lineEdit())
        combo->lineEdit()->setAccessibleName(name);
}

void NameControls(const DlgTemplate& t, const std::vector<QWidget*>& built) {
    for (size_t i = 0; i < t.items.size(); ++i) {
        const DlgItem& item = t.items[i];
        QWidget* w = built[i];
        if (HasCaption(item.kind) || w->focusPolicy() == Qt::NoFocus ||
            !w->accessibleName().isEmpty())
            continue;
        if (ShowsNoText(item.kind) && !item.text.empty()) {
            SetName(w, StaticDisplayText(item.text).trimmed());
            continue;
        }
        size_t labelIndex = t.items.size();
        if (i > 0 && IsFixedLabel(t.items[i - 1]))
            labelIndex = i - 1;
        else if (const DlgItem* beside = LabelBeside(t, item))
            labelIndex = static_cast<size_t>(beside - t.items.data());
        if (labelIndex < t.items.size()) {
            const QString shown = StaticDisplayText(t.items[labelIndex].text);
            SetName(w, shown.trimmed());
            // A buddy makes the label read "&" as a mnemonic mark: only where it shows none.
            auto* label = qobject_cast<QLabel*>(built[labelIndex]);
            if (label && !shown.contains(QLatin1Char('&')))
                label->setBuddy(w);
            continue;
        }
        if (const DlgItem* group = GroupAround(t, item))
            SetName(w, StaticDisplayText(group->text).trimmed());
    }
}

} // namespace

QFont DialogFont(const DlgTemplate& t, const QFont& desktop) {
    QFont f = desktop;
    const double scale = (t.fontPoints > 0 ? t.fontPoints : 8) / kStockDesktopPoints;
    if (desktop.pointSizeF() > 0)
        f.setPointSizeF(desktop.pointSizeF() * scale);
    else if (desktop.pixelSize() > 0)
        f.setPixelSize(std::max(1, static_cast<int>(std::lround(desktop.pixelSize() * scale))));
    return f;
}

QFont DialogFont(const DlgTemplate& t) {
    return DialogFont(t, QApplication::font());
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
    // The font the dialog would have had: a page inherits its window's, a window the desktop's.
    const QWidget* above = parent->isWindow() ? nullptr : parent->parentWidget();
    const QFont font = DialogFont(t, above ? above->font() : QApplication::font());
    parent->setFont(font);
    const DlgBaseUnits bu = BaseUnitsFor(font);
    std::vector<QWidget*> built;
    built.reserve(t.items.size());
    for (const DlgItem& item : t.items) {
        QWidget* w = factory ? factory(item, parent) : nullptr;
        if (!w)
            w = StandardWidget(item, parent);
        if (w->parentWidget() != parent)
            w->setParent(parent);
        if (item.id >= 0)
            w->setObjectName(QString::number(item.id));
        w->setGeometry(DluToPixelsX(bu, item.x), DluToPixelsY(bu, item.y),
                       DluToPixelsX(bu, item.cx), DluToPixelsY(bu, item.cy));
        w->setEnabled(!(item.style & DS_DISABLED));
        w->setVisible(!(item.style & DS_HIDDEN));
        built.push_back(w);
    }
    NameControls(t, built);
    if (!t.items.empty())
        parent->setMinimumSize(DluToPixelsX(bu, t.cx), DluToPixelsY(bu, t.cy));
    return bu;
}
