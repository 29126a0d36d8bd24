#include "platform/tray_icon.h"

#include "platform/text_conv.h"

#include <QSystemTrayIcon>
#include <QTimer>

CTrayIcon::CTrayIcon(std::function<bool()> trayAvailable)
    : m_icon(std::make_unique<QSystemTrayIcon>()),
      m_trayAvailable(trayAvailable ? std::move(trayAvailable) : &IsSystemTrayAvailable) {
    connect(m_icon.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Context && onContextMenu)
                    onContextMenu();
                else if (reason == QSystemTrayIcon::DoubleClick && onDoubleClick)
                    onDoubleClick();
            });
    m_bTrayWasAvailable = m_trayAvailable();
    // The desktop sends no notice when its tray host restarts; look now and then.
    auto* watch = new QTimer(this);
    watch->setInterval(1000);
    connect(watch, &QTimer::timeout, this, &CTrayIcon::CheckTray);
    watch->start();
}

void CTrayIcon::CheckTray() {
    const bool now = m_trayAvailable();
    if (now && !m_bTrayWasAvailable && onTrayAvailable)
        onTrayAvailable();
    m_bTrayWasAvailable = now;
}

CTrayIcon::~CTrayIcon() = default;

bool CTrayIcon::IsSystemTrayAvailable() {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void CTrayIcon::SetIcon(const QIcon& icon) {
    m_icon->setIcon(icon);
}

void CTrayIcon::SetToolTip(const std::string& tip) {
    m_icon->setToolTip(FromLocal(tip));
}

bool CTrayIcon::Add() {
    // What the add saw is the host's last known state: a host that came up between the watch's
    // last look and the add is no host that came back.
    m_bTrayWasAvailable = m_trayAvailable();
    if (!m_bTrayWasAvailable)
        return false;
    m_icon->show();
    return true;
}

void CTrayIcon::Remove() {
    m_icon->hide();
}

bool CTrayIcon::IsShown() const {
    return m_icon->isVisible();
}
