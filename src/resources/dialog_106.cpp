#include "resources/dialog_106.h"

const DlgTemplate& DialogTemplate106() {
    static const DlgTemplate t{106, "Options", 318, 221, "MS Sans Serif", 8, {}};
    return t;
}
