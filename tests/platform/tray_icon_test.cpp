#include "platform/tray_icon.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The icon's view of a tray host that comes and goes as a script says; each step either
// changes the host, adds or removes the icon, or lets the watch look.
struct TrayScript {
    const char* name;
    bool hostAtStart;
    std::string steps; // '+' host up, '-' host gone, 'a' add, 'r' remove, 'w' watch looks
    int cameBack;      // how often the icon hears that the host came back
};

TEST(TrayIcon, TellsOfAHostThatCameBackOnlyAfterItWasSeenGone) {
    const std::vector<TrayScript> scripts = {
        {"the host restarts while the icon is hidden", true, "arw-w+w", 1},
        {"the host restarts twice", true, "a-w+w-w+w", 2},
        {"a host gone between two looks is seen on neither", true, "aw-+w", 0},
        // The program's start and the host's overlap: the add sees the host the watch missed.
        {"the host comes up just before the icon is added", false, "+arw", 0},
        {"no host ever", false, "awrw", 0},
        {"the host comes up after the start", false, "w+w", 1},
    };
    for (const TrayScript& s : scripts) {
        SCOPED_TRACE(s.name);
        bool host = s.hostAtStart;
        CTrayIcon icon([&host] { return host; });
        int cameBack = 0;
        icon.onTrayAvailable = [&cameBack] { ++cameBack; };
        for (char step : s.steps) {
            switch (step) {
            case '+':
                host = true;
                break;
            case '-':
                host = false;
                break;
            case 'a':
                EXPECT_EQ(icon.Add(), host);
                break;
            case 'r':
                icon.Remove();
                break;
            case 'w':
                icon.CheckTray();
                break;
            }
        }
        EXPECT_EQ(cameBack, s.cameBack);
    }
}

} // namespace
