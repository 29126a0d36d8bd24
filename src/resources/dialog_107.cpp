#include "resources/dialog_107.h"

const DlgTemplate& DialogTemplate107() {
    static const DlgTemplate t{107, "More", 318, 221, "MS Sans Serif", 8, {}};
    return t;
}
