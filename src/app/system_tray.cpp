/*
 * Puts an icon in the notification area and turns what the user does with it into command numbers
 * for a callback. Create builds the icon and its popup menu and wires both up; a menu pick or a
 * double-click then ends in that callback. One flag records that the icon was added, another that
 * it is hidden for now, and the show, hide and remove calls test them before touching the icon.
 */
#include "app/system_tray.h"

#include "platform/menu.h"
#include "platform/tray_icon.h"
#include "resources/menus.h"

#include <QAction>
#include <QCursor>
#include <QIcon>
#include <QMenu>
#include <QWidget>

CSystemTray::CSystemTray() = default;

CSystemTray::~CSystemTray() {
    RemoveIcon();
    delete m_menu;
}

bool CSystemTray::Create(QWidget* owner, std::function<void(int)> command, const std::string& tip,
                         const QIcon& icon, int /*nId*/) {
    m_owner = owner;
    m_command = std::move(command);
    m_icon = std::make_unique<CTrayIcon>();
    m_icon->SetIcon(icon);
    // The cut counts bytes: a longer tip keeps its first 63, a shorter one passes whole.
    m_icon->SetToolTip(tip.substr(0, 63));
    m_icon->onContextMenu = [this] { OnContextMenu(); };
    m_icon->onDoubleClick = [this] { OnDoubleClick(); };
    m_icon->onTrayAvailable = [this] { OnTaskbarCreated(); };
    m_menu = BuildPopupMenu(TrayMenu(), nullptr);
    // Each action carries its command number in data(), so one handler serves the entire menu.
    connect(m_menu, &QMenu::triggered, this, [this](QAction* a) {
        if (m_command)
            m_command(a->data().toInt());
    });
    m_bEnabled = m_icon->Add();
    m_bHidden = false;
    return m_bEnabled;
}

void CSystemTray::RemoveIcon() {
    if (!m_bEnabled)
        return;
    m_icon->Remove();
    m_bEnabled = false;
}

void CSystemTray::HideIcon() {
    if (!m_bEnabled || m_bHidden)
        return;
    m_icon->Remove();
    m_bHidden = true;
}

bool CSystemTray::ShowIcon() {
    if (!m_bEnabled)
        return false;
    if (!m_bHidden)
        return m_icon->IsShown();
    // The tray host may have gone since the icon was made: then nothing was added.
    if (!m_icon->Add())
        return false;
    // Cleared only after a successful add, so a failed call leaves the icon marked hidden and a
    // later call tries again.
    m_bHidden = false;
    return true;
}

bool CSystemTray::SetMenuDefaultItem(int item, bool byPosition) {
    // The same choice is skipped only while the menu still has a default action; otherwise it is
    // applied again.
    if (m_nDefaultItem == item && m_bDefaultByPos == byPosition && m_menu &&
        m_menu->defaultAction())
        return true;
    m_nDefaultItem = item;
    m_bDefaultByPos = byPosition;
    if (m_menu)
        SetMenuDefault(m_menu, item, byPosition);
    return true;
}

bool CSystemTray::IsIconVisible() const {
    return m_icon && m_icon->IsShown();
}

void CSystemTray::OnContextMenu() {
    if (!m_menu)
        return;
    SetMenuDefault(m_menu, m_nDefaultItem, m_bDefaultByPos);
    if (m_owner)
        m_owner->activateWindow();
    m_menu->popup(QCursor::pos());
}

void CSystemTray::OnDoubleClick() {
    if (m_owner)
        m_owner->activateWindow();
    const int cmd = MenuDefaultCommand(m_menu);
    // Zero means there is nothing to run, so a double-click then only activates the owner.
    if (cmd && m_command)
        m_command(cmd);
}

// The tray host came back: put the icon in again, whatever the hidden flag says.
void CSystemTray::OnTaskbarCreated() {
    if (!m_bEnabled)
        return;
    m_icon->Add();
}
