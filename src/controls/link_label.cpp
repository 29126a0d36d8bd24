#include "controls/link_label.h"

#include "controls/launch_url.h"
#include "controls/palette_colours.h"
#include "platform/dialog_template.h"
#include "platform/prompter.h"
#include "platform/text_conv.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QEnterEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPalette>
#include <QTextDocument>

// Works with exclusive right and bottom edges (x + width), not QRect's inclusive ones. Text 40
// wide in a control 100 wide gives d = 30 when centred, so 30 goes off each side. Text larger than
// the control makes d negative and the rectangle grows on both sides; an odd difference leaves the
// size one pixel off.
QRect FitRectToText(const QRect& rcControl, const QSize& szText, unsigned nStyle) {
    int left = rcControl.x();
    int top = rcControl.y();
    int right = left + rcControl.width();
    int bottom = top + rcControl.height();
    if (nStyle & SS_CENTERIMAGE) {
        const int d = (rcControl.height() - szText.height()) / 2;
        top += d;
        bottom -= d;
    } else {
        bottom = top + szText.height();
    }
    if (nStyle & SS_CENTER) {
        const int d = (rcControl.width() - szText.width()) / 2;
        left += d;
        right -= d;
    } else if (nStyle & SS_RIGHT) {
        left = right - szText.width();
    } else {
        right = left + szText.width();
    }
    return QRect(left, top, right - left, bottom - top);
}

namespace {

// What a screen reader is told about a link label.
class CLinkLabelAccessible : public QAccessibleWidget {
public:
    explicit CLinkLabelAccessible(CLinkLabel* label)
        : QAccessibleWidget(label, QAccessible::Link) {}

    QString text(QAccessible::Text t) const override {
        const CLinkLabel* label = Label();
        switch (t) {
        case QAccessible::Name:
            return label->accessibleName().isEmpty() ? label->text() : label->accessibleName();
        case QAccessible::Value:
            return FromLocal(label->GetLinkUrl());
        default:
            return QAccessibleWidget::text(t);
        }
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.linked = true;
        s.traversed = Label()->IsVisited();
        return s;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        if (name == pressAction())
            Label()->OnClicked();
    }

private:
    CLinkLabel* Label() const { return static_cast<CLinkLabel*>(widget()); }
};

QAccessibleInterface* LinkLabelAccessible(const QString& className, QObject* object) {
    if (className == QLatin1String("CLinkLabel"))
        return new CLinkLabelAccessible(static_cast<CLinkLabel*>(object));
    return nullptr;
}

} // namespace

CLinkLabel::CLinkLabel(QWidget* parent) : QLabel(parent) {
    static const bool bFactory = [] {
        QAccessible::installFactory(LinkLabelAccessible);
        return true;
    }();
    (void)bFactory;
    setTextFormat(Qt::PlainText);
    UpdateColours();
}

bool CLinkLabel::Attach(QLabel* pStatic) {
    if (!pStatic)
        return false;
    if (pStatic == this) {
        Attach();
        return true;
    }
    setParent(pStatic->parentWidget());
    setObjectName(pStatic->objectName());
    setGeometry(pStatic->geometry());
    setAlignment(pStatic->alignment());
    setFont(pStatic->font());
    setText(pStatic->text());
    setEnabled(pStatic->isEnabled());
    stackUnder(pStatic);
    setAccessibleName(pStatic->accessibleName());
    const bool bVisible = !pStatic->isHidden();
    delete pStatic;
    setVisible(bVisible);
    Attach();
    return true;
}

void CLinkLabel::Attach() {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    if (m_strUrl.empty())
        m_strUrl = ToLocal(text());
    if (text().isEmpty())
        setText(FromLocal(m_strUrl));
    QFont f = font();
    f.setUnderline(m_bUnderline);
    setFont(f);
    m_bAttached = true;
    FitToText();
    setCursor(Qt::PointingHandCursor);
    UpdateToolTip();
    UpdateColours();
}

// The displayed text and the visited mark stay as they are.
void CLinkLabel::SetLinkUrl(const std::string& strUrl) {
    m_strUrl = strUrl;
    if (!m_bAttached)
        return;
    FitToText();
    UpdateToolTip();
}

void CLinkLabel::SetVisited(bool bVisited) {
    m_bVisited = bVisited;
    ApplyColour();
}

// Hovering outranks visited.
QColor CLinkLabel::TextColour() const {
    if (m_bHovering)
        return m_crHover;
    return m_bVisited ? m_crVisited : m_crLink;
}

