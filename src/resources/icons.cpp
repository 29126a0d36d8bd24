#include "resources/icons.h"

QIcon AppIcon() {
    Q_INIT_RESOURCE(resources);
    return QIcon(QStringLiteral(":/icons/icon130.png"));
}
