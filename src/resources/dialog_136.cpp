/*
 * Describes the "Link Pop" page as data: a URL box on top, then one block each for Altavista,
 * Lycos, MSN and Google.
 */
#include "resources/dialog_136.h"

// Each engine has a caption, a right-aligned text for its result and a bar beneath them. The bars'
// ids do not follow the screen order: MSN, in third place, has 32786, while Google has 32781. Code
// that fills the bars must therefore go by id, not by counting up. Text 1010 starts hidden here,
// though template 105 shows its own 1010.
const DlgTemplate& DialogTemplate136() {
    static const DlgTemplate t{
        136,
        "Link Pop",
        305,
        221,
        "MS Sans Serif",
        8,
        {
            {-1, DlgKind::GroupBox, "Type in your URL and click 'Go'", 19, 6, 262, 35, 0},
            {1037, DlgKind::ComboBox, "", 26, 21, 196, 87, DS_VSCROLL},
            {1001, DlgKind::Button, "Go!", 236, 21, 36, 12, 0},
            {-1, DlgKind::GroupBox, "Link Popularity", 19, 45, 262, 162, 0},
            {1006, DlgKind::Button, "&Details", 93, 57, 43, 13, 0},
            {1010, DlgKind::Static, "*", 26, 190, 112, 10, DS_HIDDEN},
            {1030, DlgKind::Static, "", 151, 57, 118, 8, SS_RIGHT | SS_CENTERIMAGE},
            {1016, DlgKind::Button, "&Wipe Cache", 26, 57, 60, 13, 0},
            {32779, DlgKind::Progress, "", 27, 86, 242, 10, 0},
            {-1, DlgKind::Static, "Altavista", 27, 75, 35, 8, 0},
            {1039, DlgKind::Static, "*", 70, 75, 198, 8, SS_RIGHT},
            {32780, DlgKind::Progress, "", 27, 114, 242, 10, 0},
            {-1, DlgKind::Static, "Lycos", 27, 102, 35, 8, 0},
            {1041, DlgKind::Static, "*", 70, 102, 198, 8, SS_RIGHT},
            {32786, DlgKind::Progress, "", 27, 142, 242, 10, 0},
            {-1, DlgKind::Static, "MSN", 27, 131, 35, 8, 0},
            {1043, DlgKind::Static, "*", 70, 131, 198, 8, SS_RIGHT},
            {32781, DlgKind::Progress, "", 27, 173, 242, 10, 0},
            {-1, DlgKind::Static, "Google", 27, 162, 35, 8, 0},
            {1044, DlgKind::Static, "*", 70, 162, 198, 8, SS_RIGHT},
            {1040, DlgKind::Edit, "", 219, 190, 50, 12, DS_BORDER},
            {-1, DlgKind::Static, "Bar Range: ", 165, 192, 50, 8, SS_RIGHT},
        }};
    return t;
}
