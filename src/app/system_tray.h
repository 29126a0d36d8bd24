#pragma once
// CSystemTray: the notification-area icon of the main window and its IDM_TRAY menu.
// UI thread only. Commands from the menu or a double-click go to the main window's OnCommand.
#include <QObject>

#include <functional>
#include <memory>
#include <string>

class CTrayIcon;
class QIcon;
class QMenu;
class QWidget;

class CSystemTray : public QObject {
    Q_OBJECT
public:
    CSystemTray();
    ~CSystemTray() override;

    // owner receives the commands; returns whether the icon was added (the enabled flag).
    bool Create(QWidget* owner, std::function<void(int)> command, const std::string& tip,
                const QIcon& icon, int nId);
    void RemoveIcon();
    void HideIcon();
    // Whether the icon is in the tray afterwards (false when the tray host is gone).
    bool ShowIcon();
    bool SetMenuDefaultItem(int item, bool byPosition);

    bool IsEnabled() const { return m_bEnabled; }
    bool IsHidden() const { return m_bHidden; }
    bool IsIconVisible() const;
    QMenu* Menu() const { return m_menu; }

    // What a right click and a double-click on the icon do.
    void OnContextMenu();
    void OnDoubleClick();

private:
    void OnTaskbarCreated();

    std::unique_ptr<CTrayIcon> m_icon;
    QMenu* m_menu = nullptr;
    QWidget* m_owner = nullptr;
    std::function<void(int)> m_command;
    bool m_bEnabled = false;
    bool m_bHidden = false;
    int m_nDefaultItem = 0;
    bool m_bDefaultByPos = true;
};
