#include "app/window_icon.h"

#include "resources/cobrand.h"
#include "resources/icons.h"

#include <QFile>
#include <QImageReader>
#include <QPixmap>

namespace {
// The sizes desktops ask for: menus and panels (16 to 32), task switchers and docks (48 to 256).
constexpr int kSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};
} // namespace

QIcon BuiltInWindowIcon() {
    const QString id = QString::fromStdString(AppId());
    const QString svg = QStringLiteral(":/window-icons/%1.svg").arg(id);
    QIcon icon;
    for (const int size : kSizes) {
        const QString png =
            QStringLiteral(":/window-icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(id);
        if (QFile::exists(png)) {
            icon.addFile(png, QSize(size, size));
            continue;
        }
        // Qt's SVG reader is a plugin, loaded only now, after the window's first paint.
        QImageReader reader(svg);
        reader.setScaledSize(QSize(size, size));
        const QImage image = reader.read();
        if (!image.isNull())
            icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon.isNull() ? AppIcon() : icon;
}

QIcon WindowIcon() {
    const QString id = QString::fromStdString(AppId());
    return QIcon::hasThemeIcon(id) ? QIcon::fromTheme(id) : BuiltInWindowIcon();
}
