/*
 * Reads the help page from the Qt resources and puts CobrandLabel's text in place of each mark.
 */
#include "resources/help_text.h"

#include "resources/cobrand.h"

#include <QFile>

std::string HelpText() {
    // Registers the resources before the open; those from a static library are not registered by
    // themselves.
    Q_INIT_RESOURCE(resources);
    QFile f(QStringLiteral(":/help/help147.html"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    std::string text = f.readAll().toStdString();
    const std::string mark = "@PARTNER@";
    for (size_t pos; (pos = text.find(mark)) != std::string::npos;)
        text.replace(pos, mark.size(), CobrandLabel());
    return text;
}
