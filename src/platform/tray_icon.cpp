#include "platform/tray_icon.h"

#include "platform/text_conv.h"

#include <QSystemTrayIcon>
#include <QTimer>

CTrayIcon::CTrayIcon() : m_icon(std::make_unique<QSystemTrayIcon>()) {
    connect(m_icon.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Context && onContextMenu)
                    onContextMenu();
                else if (reason == QSystemTrayIcon::DoubleClick && onDoubleClick)
                    onDoubleClick();
            });
    m_bTrayWasAvailable = IsSystemTrayAvailable();
    // The desktop sends no notice when its tray host restarts; look now and then.
    auto* watch = new QTimer(this);
    watch->setInterval(1000);
    connect(watch, &QTimer::timeout, this, [this] {
        const bool now = IsSystemTrayAvailable();
        if (now && !m_bTrayWasAvailable && onTrayAvailable)
            onTrayAvailable();
        m_bTrayWasAvailable = now;
    });
    watch->start();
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
    if (!IsSystemTrayAvailable())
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
