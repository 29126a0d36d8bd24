#include "resources/dialog_185.h"

const DlgTemplate& DialogTemplate185() {
    static const DlgTemplate t{185, "Site Pop", 305, 221, "MS Sans Serif", 8, {}};
    return t;
}
