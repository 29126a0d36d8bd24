#pragma once
// CLiveSparkDelegate: a keyword's last twelve months of views drawn in its cell as a small
// line, scaled to its own highest month, from the palette (the highlight colour on the base).
// A month without data breaks the line. UI thread.
#include <QStyledItemDelegate>

class CLiveSparkDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