// Maps the Qt alignment to the style bits FitRectToText takes. No bits means the top left corner
// stays fixed.
unsigned CLinkLabel::GetStyle() const {
    unsigned style = 0;
    const Qt::Alignment a = alignment();
    if (a & Qt::AlignHCenter)
        style |= SS_CENTER;
    else if (a & Qt::AlignRight)
        style |= SS_RIGHT;
    if (a & Qt::AlignVCenter)
        style |= SS_CENTERIMAGE;
    return style;
}

// A launcher that has been set answers at once. Otherwise the label passes itself as context, so
// the callback is dropped if the label is gone by then.
void CLinkLabel::OnClicked() {
    if (m_launcher) {
        OnLaunched(m_launcher(m_strUrl, SW_SHOW));
        return;
    }
    // The window goes on while the opener decides; the label learns the outcome later.
    LaunchUrl(m_strUrl, SW_SHOW, this, [this](int nResult) { OnLaunched(nResult); });
}

void CLinkLabel::OnLaunched(int nResult) {
    // Codes up to 32 are failures: 33 marks the link visited, while 2 shows "The specified file
    // was not found." and leaves the mark alone.
    if (nResult > 32) {
        SetVisited(true);
        return;
    }
    Prompter().Beep();
    AfxMessageBox("Unable to open hyperlink:\n\n" + LaunchErrorText(nResult),
                  MB_OK | MB_ICONEXCLAMATION);
}

void CLinkLabel::enterEvent(QEnterEvent* e) {
    QLabel::enterEvent(e);
    SetHovering(true);
}

void CLinkLabel::leaveEvent(QEvent* e) {
    QLabel::leaveEvent(e);
    SetHovering(false);
}

void CLinkLabel::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) {
        m_bPressed = true;
        e->accept();
        return;
    }
    QLabel::mousePressEvent(e);
}

void CLinkLabel::mouseMoveEvent(QMouseEvent* e) {
    QLabel::mouseMoveEvent(e);
    // While a button is held the label keeps the mouse, so leaving shows up here first.
    SetHovering(rect().contains(e->position().toPoint()));
}

void CLinkLabel::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) {
        QLabel::mouseReleaseEvent(e);
        return;
    }
    // Both ends of the click must be on the label, so dragging off before letting go cancels it.
    const bool bClick = m_bPressed && rect().contains(e->position().toPoint());
    // Cleared before OnClicked, so the press is already over whatever the launch sets off.
    m_bPressed = false;
    e->accept();
    if (bClick)
        OnClicked();
}

void CLinkLabel::changeEvent(QEvent* e) {
    QLabel::changeEvent(e);
    if (e->type() == QEvent::PaletteChange || e->type() == QEvent::ParentChange)
        UpdateColours();
}

void CLinkLabel::UpdateColours() {
    // The label's own palette carries its text colour: judge by what it stands on.
    const QPalette pal = parentWidget() ? parentWidget()->palette() : QApplication::palette();
    const CLinkColours colours = LinkColours(pal);
    m_crLink = colours.link;
    m_crVisited = colours.visited;
    m_crHover = colours.hover;
    ApplyColour();
}

void CLinkLabel::FitToText() {
    if (!m_bAttached || !m_bAdjustToFit)
        return;
    const QFontMetrics fm(font());
    const QSize szText = fm.size(0, text());
    // Starts from the current geometry, so a repeated fit keeps the edge or centre the style
    // anchors.
    setGeometry(FitRectToText(geometry(), szText, GetStyle()));
}

void CLinkLabel::SetHovering(bool bHovering) {
    // Mouse moves call this each time; without the check every move would repaint.
    if (bHovering == m_bHovering)
        return;
    m_bHovering = bHovering;
    ApplyColour();
    repaint();
}

void CLinkLabel::ApplyColour() {
    // Setting the palette sends a palette change of its own.
    if (m_bColouring)
        return;
    m_bColouring = true;
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, TextColour());
    setPalette(pal);
    m_bColouring = false;
}

// Qt tooltips show "&" as it is, so the URL goes in unchanged; a URL that looks like markup is
// escaped, so the user always sees the address itself.
void CLinkLabel::UpdateToolTip() {
    const QString strUrl = FromLocal(m_strUrl);
    if (Qt::mightBeRichText(strUrl))
        setToolTip(QStringLiteral("<p style='white-space:pre'>") + strUrl.toHtmlEscaped() +
                   QStringLiteral("</p>"));
    else
        setToolTip(strUrl);
}
