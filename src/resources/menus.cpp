/*
 * Builds the tray menu's table on the first call; later calls return the same object, valid until
 * the program ends.
 */
#include "resources/menus.h"

#include "resources/strings.h"

const MenuDef& TrayMenu() {
    static const MenuDef def{"IDM_TRAY",
                             {{ID_SHOW, "&Show..."},
                              {ID_MINIMIZE_TO_TRAY, "Minimize to &tray"},
                              {ID_HELP_FILE, "&Help"},
                              {0, {}},
                              {ID_EXIT, "&Exit"}}};
    return def;
}
