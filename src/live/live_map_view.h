#pragma once
// CLiveMapView: the Live map of the list shown, drawn to fit the widget from its palette.
// UI thread.
#include "live/live_map_layout.h"

#include <QWidget>

class CLiveMapView : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    void SetLayout(CLiveMapLayout layout);
    const CLiveMapLayout& Layout() const { return m_layout; }
    // The picture as shown, at the given size (for the clipboard).
    QImage Picture(QSize size) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CLiveMapLayout m_layout;
};
