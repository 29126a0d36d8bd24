#include "resources/icons.h"

#include "resources/cobrand.h"

#include <QImage>

QIcon AppIcon() {
    Q_INIT_RESOURCE(resources);
    // The desktop's icon theme (an installed copy) first; the built-in icon everywhere else.
    return QIcon::fromTheme(QString::fromStdString(AppId()),
                            QIcon(QStringLiteral(":/icons/icon130.png")));
}

void PreparePictureReading() {
    Q_INIT_RESOURCE(resources);
    QImage(QStringLiteral(":/icons/icon130.png"));
}
