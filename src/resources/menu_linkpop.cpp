/*
 * Builds the table of the four engine commands on the first call and returns that same object ever
 * after.
 */
#include "resources/menu_linkpop.h"

const MenuDef& LinkPopMenu() {
    static const MenuDef def{"LINKPOP",
                             {{ID_LINKPOP_LYCOS, "&Lycos"},
                              {ID_LINKPOP_ALTAVISTA, "&Altavista"},
                              {ID_LINKPOP_GOOGLE, "&Google"},
                              {ID_LINKPOP_MSN, "&MSN"}}};
    return def;
}
