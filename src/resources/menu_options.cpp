/*
 * Holds the command table of the keyword menu, built once on the first call and shared by
 * reference afterwards, and the rule telling which commands act on a row. An entry with id 0 and
 * no text carries no command and parts the groups.
 */
#include "resources/menu_options.h"

const MenuDef& OptionsMenu() {
    // The letters marked with & differ from one another; two items have none.
    static const MenuDef def{"OPTIONS",
                             {{ID_COPY_LIST, "&Copy the List"},
                              {ID_COPY_SELECTION, "Copy &Selection"},
                              {ID_COPY_TO_KPAD, "Copy to &kPad"},
                              {ID_COPY_ALL_TO_KPAD, "Copy All to kPad"},
                              {0, {}},
                              {ID_OPEN_OVERTURE, "Open in &Overture"},
                              {0, {}},
                              {ID_OPEN_LYCOS, "Open in &Lycos"},
                              {0, {}},
                              {ID_OPEN_TEOMA, "Open in Teoma"},
                              {0, {}},
                              {ID_OPEN_ALTAVISTA, "Open in &Altavista"},
                              {ID_OPEN_DMOZ, "Open in &DMOZ"},
                              {ID_OPEN_EXCITE, "Open in &Excite"},
                              {ID_OPEN_GOOGLE, "Open in &Google"},
                              {ID_OPEN_LOOKSMART, "Open in Looks&mart"},
                              {ID_OPEN_YAHOO, "Open in &Yahoo"}}};
    return def;
}

// Answers by exclusion: a command added to the table counts as needing a selection unless it is
// named here.
bool OptionsItemNeedsSelection(int nCommand) {
    return nCommand != 0 && nCommand != ID_COPY_LIST && nCommand != ID_COPY_ALL_TO_KPAD;
}
