/*
 * Describes the "Overture" page as data: a keyword box with its options above a result list, built
 * once and shared by reference.
 */
#include "resources/dialog_105.h"

// The combo box spans y 28 to 115, past its group box that ends at 57, because a combo box's
// height includes its opened list. Controls with id -1 are labels and frames; "&&" shows one
// ampersand.
const DlgTemplate& DialogTemplate105() {
    static const DlgTemplate t{
        105,
        "Overture",
        318,
        221,
        "MS Sans Serif",
        8,
        {
            {-1, DlgKind::GroupBox, "Type your main keyword(s) and click 'Go'", 7, 14, 302, 43, 0},
            {1014, DlgKind::ComboBox, "", 14, 28, 196, 87, DS_VSCROLL},
            {1001, DlgKind::Button, "Go!", 253, 29, 36, 12, 0},
            {1051, DlgKind::CheckBox, "&Use local db", 14, 44, 60, 8, 0},
            {1052, DlgKind::CheckBox, "Log to db", 87, 44, 51, 9, 0},
            {1054, DlgKind::Static, "Tips && Tricks", 173, 45, 116, 8, 0},
            {1047, DlgKind::Static, "", 168, 4, 130, 8, SS_RIGHT},
            {-1, DlgKind::GroupBox, "Related Searches for the above keyword(s)", 7, 62, 302, 152,
             0},
            {1006, DlgKind::Button, "&Menu", 14, 75, 43, 13, 0},
            {1016, DlgKind::Button, "&Wipe Cache", 63, 75, 60, 13, 0},
            {1030, DlgKind::Static, "*", 152, 76, 137, 8, SS_RIGHT},
            {1002, DlgKind::ListView, "", 14, 92, 286, 104, DS_BORDER},
            {1010, DlgKind::Static, "*", 14, 201, 210, 8, 0},
            {1062, DlgKind::CheckBox, "Use UK Overture", 230, 200, 70, 9, 0},
        }};
    return t;
}
