#pragma once
// The Live map drawn: one drawing for the screen, a PNG and an SVG, from the palette in force
// (a dark palette gets a dark map). UI thread (QPainter on widgets and images).
#include "live/live_map_layout.h"

#include <QPalette>
#include <QSize>

#include <string>

class QPainter;
class QRectF;

// Draws the layout into rect, fitted and centred.
void DrawLiveMap(QPainter& painter, const QRectF& rect, const CLiveMapLayout& layout,
                 const QPalette& palette);
// The colour of a group: hues spread around the wheel, bright enough for the palette.
QColor LiveGroupColour(int group, int groups, const QPalette& palette);

// Saves the map as a PNG or an SVG picture of the given size (by the name's ending: ".svg"
// is SVG, anything else PNG); false with error set (the cause in words) on failure.
bool SaveLiveMap(const std::string& path, const CLiveMapLayout& layout, const QPalette& palette,
                 QSize size, std::string& error);
