#pragma once
// Saving a drawing as a picture file: SVG when the name ends in ".svg" (any case), PNG
// otherwise, written as any data file (atomically, never over what may not be replaced). The
// same drawing function serves the screen, so a saved picture is what the user saw. UI thread.
#include <QColor>
#include <QSize>

#include <functional>
#include <string>

class QPainter;
class QRectF;

using CDrawing = std::function<void(QPainter& painter, const QRectF& rect)>;

// False with error set (the cause in words) on failure; the file is then left as it was.
bool SavePicture(const std::string& path, QSize size, const QColor& background,
                 const CDrawing& draw, const char* title, std::string& error);
