#pragma once
// CCellText: draws one line of text in a list cell exactly as
//   painter.drawText(r, align | Qt::AlignVCenter | Qt::TextSingleLine,
//                    QFontMetrics(painter.font()).elidedText(text, Qt::ElideRight, r.width()))
// draws it, pixel for pixel, but keeps each text's elided and shaped line, so that painting a
// row again only places glyphs. Shaping and eliding were most of the cost of a list's repaint.
// UI thread only.
#include <QFont>
#include <QRect>
#include <QString>

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>

class QPainter;
class QTextLayout;

class CCellText {
public:
    CCellText();
    ~CCellText();
    CCellText(const CCellText&) = delete;
    CCellText& operator=(const CCellText&) = delete;

    // text: bytes in the locale's encoding, as the list stores them. align: its horizontal part
    // is used.
    void Draw(QPainter& painter, const QRect& r, Qt::Alignment align, const std::string& text);
    // Lines kept (for tests); the keeping starts again past kMaxLines.
    size_t Lines() const { return m_lines.size(); }
    static constexpr size_t kMaxLines = 1024;

private:
    struct CKey {
        std::string text;
        int width;
        bool operator==(const CKey&) const = default;
    };
    struct CKeyHash {
        size_t operator()(const CKey& k) const noexcept;
    };
    struct CLine;

    const CLine& LineFor(const QPainter& painter, CKey key);

    std::unordered_map<CKey, std::unique_ptr<CLine>, CKeyHash> m_lines;
    QFont m_font; // the painter's font the lines were shaped with
    double m_dpi = 0;
};
