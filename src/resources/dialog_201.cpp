/*
 * Describes the "Ranks" page as data: a site entry field, buttons to look up and to update the
 * lists, a result area and export buttons.
 */
#include "resources/dialog_201.h"

// The page arranges these with layouts; the places below are its size before the first resize.
const DlgTemplate& DialogTemplate201() {
    // "Cancel" starts disabled and the progress bar hidden, the state for an idle page.
    // ES_WANTRETURN lets Return start a new line in the site field instead of pressing the default
    // button "Go!". Id 1002 is an edit field here but a list view in other templates.
    static const DlgTemplate t{
        201,
        "Ranks",
        305,
        221,
        "MS Sans Serif",
        8,
        {
            {-1, DlgKind::Static, "Sites (one per line, or separated by blanks or commas):", 7, 5,
             220, 9, 0},
            {1002, DlgKind::Edit, "", 7, 15, 220, 44, ES_MULTILINE | ES_WANTRETURN | DS_VSCROLL},
            {1001, DlgKind::DefButton, "Go!", 233, 15, 65, 14, 0},
            {1003, DlgKind::Button, "Update lists", 233, 31, 65, 14, 0},
            {1004, DlgKind::Button, "Cancel", 233, 47, 65, 14, DS_DISABLED},
            {1005, DlgKind::Static, "", 7, 63, 291, 18, 0},
            {1006, DlgKind::Progress, "", 7, 83, 291, 8, DS_HIDDEN},
            {1007, DlgKind::Static, "", 7, 93, 291, 18, 0},
            {1008, DlgKind::Custom, "", 7, 113, 291, 84, 0},
            {1009, DlgKind::Button, "Copy", 7, 201, 50, 14, 0},
            {1010, DlgKind::Button, "Copy All", 61, 201, 50, 14, 0},
            {1011, DlgKind::Button, "Export CSV...", 115, 201, 60, 14, 0},
            {1012, DlgKind::Button, "Open site", 179, 201, 55, 14, 0},
        }};
    return t;
}
