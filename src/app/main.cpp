#include "app/keyword_tool_app.h"

#include <QApplication>
#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const bool headless = platform && *platform;
    if (!headless && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
        std::fprintf(stderr, "lexoria: no display found (DISPLAY and WAYLAND_DISPLAY are unset); "
                             "start it inside a desktop session.\n");
        return 2;
    }
    QApplication app(argc, argv);
    CKeywordToolApp theApp;
    return theApp.InitInstance(app);
}
