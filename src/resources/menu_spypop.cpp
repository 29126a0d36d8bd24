/*
 * Holds the site list's command table and two id lists that say what each command needs before it
 * can be used. All three are built on first use and returned by reference to the same object each
 * time. The two lists share no id and together cover the ten commands of the table, so a new
 * command has to be entered in one of them as well.
 */
#include "resources/menu_spypop.h"

const MenuDef& SpyPopMenu() {
    // Id 0 alone does not mark a separator: the Sort entry has it too, but carries a text and a
    // nested list.
    static const MenuDef def{"SPYPOP",
                             {{ID_SITE_DELETE, "&Delete"},
                              {ID_SITE_CLEAR_ALL, "Clear &All"},
                              {0, {}},
                              {ID_SITE_CHECK_AGAIN, "&Check Again"},
                              {0, {}},
                              {0,
                               "Sort",
                               {{ID_SITE_SORT_SITE, "&Site wise"},
                                {ID_SITE_SORT_RANK, "&Rank Wise"},
                                {ID_SITE_SORT_LINKS, "&Visit Wise"}}},
                              {ID_SITE_COPY_SELECTION, "&Copy Selection"},
                              {ID_SITE_COPY_ALL, "C&opy All"},
                              {0, {}},
                              {ID_SITE_BROWSE, "&Browse Website"},
                              {ID_SITE_ALEXA_DATA, "&Open Alexa Data"}}};
    return def;
}

const std::vector<int>& SpyPopItemsNeedingRows() {
    static const std::vector<int> ids{ID_SITE_CLEAR_ALL, ID_SITE_SORT_SITE, ID_SITE_SORT_RANK,
                                      ID_SITE_SORT_LINKS, ID_SITE_COPY_ALL};
    return ids;
}

const std::vector<int>& SpyPopItemsNeedingCurrentRow() {
    static const std::vector<int> ids{ID_SITE_DELETE, ID_SITE_CHECK_AGAIN, ID_SITE_ALEXA_DATA,
                                      ID_SITE_BROWSE, ID_SITE_COPY_SELECTION};
    return ids;
}
