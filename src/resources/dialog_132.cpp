#include "resources/dialog_132.h"

const DlgTemplate& DialogTemplate132() {
    static const DlgTemplate t{132,
                               "Help!",
                               305,
                               221,
                               "MS Sans Serif",
                               8,
                               {
                                   {-1, DlgKind::Static, "", 13, 199, 250, 7},
                                   {-1, DlgKind::GroupBox, "", 8, 22, 288, 187},
                                   {1026, DlgKind::RichEdit, "Help", 13, 37, 275, 159,
                                    ES_MULTILINE | ES_READONLY | ES_WANTRETURN | DS_VSCROLL},
                               }};
    return t;
}
