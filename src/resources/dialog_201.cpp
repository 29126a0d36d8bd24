#include "resources/dialog_201.h"

// The page builds its own widgets in layouts; the template gives the caption and the size
// before the first resize.
const DlgTemplate& DialogTemplate201() {
    static const DlgTemplate t{201, "Ranks", 305, 221, "MS Sans Serif", 8, {}};
    return t;
}
