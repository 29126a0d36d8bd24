#pragma once
// Popup menus from the program's menu tables. UI thread only.
#include <string>
#include <vector>

class QMenu;
class QWidget;

struct MenuItemDef {
    int id = 0; // 0: separator (or, with submenu items, a submenu titled text)
    std::string text;
    std::vector<MenuItemDef> submenu = {};
};

struct MenuDef {
    std::string name;
    std::vector<MenuItemDef> items;
};

// Each action carries its command id as data and as objectName.
QMenu* BuildPopupMenu(const MenuDef& def, QWidget* parent);
// Marks one item as the default (shown bold); by position or by command id.
void SetMenuDefault(QMenu* menu, int item, bool byPosition);
// The command id of the menu's default item, or 0.
int MenuDefaultCommand(QMenu* menu);
