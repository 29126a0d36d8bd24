/*
 * Describes the keyword pad as data: a list with buttons to reorder, delete and add entries, and
 * further actions at the right.
 */
#include "resources/dialog_131.h"

namespace {

// List-view style bits, as the list control reads them.
constexpr unsigned kListReport = 0x0001;
// Keeps the selection visible when the focus moves to a button such as "&Up".
constexpr unsigned kListShowSelAlways = 0x0008;
// The rows are painted by the list's owner, not by the control.
constexpr unsigned kListOwnerDrawFixed = 0x0400;
// Column headers do not act as buttons, so a click there cannot sort.
constexpr unsigned kListNoSortHeader = 0x8000;

} // namespace

// Entries that end without a style leave that member at its default. Button 1004 starts hidden.
const DlgTemplate& DialogTemplate131() {
    static const DlgTemplate t{
        131,
        "kPad",
        305,
        221,
        "MS Sans Serif",
        8,
        {{-1, DlgKind::GroupBox, "My Keyword Pad", 18, 19, 203, 191},
         {1002, DlgKind::ListView, "", 26, 31, 187, 113,
          kListReport | kListShowSelAlways | kListOwnerDrawFixed | kListNoSortHeader | DS_BORDER},
         {1024, DlgKind::Button, "&Up", 26, 148, 38, 15},
         {1025, DlgKind::Button, "&Dn", 69, 148, 38, 15},
         {1009, DlgKind::Button, "Delete &Selection", 127, 148, 86, 15},
         {-1, DlgKind::Static, "&Manual Entry", 26, 167, 187, 8},
         {1022, DlgKind::Edit, "", 26, 177, 138, 15, DS_BORDER},
         {1023, DlgKind::Button, "&Add", 171, 176, 42, 16},
         {-1, DlgKind::Static, "Use Ctrl or Shift keys to select multiple entries in the list.", 26,
          196, 186, 8},
         {1021, DlgKind::Button, "&Meta", 235, 23, 56, 16},
         {1027, DlgKind::Button, "&Copy", 235, 49, 56, 16},
         {1004, DlgKind::Button, "&GoTo Bids", 235, 71, 56, 16, DS_HIDDEN}}};
    return t;
}
