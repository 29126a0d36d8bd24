/*
 * Describes the small "Meta Tags" dialog as data: one edit field and an OK button.
 */
#include "resources/dialog_134.h"

// Ids are unique per template only: 1021 is a button in template 131.
const DlgTemplate& DialogTemplate134() {
    static const DlgTemplate t{134,
                               "Meta Tags",
                               271,
                               69,
                               "MS Sans Serif",
                               8,
                               {{-1, DlgKind::GroupBox, "Meta, Keywords", 6, 3, 261, 59},
                                {1021, DlgKind::Edit, "", 15, 19, 238, 12, DS_BORDER},
                                {1, DlgKind::DefButton, "OK", 203, 40, 50, 14}}};
    return t;
}
