/*
 * Describes the "Options" page as data: history size, cache clearing and the Overture database
 * box, built on first use and kept.
 */
#include "resources/dialog_106.h"

// The limit of 1000 is only wording here; the edit field's entry sets no range. The arrows 1013
// start at x 256, over the right edge of the edit field, which ends at 259. Box 1063 has an id of
// its own, unlike the other frames, and its check box 1061 starts hidden.
const DlgTemplate& DialogTemplate106() {
    static const DlgTemplate t{
        106,
        "Options",
        318,
        221,
        "MS Sans Serif",
        8,
        {
            {-1, DlgKind::GroupBox, "History Size", 33, 9, 248, 74, 0},
            {-1, DlgKind::Static,
             "Specify the number of entries that should be saved to the history database. "
             "Maximum is 1000.",
             39, 28, 168, 18, 0},
            {1012, DlgKind::Edit, "", 217, 27, 42, 12, DS_BORDER},
            {1013, DlgKind::UpDown, "", 256, 27, 11, 14, 0},
            {-1, DlgKind::Static, "(Program restart required)", 39, 49, 226, 9, 0},
            {1035, DlgKind::CheckBox,
             "&Maintain the same drop-down list for all search engine tabs.", 43, 67, 229, 10, 0},
            {-1, DlgKind::GroupBox, "Cache", 33, 90, 247, 57, 0},
            {1015, DlgKind::CheckBox, "Clear cache  every time the program is started.", 42, 105,
             174, 10, 0},
            {1046, DlgKind::CheckBox,
             "Clear the drop down list in 'link pop' when wiping the cache.", 42, 124, 220, 10, 0},
            {1063, DlgKind::GroupBox, "Overture Local Database", 33, 155, 247, 54, 0},
            {1061, DlgKind::CheckBox, "Try alternate GoTo &URL", 43, 195, 228, 8, DS_HIDDEN},
        }};
    return t;
}
