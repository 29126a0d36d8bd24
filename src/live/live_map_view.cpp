#include "live/live_map_view.h"

#include "live/live_map.h"

#include <QImage>
#include <QPainter>

void CLiveMapView::SetLayout(CLiveMapLayout layout) {
    m_layout = std::move(layout);
    update();
}

QImage CLiveMapView::Picture(QSize size) const {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(palette().color(QPalette::Base));
    QPainter painter(&image);
    DrawLiveMap(painter, QRectF(QPointF(0, 0), QSizeF(size)), m_layout, palette());
    return image;
}

void CLiveMapView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Base));
    DrawLiveMap(painter, QRectF(rect()), m_layout, palette());
}
