/*
 * Picks the picture anew at each paint from the button's current state, so no separate record of
 * that state has to be kept in step.
 */
#include "platform/bitmap_button.h"

#include <QPainter>

CBitmapButton::CBitmapButton(QWidget* parent) : QPushButton(parent) {}

void CBitmapButton::LoadBitmaps(const QImage& normal, const QImage& selected, const QImage& focused,
                                const QImage& disabled) {
    m_normal = normal;
    m_selected = selected;
    m_focused = focused;
    m_disabled = disabled;
    update();
}

void CBitmapButton::SetOwnerDraw(bool bOwnerDraw) {
    m_bOwnerDraw = bOwnerDraw;
    update();
}

void CBitmapButton::SizeToContent() {
    if (!m_normal.isNull())
        resize(m_normal.size());
}

// The order of the tests is the priority: disabled, pressed, focused. A state without a picture
// falls through to the next test, so a pressed button lacking that picture shows the focused one
// if it has focus.
const QImage& CBitmapButton::StateBitmap() const {
    if (!isEnabled() && !m_disabled.isNull())
        return m_disabled;
    if (isDown() && !m_selected.isNull())
        return m_selected;
    if (hasFocus() && !m_focused.isNull())
        return m_focused;
    return m_normal;
}

void CBitmapButton::paintEvent(QPaintEvent* event) {
    if (!m_bOwnerDraw) {
        QPushButton::paintEvent(event);
        return;
    }
    QPainter painter(this);
    const QImage& image = StateBitmap();
    if (!image.isNull())
        painter.drawImage(rect(), image);
}
