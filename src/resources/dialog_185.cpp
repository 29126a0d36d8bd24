#include "resources/dialog_185.h"

namespace {

// List-view style bits, as the list control reads them.
constexpr unsigned kListReport = 0x0001;
// At most one row can be selected, unlike in the keyword pad's list.
constexpr unsigned kListSingleSel = 0x0004;
// The selected row stays marked while another control has the focus.
constexpr unsigned kListShowSelAlways = 0x0008;
// The list's owner paints the rows.
constexpr unsigned kListOwnerDrawFixed = 0x0400;

} // namespace

const DlgTemplate& DialogTemplate185() {
    static const DlgTemplate t{
        185,
        "Site Pop",
        305,
        221,
        "MS Sans Serif",
        8,
        {
            {-1, DlgKind::GroupBox, "Type in the site URL and click Go", 16, 19, 270, 34, 0},
            {1037, DlgKind::Edit, "", 25, 33, 169, 12, DS_BORDER},
            {1001, DlgKind::Button, "&Go", 242, 33, 36, 12, 0},
            {1023, DlgKind::Button, "&Add", 201, 33, 36, 12, 0},
            {1018, DlgKind::Button, "&Menu", 16, 56, 34, 15, 0},
            {1010, DlgKind::Static, "Right click within the list for more options", 56, 58, 230, 11,
             0},
            {1002, DlgKind::ListView, "Sites", 16, 75, 270, 134,
             kListReport | kListSingleSel | kListShowSelAlways | kListOwnerDrawFixed | DS_BORDER},
            {-1, DlgKind::Static, "Site Popularity (using Alexa\xC2\xAE)", 16, 5, 270, 10,
             SS_RIGHT},
        }};
    return t;
}
