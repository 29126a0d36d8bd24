// Test entry point: an offscreen QApplication made once, a fixed locale, the HTTP client set up.
#include "platform/http_global.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>

namespace {
QtMessageHandler g_defaultHandler = nullptr;

// The offscreen platform warns about window hints it cannot honour on every show.
void QuietHandler(QtMsgType type, const QMessageLogContext& ctx, const QString& msg) {
    if (msg.contains(QLatin1String("propagateSizeHints")))
        return;
    g_defaultHandler(type, ctx, msg);
}
} // namespace

int main(int argc, char** argv) {
    g_defaultHandler = qInstallMessageHandler(QuietHandler);
    // Test discovery runs the binary without ctest's environment.
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    std::setlocale(LC_ALL, "C.UTF-8");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    HttpGlobalInit();
    const int rc = RUN_ALL_TESTS();
    HttpGlobalCleanup();
    return rc;
}
