/*
 * Describes the "Live" page as data: a caption without controls.
 */
#include "resources/dialog_200.h"

const DlgTemplate& DialogTemplate200() {
    static const DlgTemplate t{200, "Live", 305, 221, "MS Sans Serif", 8, {}};
    return t;
}
