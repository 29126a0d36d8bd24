#include "resources/dialog_131.h"

const DlgTemplate& DialogTemplate131() {
    static const DlgTemplate t{131, "kPad", 305, 221, "MS Sans Serif", 8, {}};
    return t;
}
