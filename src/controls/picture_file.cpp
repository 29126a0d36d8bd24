#include "controls/picture_file.h"

#include "common/data_file.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>

bool SavePicture(const std::string& path, QSize size, const QColor& background,
                 const CDrawing& draw, const char* title, std::string& error) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    const QRectF rect(QPointF(0, 0), size);
    const bool svg =
        QString::fromStdString(path).endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive);
    if (svg) {
        QSvgGenerator generator;
        generator.setOutputDevice(&buffer);
        generator.setSize(size);
        generator.setViewBox(QRect(QPoint(0, 0), size));
        generator.setTitle(QString::fromUtf8(title));
        QPainter painter;
        if (!painter.begin(&generator)) {
            error = "the picture could not be drawn";
            return false;
        }
        draw(painter, rect);
        painter.end();
    } else {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(background);
        QPainter painter(&image);
        draw(painter, rect);
        painter.end();
        if (!image.save(&buffer, "PNG")) {
            error = "the picture could not be encoded";
            return false;
        }
    }
    const CDataFileWrite out =
        WriteDataFile(path, std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    if (out.status != DataFileStatus::Ok) {
        error = DataFileProblemText(path, out);
        return false;
    }
    return true;
}
