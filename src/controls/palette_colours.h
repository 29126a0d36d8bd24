#pragma once
// The colours the program's own drawing picks: the ones the pages were designed with on a light
// palette, and on a dark one (window darker than its text) colours taken from the palette and,
// where needed, lightened until the text stands out from what it is drawn on. UI thread or any.
#include <QColor>
#include <QPalette>

// WCAG 2 relative luminance (0 black .. 1 white) and contrast ratio (1 .. 21).
double RelativeLuminance(const QColor& c);
double ContrastRatio(const QColor& a, const QColor& b);

// Text that is read needs this contrast to its background.
inline constexpr double kMinTextContrast = 4.5;

// A dark palette: the window colour is darker than the window's text.
bool IsDarkPalette(const QPalette& pal);

// The one rule: on a light palette the designed colour as it is; on a dark one the palette's
// colour, lightened (or darkened) only as far as it takes to reach kMinTextContrast on
// background.
QColor PaletteTextColour(const QPalette& pal, const QColor& designed, const QColor& fromPalette,
                         const QColor& background);

// A hyperlink's three text colours on the window background.
struct CLinkColours {
    QColor link;
    QColor visited;
    QColor hover;
};
CLinkColours LinkColours(const QPalette& pal);

// One row of the striped list: its background, its text and the red of the marked cells.
struct CStripeColours {
    QColor background;
    QColor text;
    QColor mark;
};
CStripeColours StripeColours(const QPalette& pal, int nRow, bool bHighlighted);
