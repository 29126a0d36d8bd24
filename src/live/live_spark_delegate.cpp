#include "live/live_spark_delegate.h"

#include "live/live_model.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

void CLiveSparkDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    // The cell's own background and selection first, without text.
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    opt.text.clear();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : nullptr;
    if (style)
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    const QList<QVariant> months = index.data(kLiveMonthsRole).toList();
    qint64 top = 0;
    for (const QVariant& m : months)
        if (!m.isNull())
            top = std::max(top, m.toLongLong());
    if (months.size() < 2 || top <= 0)
        return;
    const QRectF r = QRectF(option.rect).adjusted(3, 3, -3, -3);
    const bool selected = option.state & QStyle::State_Selected;
    QPen pen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Highlight));
    pen.setWidthF(1.5);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(pen);
    QPainterPath path;
    bool open = false;
    const double step = r.width() / static_cast<double>(months.size() - 1);
    for (qsizetype i = 0; i < months.size(); ++i) {
        if (months[i].isNull()) {
            open = false;
            continue;
        }
        const QPointF p(r.left() + step * static_cast<double>(i),
                        r.bottom() - r.height() * static_cast<double>(months[i].toLongLong()) /
                                         static_cast<double>(top));
        if (open)
            path.lineTo(p);
        else
            path.moveTo(p);
        open = true;
        // A lone month is a dot, so it shows at all.
        if (i + 1 >= months.size() || months[i + 1].isNull())
            painter->drawPoint(p);
    }
    painter->drawPath(path);
    painter->restore();
}

QSize CLiveSparkDelegate::sizeHint(const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    s.setWidth(std::max(s.width(), option.fontMetrics.horizontalAdvance(QLatin1Char('M')) * 6));
    return s;
}
