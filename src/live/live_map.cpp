#include "live/live_map.h"

#include "controls/picture_file.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

bool IsDark(const QPalette& palette) {
    return palette.color(QPalette::Window).lightness() <
           palette.color(QPalette::WindowText).lightness();
}

QString Elided(const QFontMetricsF& fm, const std::string& text, double width) {
    return fm.elidedText(QString::fromUtf8(text.c_str()), Qt::ElideRight, width);
}

} // namespace

QColor LiveGroupColour(int group, int groups, const QPalette& palette) {
    const int hue = groups > 0 ? (group * 360 / std::max(groups, 1) + 200) % 360 : 200;
    return IsDark(palette) ? QColor::fromHsv(hue, 150, 235) : QColor::fromHsv(hue, 200, 175);
}

void DrawLiveMap(QPainter& painter, const QRectF& rect, const CLiveMapLayout& layout,
                 const QPalette& palette) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.fillRect(rect, palette.color(QPalette::Base));
    // Room around the circle for the rim's labels, which run outward along their spokes.
    const double side = std::min(rect.width(), rect.height());
    const double scale = side * 0.32;
    const QPointF centre = rect.center();
    const auto at = [&](const CLiveMapNode& n) {
        return QPointF(centre.x() + n.x * scale, centre.y() + n.y * scale);
    };
    int groups = 0;
    for (const CLiveMapNode& n : layout.nodes)
        groups = std::max(groups, n.group + 1);
    const QColor text = palette.color(QPalette::Text);
    QColor line = palette.color(QPalette::Mid);
    line.setAlphaF(0.7);

    // Lines first, so dots and labels lie on them.
    painter.setPen(QPen(line, std::max(1.0, side / 600)));
    for (const CLiveMapNode& n : layout.nodes)
        if (n.parent >= 0)
            painter.drawLine(at(layout.nodes[static_cast<size_t>(n.parent)]), at(n));

    QFont font = painter.font();
    const double basePt = std::clamp(side / 75, 6.0, 11.0);
    for (const CLiveMapNode& n : layout.nodes) {
        const QPointF p = at(n);
        const double r = std::max(2.0, n.radius * scale);
        const QColor fill = n.group < 0 ? palette.color(QPalette::Highlight)
                                        : LiveGroupColour(n.group, groups, palette);
        painter.setPen(Qt::NoPen);
        painter.setBrush(n.kind == CLiveMapNode::EKind::More ? palette.color(QPalette::Mid) : fill);
        painter.drawEllipse(p, r, r);

        const bool big =
            n.kind == CLiveMapNode::EKind::Seed || n.kind == CLiveMapNode::EKind::Group;
        font.setPointSizeF(n.kind == CLiveMapNode::EKind::Seed ? basePt * 1.4
                           : big                               ? basePt * 1.1
                                                               : basePt * 0.9);
        font.setBold(big);
        font.setItalic(n.kind == CLiveMapNode::EKind::More);
        painter.setFont(font);
        const QFontMetricsF fm(font);
        const QString label = Elided(fm, n.text, scale * (big ? 0.8 : 0.55));
        const double w = fm.horizontalAdvance(label);
        painter.setPen(text);
        if (n.kind == CLiveMapNode::EKind::Seed) {
            painter.drawText(QPointF(p.x() - w / 2, p.y() + r + fm.ascent()), label);
            continue;
        }
        if (big) {
            // Beside the dot, away from the seed, so labels of neighbouring spokes part.
            const double len = std::hypot(n.x, n.y);
            const double ux = len > 0 ? n.x / len : 0, uy = len > 0 ? n.y / len : 1;
            const QPointF c(p.x() + ux * (r + w / 2 + 2), p.y() + uy * (r + fm.height() / 2 + 2));
            painter.drawText(QPointF(c.x() - w / 2, c.y() + fm.ascent() / 2 - fm.descent() / 2),
                             label);
            continue;
        }
        // A leaf's label runs outward along its spoke, turned to read left to right on the
        // left half of the circle, so neighbours never write over each other.
        const double degrees = std::atan2(n.y, n.x) * 180 / 3.14159265358979;
        const bool left = n.x < 0;
        painter.save();
        painter.translate(p);
        painter.rotate(left ? degrees + 180 : degrees);
        const double baseline = fm.ascent() / 2 - fm.descent() / 2;
        painter.drawText(QPointF(left ? -r - 3 - w : r + 3, baseline), label);
        painter.restore();
    }
    painter.restore();
}

bool SaveLiveMap(const std::string& path, const CLiveMapLayout& layout, const QPalette& palette,
                 QSize size, std::string& error) {
    return SavePicture(
        path, size, palette.color(QPalette::Base),
        [&](QPainter& painter, const QRectF& rect) { DrawLiveMap(painter, rect, layout, palette); },
        "Keyword map", error);
}
