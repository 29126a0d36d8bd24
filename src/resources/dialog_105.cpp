#include "resources/dialog_105.h"

const DlgTemplate& DialogTemplate105() {
    static const DlgTemplate t{105, "Overture", 305, 221, "MS Sans Serif", 8, {}};
    return t;
}
