#pragma once
// CBitmapButton: a push button that holds up to four bitmaps (normal, selected, focused,
// disabled). While owner-drawn it paints the bitmap of its state over its whole rectangle;
// otherwise it is an ordinary push button. UI thread only.
#include <QImage>
#include <QPushButton>

class CBitmapButton : public QPushButton {
    Q_OBJECT
public:
    explicit CBitmapButton(QWidget* parent = nullptr);

    // A null image leaves that state to the normal bitmap.
    void LoadBitmaps(const QImage& normal, const QImage& selected = {}, const QImage& focused = {},
                     const QImage& disabled = {});
    void SetOwnerDraw(bool bOwnerDraw);
    bool IsOwnerDraw() const { return m_bOwnerDraw; }
    // Makes the button exactly as large as its normal bitmap.
    void SizeToContent();
    const QImage& NormalBitmap() const { return m_normal; }
    // The bitmap the button paints in its present state.
    const QImage& StateBitmap() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_normal, m_selected, m_focused, m_disabled;
    bool m_bOwnerDraw = false;
};
