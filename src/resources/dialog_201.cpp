#include "resources/dialog_201.h"

const DlgTemplate& DialogTemplate201() {
    static const DlgTemplate t{201, "Ranks", 305, 221, "MS Sans Serif", 8, {}};
    return t;
}
