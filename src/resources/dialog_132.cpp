#include "resources/dialog_132.h"

const DlgTemplate& DialogTemplate132() {
    static const DlgTemplate t{132, "Help!", 305, 221, "MS Sans Serif", 8, {}};
    return t;
}
