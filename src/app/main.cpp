#include "app/command_line.h"
#include "app/keyword_tool_app.h"
#include "resources/icons.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>

#include <fontconfig/fontconfig.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

// The toolkit aborts when it finds no display; say in one line what is wrong instead. The
// connection made to check is handed back and kept until the toolkit has its own: an X server
// with no other client resets itself when its last client leaves, and the toolkit's connection
// would wait for that.
class CDisplayCheck {
public:
    CDisplayCheck() = default;
    CDisplayCheck(const CDisplayCheck&) = delete;
    CDisplayCheck& operator=(const CDisplayCheck&) = delete;
    ~CDisplayCheck() { Release(); }

    // The toolkit's -platform and -display win over the environment, as they do in the toolkit.
    bool Available(const std::string& platformOption, const std::string& displayOption) {
        const char* platform =
            platformOption.empty() ? std::getenv("QT_QPA_PLATFORM") : platformOption.c_str();
        if (platform && *platform && std::strncmp(platform, "xcb", 3) != 0)
            return true; // another platform plugin: it reports for itself
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        if ((!platform || !*platform) && wayland && *wayland)
            return true;
        const char* display =
            displayOption.empty() ? std::getenv("DISPLAY") : displayOption.c_str();
        if (!display || !*display) {
            std::fprintf(stderr,
                         "lexoria: no display found (DISPLAY and WAYLAND_DISPLAY are unset); "
                         "start it inside a desktop session.\n");
            return false;
        }
        m_connection = xcb_connect(display, nullptr);
        if (xcb_connection_has_error(m_connection) == 0)
            return true;
        Release();
        std::fprintf(stderr,
                     "lexoria: cannot open the display \"%s\": no X server answers there.\n",
                     display);
        return false;
    }

    void Release() {
        if (m_connection)
            xcb_disconnect(m_connection);
        m_connection = nullptr;
    }

private:
    xcb_connection_t* m_connection = nullptr;
};

} // namespace

int main(int argc, char** argv) {
    // Before the display check: --help, --version and the display-less commands need none.
    const CCommandLine cmd = ParseCommandLine(argc, argv);
    if (cmd.action == CCommandLine::EAction::Exit)
        return cmd.exitCode;
    if (cmd.action == CCommandLine::EAction::RunHeadless &&
        std::strcmp(cmd.command->option, "live") == 0) {
        // The Live map is drawn with fonts and a palette: a picture-making application on the
        // offscreen platform, which needs no display.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QGuiApplication app(argc, argv);
        return CKeywordToolApp::RunHeadless(*cmd.command);
    }
    if (cmd.action == CCommandLine::EAction::RunHeadless) {
        QCoreApplication app(argc, argv);
        return CKeywordToolApp::RunHeadless(*cmd.command);
    }
    CDisplayCheck display;
    if (!display.Available(cmd.platform, cmd.display))
        return 2;
    // Reading the font configuration is the longest single step before the window can be laid
    // out; it runs while the toolkit connects to the display, and the toolkit finds it read.
    std::thread fonts([] { FcInit(); });
    QApplication app(argc, argv);
    fonts.join();
    // Joined before the toolkit goes.
    const std::jthread pictures(PreparePictureReading);
    display.Release();
    CKeywordToolApp theApp;
    return theApp.InitInstance(app);
}
