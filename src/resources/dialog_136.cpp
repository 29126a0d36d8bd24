#include "resources/dialog_136.h"

const DlgTemplate& DialogTemplate136() {
    static const DlgTemplate t{136, "Link Pop", 305, 221, "MS Sans Serif", 8, {}};
    return t;
}
