#pragma once
// CSteadyScrollBar: a scroll bar that keeps its last picture and paints it again while nothing
// it is drawn from has changed. The list's bar is repainted on every row added or removed (its
// holder is raised on each layout of the rows) though, with the handle at its least length, not
// one of its pixels changes; the style's gradients were the dearest part of that repaint. Only a
// picture that covers the whole bar is kept, so it shows exactly what a fresh paint would.
// UI thread only.
#include <QPixmap>
#include <QRect>
#include <QScrollBar>
#include <QStyleOptionSlider>

#include <cstdint>

class CSteadyScrollBar : public QScrollBar {
public:
    explicit CSteadyScrollBar(Qt::Orientation orientation, QWidget* parent = nullptr);

    // Paints that drew the bar anew rather than from the kept picture (for tests).
    int FreshPaints() const { return m_nFresh; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // What the style draws from: the parts' places and the states, not the numbers behind them.
    struct CLook {
        QRect rect, slider, addPage, subPage, addLine, subLine;
        int state = 0;
        bool atMinimum = false, atMaximum = false, empty = false;
        int64_t palette = 0;
        const void* style = nullptr;
        double ratio = 1;
        bool operator==(const CLook&) const = default;
    };
    CLook Look(const QStyleOptionSlider& option) const;

    QPixmap m_picture;
    CLook m_pictureLook;
    bool m_bOpaque = false; // the picture of m_pictureLook covers the whole bar
    int m_nFresh = 0;
};
