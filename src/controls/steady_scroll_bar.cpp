#include "controls/steady_scroll_bar.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>

CSteadyScrollBar::CSteadyScrollBar(Qt::Orientation orientation, QWidget* parent)
    : QScrollBar(orientation, parent) {}

CSteadyScrollBar::CLook CSteadyScrollBar::Look(const QStyleOptionSlider& option) const {
    const auto part = [&](QStyle::SubControl sc) {
        return style()->subControlRect(QStyle::CC_ScrollBar, &option, sc, this);
    };
    CLook look;
    look.rect = option.rect;
    look.slider = part(QStyle::SC_ScrollBarSlider);
    look.addPage = part(QStyle::SC_ScrollBarAddPage);
    look.subPage = part(QStyle::SC_ScrollBarSubPage);
    look.addLine = part(QStyle::SC_ScrollBarAddLine);
    look.subLine = part(QStyle::SC_ScrollBarSubLine);
    look.state = static_cast<int>(option.state);
    look.atMinimum = option.sliderPosition <= option.minimum;
    look.atMaximum = option.sliderPosition >= option.maximum;
    look.empty = option.minimum == option.maximum;
    look.palette = option.palette.cacheKey();
    look.style = style();
    look.ratio = devicePixelRatioF();
    return look;
}

void CSteadyScrollBar::paintEvent(QPaintEvent* event) {
    // Under the mouse, or while a button is held, the bar shows hovered and pressed parts the
    // options do not hold: the toolkit draws it.
    if (underMouse() || QGuiApplication::mouseButtons() != Qt::NoButton) {
        m_picture = QPixmap();
        m_pictureLook = CLook();
        ++m_nFresh;
        QScrollBar::paintEvent(event);
        return;
    }
    QStyleOptionSlider option;
    initStyleOption(&option);
    const CLook look = Look(option);
    if (!(look == m_pictureLook) || (m_bOpaque && m_picture.isNull())) {
        ++m_nFresh;
        m_pictureLook = look;
        QPixmap picture(size() * look.ratio);
        picture.setDevicePixelRatio(look.ratio);
        picture.fill(Qt::transparent);
        {
            // Drawn as the bar's own paint draws it, with the painter a widget's paint starts with.
            QPainter p(&picture);
            p.setPen(palette().color(foregroundRole()));
            p.setBrush(palette().brush(backgroundRole()));
            p.setFont(font());
            QStyleOptionSlider all = option;
            all.subControls = QStyle::SC_All;
            style()->drawComplexControl(QStyle::CC_ScrollBar, &all, &p, this);
        }
        // A style that leaves any pixel see-through shows what lies beneath: that bar is drawn
        // afresh each time, over its holder.
        const QImage image = picture.toImage().convertToFormat(QImage::Format_ARGB32);
        m_bOpaque = true;
        for (int y = 0; m_bOpaque && y < image.height(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(line[x]) != 255) {
                    m_bOpaque = false;
                    break;
                }
        }
        m_picture = m_bOpaque ? picture : QPixmap();
        // What the bar covers whole needs no painting beneath it.
        setAttribute(Qt::WA_OpaquePaintEvent, m_bOpaque);
    }
    if (!m_bOpaque) {
        QScrollBar::paintEvent(event);
        return;
    }
    QPainter p(this);
    p.drawPixmap(0, 0, m_picture);
}
