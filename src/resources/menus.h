#pragma once
// Menu tables.
#include "platform/menu.h"

// Popup "IDM_TRAY" of menu 129: the notification-area icon's menu.
const MenuDef& TrayMenu();
