#include "controls/cell_text.h"

#include "platform/text_conv.h"

#include <QFontMetrics>
#include <QPaintDevice>
#include <QPainter>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <functional>

struct CCellText::CLine {
    QTextLayout layout;
    bool bEmpty = true;
    bool bPainter = false; // a text the painter treats in ways of its own: drawn by it
    double height = 0;     // of the line as the painter lays it out: ascent + descent, not rounded
    double natural = 0;    // naturalTextWidth
    double advance = 0;    // horizontalAdvance
};

CCellText::CCellText() = default;
CCellText::~CCellText() = default;

size_t CCellText::CKeyHash::operator()(const CKey& k) const noexcept {
    return std::hash<std::string>()(k.text) ^ (static_cast<size_t>(k.width) * 0x9E3779B97F4A7C15u);
}

namespace {

// What QPainter::drawText changes in a single-line text before laying it out; a text it
// treats specially in other ways is drawn by it.
bool PrepareAsPainterDoes(QString& s) {
    for (QChar& c : s) {
        if (c == u'\r' || c == u'\n' || c == u'\t')
            c = u' ';
        else if (c == QChar(0x9c)) // several length variants of one string
            return false;
    }
    return true;
}

} // namespace

const CCellText::CLine& CCellText::LineFor(const QPainter& painter, CKey key) {
    const QFont& font = painter.font();
    const double dpi = painter.device() ? painter.device()->logicalDpiY() : 0;
    if (font != m_font || dpi != m_dpi) {
        m_lines.clear();
        m_font = font;
        m_dpi = dpi;
    }
    auto found = m_lines.find(key);
    if (found != m_lines.end())
        return *found->second;
    // Scrolling through a long list meets every text once: start again rather than grow.
    if (m_lines.size() >= kMaxLines)
        m_lines.clear();

    auto line = std::make_unique<CLine>();
    QString text =
        QFontMetrics(font).elidedText(FromLocal(key.text), Qt::ElideRight, std::max(0, key.width));
    line->bPainter = !PrepareAsPainterDoes(text);
    if (!text.isEmpty() && !line->bPainter) {
        line->layout.setText(text);
        line->layout.setFont(font);
        QTextOption option;
        option.setTextDirection(Qt::LeftToRight);
        option.setAlignment(Qt::AlignLeft);
        line->layout.setTextOption(option);
        line->layout.setCacheEnabled(true);
        line->layout.beginLayout();
        QTextLine l = line->layout.createLine();
        // No wrapping: the painter's width for a single line.
        l.setLineWidth(0x01000000);
        l.setPosition(QPointF(0, 0));
        line->layout.endLayout();
        line->bEmpty = false;
        line->height = l.ascent() + l.descent();
        line->natural = l.naturalTextWidth();
        line->advance = l.horizontalAdvance();
    }
    return *m_lines.emplace(std::move(key), std::move(line)).first->second;
}

void CCellText::Draw(QPainter& painter, const QRect& r, Qt::Alignment align,
                     const std::string& text) {
    // Right-to-left painting places trailing spaces by rules of its own.
    const CLine* line = painter.layoutDirection() == Qt::LeftToRight
                            ? &LineFor(painter, {text, r.width()})
                            : nullptr;
    if (!line || line->bPainter) {
        painter.drawText(r, static_cast<int>(align | Qt::AlignVCenter | Qt::TextSingleLine),
                         QFontMetrics(painter.font())
                             .elidedText(FromLocal(text), Qt::ElideRight, std::max(0, r.width())));
        return;
    }
    if (line->bEmpty)
        return;
    // The painter places a box of the natural width for the clip test and the line by its
    // advance.
    const Qt::Alignment h = align & Qt::AlignHorizontal_Mask;
    const auto left = [&](double width) {
        return (h & Qt::AlignRight)     ? r.width() - width
               : (h & Qt::AlignHCenter) ? (r.width() - width) / 2
                                        : 0.0;
    };
    const double yoff = (r.height() - line->height) / 2;
    // Clipped to the rectangle only where the text would pass it, as the painter does.
    const bool clip = !QRectF(r).contains(
        QRectF(r.x() + left(line->natural), r.y() + yoff, line->natural, line->height));
    if (clip) {
        painter.save();
        painter.setClipRect(r, Qt::IntersectClip);
    }
    const double xoff = left(line->advance);
    line->layout.lineAt(0).draw(&painter, QPointF(r.x() + xoff, r.y() + yoff));
    if (clip)
        painter.restore();
}
