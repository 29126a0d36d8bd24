#pragma once
// CTrayIcon: the notification-area icon of the desktop. UI thread only.
// Reports a right click (context request) and a double click through callbacks.
#include <QObject>

#include <functional>
#include <memory>
#include <string>

class QSystemTrayIcon;
class QIcon;

class CTrayIcon : public QObject {
    Q_OBJECT
public:
    // trayAvailable: asks whether the desktop has a tray host; the desktop's own by default.
    explicit CTrayIcon(std::function<bool()> trayAvailable = {});
    ~CTrayIcon() override;

    static bool IsSystemTrayAvailable();
    void SetIcon(const QIcon& icon);
    void SetToolTip(const std::string& tip);
    bool Add();    // shows the icon; false when the desktop has no tray
    void Remove(); // hides it
    bool IsShown() const;

    std::function<void()> onContextMenu;
    std::function<void()> onDoubleClick;
    // The tray host appeared (again) after having been gone.
    std::function<void()> onTrayAvailable;
    // Looks for the tray host now, as the watch does every second.
    void CheckTray();

private:
    std::unique_ptr<QSystemTrayIcon> m_icon;
    std::function<bool()> m_trayAvailable;
    bool m_bTrayWasAvailable = false;
};
