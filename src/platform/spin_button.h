#pragma once
// CSpinButtonCtrl: up and down arrows beside a single-line edit (its buddy) that step the
// buddy's number within a range. The edit itself takes any text; only the arrows and the
// arrow keys in the edit keep to the range. UI thread only.
#include <QWidget>

class QLineEdit;
class QToolButton;

class CSpinButtonCtrl : public QWidget {
    Q_OBJECT
public:
    explicit CSpinButtonCtrl(QWidget* parent = nullptr);

    // Attaches to the edit and moves to its right edge, taking that much of its width.
    void SetBuddy(QLineEdit* buddy);
    QLineEdit* GetBuddy() const { return m_buddy; }
    void SetRange(int nLower, int nUpper);
    int GetPos() const { return m_nPos; }
    void SetPos(int nPos);
    // One arrow step (+1 up, -1 down), as a click or an arrow key gives it.
    void Step(int delta);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QLineEdit* m_buddy = nullptr;
    QToolButton* m_up = nullptr;
    QToolButton* m_down = nullptr;
    int m_nLower = 0;
    int m_nUpper = 100;
    int m_nPos = 0;
};
