#include "controls/palette_colours.h"

#include <cmath>

namespace {

// The colours the pages were designed with.
const QColor kLink(0, 0, 238);
const QColor kVisited(85, 26, 139);
const QColor kEvenRow(240, 240, 220);
const QColor kOddRow(220, 240, 255);
const QColor kMark(255, 0, 0);

double Channel(double v) {
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

// Moves c toward white (or black, on a light background) in small steps of the HSL lightness,
// keeping its hue, until it reads on background; the far end always does.
QColor Readable(const QColor& c, const QColor& background) {
    if (ContrastRatio(c, background) >= kMinTextContrast)
        return c;
    const bool bLighten = RelativeLuminance(background) < 0.18;
    QColor hsl = c.toHsl();
    float h = 0, s = 0, l = 0, a = 0;
    hsl.getHslF(&h, &s, &l, &a);
    for (int step = 1; step <= 40; ++step) {
        const float t = static_cast<float>(step) / 40.0f;
        const float lt = bLighten ? l + (1.0f - l) * t : l * (1.0f - t);
        // Judged as it will be drawn: eight bits a channel.
        const QColor wide = QColor::fromHslF(h, s, lt, a).toRgb();
        const QColor next(wide.red(), wide.green(), wide.blue());
        if (ContrastRatio(next, background) >= kMinTextContrast)
            return next;
    }
    return bLighten ? QColor(Qt::white) : QColor(Qt::black);
}

} // namespace

double RelativeLuminance(const QColor& c) {
    const QColor rgb = c.toRgb();
    return 0.2126 * Channel(rgb.redF()) + 0.7152 * Channel(rgb.greenF()) +
           0.0722 * Channel(rgb.blueF());
}

double ContrastRatio(const QColor& a, const QColor& b) {
    const double la = RelativeLuminance(a);
    const double lb = RelativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

bool IsDarkPalette(const QPalette& pal) {
    return RelativeLuminance(pal.color(QPalette::Window)) <
           RelativeLuminance(pal.color(QPalette::WindowText));
}

QColor PaletteTextColour(const QPalette& pal, const QColor& designed, const QColor& fromPalette,
                         const QColor& background) {
    if (!IsDarkPalette(pal))
        return designed;
    return Readable(fromPalette, background);
}

CLinkColours LinkColours(const QPalette& pal) {
    const QColor window = pal.color(QPalette::Window);
    // The hover colour is the system's highlight on either palette.
    const QColor highlight = pal.color(QPalette::Highlight);
    return {PaletteTextColour(pal, kLink, pal.color(QPalette::Link), window),
            PaletteTextColour(pal, kVisited, pal.color(QPalette::LinkVisited), window),
            PaletteTextColour(pal, highlight, highlight, window)};
}

CStripeColours StripeColours(const QPalette& pal, int nRow, bool bHighlighted) {
    const bool bEven = nRow % 2 == 0;
    QColor background;
    QColor text;
    if (bHighlighted) {
        background = pal.color(QPalette::Active, QPalette::Highlight);
        const QColor highlightedText = pal.color(QPalette::Active, QPalette::HighlightedText);
        text = PaletteTextColour(pal, highlightedText, highlightedText, background);
    } else if (IsDarkPalette(pal)) {
        background = pal.color(bEven ? QPalette::Base : QPalette::AlternateBase);
        text = PaletteTextColour(pal, Qt::black, pal.color(QPalette::Text), background);
    } else {
        background = bEven ? kEvenRow : kOddRow;
        text = Qt::black;
    }
    return {background, text, PaletteTextColour(pal, kMark, kMark, background)};
}
