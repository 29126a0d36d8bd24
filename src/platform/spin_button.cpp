#include "platform/spin_button.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>

#include <algorithm>

CSpinButtonCtrl::CSpinButtonCtrl(QWidget* parent) : QWidget(parent) {
    m_up = new QToolButton(this);
    m_up->setObjectName(QStringLiteral("up"));
    m_up->setArrowType(Qt::UpArrow);
    m_up->setAccessibleName(QStringLiteral("Up")); // arrows have no text to read
    m_up->setAutoRepeat(true);
    m_down = new QToolButton(this);
    m_down->setObjectName(QStringLiteral("down"));
    m_down->setArrowType(Qt::DownArrow);
    m_down->setAccessibleName(QStringLiteral("Down"));
    m_down->setAutoRepeat(true);
    connect(m_up, &QToolButton::clicked, this, [this] { Step(+1); });
    connect(m_down, &QToolButton::clicked, this, [this] { Step(-1); });
}

void CSpinButtonCtrl::SetBuddy(QLineEdit* buddy) {
    if (m_buddy)
        m_buddy->removeEventFilter(this);
    m_buddy = buddy;
    if (!m_buddy)
        return;
    m_buddy->installEventFilter(this);
    // Example: an edit at x 10, 100 wide, with arrows 16 wide, shrinks to 84, and the arrows go to
    // x 94. They take at most half the edit.
    const QRect r = m_buddy->geometry();
    const int w = std::min(width(), r.width() / 2);
    m_buddy->setGeometry(r.x(), r.y(), r.width() - w, r.height());
    setGeometry(r.right() + 1 - w, r.y(), w, r.height());
}

// Accepts the limits in either order. The edit's text is left as it is until the next SetPos or
// Step.
void CSpinButtonCtrl::SetRange(int nLower, int nUpper) {
    m_nLower = std::min(nLower, nUpper);
    m_nUpper = std::max(nLower, nUpper);
    m_nPos = std::clamp(m_nPos, m_nLower, m_nUpper);
}

void CSpinButtonCtrl::SetPos(int nPos) {
    m_nPos = std::clamp(nPos, m_nLower, m_nUpper);
    if (m_buddy)
        m_buddy->setText(QString::number(m_nPos));
}

void CSpinButtonCtrl::Step(int delta) {
    // The buddy's text is the position when it is a number; otherwise the last one stands.
    if (m_buddy) {
        bool ok = false;
        const long long v = m_buddy->text().trimmed().toLongLong(&ok);
        if (ok)
            m_nPos = static_cast<int>(std::clamp<long long>(v, m_nLower, m_nUpper));
        else
            m_nPos = std::clamp(m_nPos, m_nLower, m_nUpper);
    }
    // With range 0 to 100, "250" is first clamped to 100, so a step down gives 99.
    SetPos(m_nPos + delta);
}

bool CSpinButtonCtrl::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_buddy && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            Step(key == Qt::Key_Up ? +1 : -1);
            // Swallows the key so that the edit does not handle it too.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CSpinButtonCtrl::resizeEvent(QResizeEvent*) {
    const int h = height() / 2;
    m_up->setGeometry(0, 0, width(), h);
    m_down->setGeometry(0, h, width(), height() - h);
}
