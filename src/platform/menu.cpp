/*
 * Turns a menu table into a QMenu and manages its default entry. Command ids travel as action
 * data, which the default-item functions match and read back.
 */
#include "platform/menu.h"

#include "platform/text_conv.h"

#include <QAction>
#include <QMenu>

namespace {

void AddItems(QMenu* menu, const std::vector<MenuItemDef>& items) {
    for (const MenuItemDef& item : items) {
        // Tested before the id, so an entry with children and id 0 becomes a submenu, not a
        // separator.
        if (!item.submenu.empty()) {
            QMenu* sub = menu->addMenu(FromLocal(item.text));
            sub->setObjectName(FromLocal(item.text));
            AddItems(sub, item.submenu);
            continue;
        }
        if (item.id == 0) {
            menu->addSeparator();
            continue;
        }
        QAction* a = menu->addAction(FromLocal(item.text));
        a->setData(item.id);
        a->setObjectName(QString::number(item.id));
    }
}

} // namespace

QMenu* BuildPopupMenu(const MenuDef& def, QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->setObjectName(FromLocal(def.name));
    AddItems(menu, def.items);
    return menu;
}

void SetMenuDefault(QMenu* menu, int item, bool byPosition) {
    QAction* chosen = nullptr;
    const auto actions = menu->actions();
    for (int i = 0; i < actions.size(); ++i) {
        QAction* a = actions[i];
        // Positions start at 0 and count separators: in Open, separator, Exit, the last is
        // position 2.
        const bool match = byPosition ? i == item : a->data().toInt() == item;
        QFont f = a->font();
        f.setBold(match && !a->isSeparator());
        a->setFont(f);
        if (match && !a->isSeparator())
            chosen = a;
    }
    // With no match chosen is null, which clears an earlier default.
    menu->setDefaultAction(chosen);
}

int MenuDefaultCommand(QMenu* menu) {
    QAction* a = menu ? menu->defaultAction() : nullptr;
    return a ? a->data().toInt() : 0;
}
