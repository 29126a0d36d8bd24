/*
 * Describes the "More" page as data: a publisher frame with a picture above a frame of partner and
 * slogan buttons.
 */
#include "resources/dialog_107.h"

// The three Animate controls start hidden and overlap: each is 14 wide, at x 40, 46 and 48, on the
// upper left of text 1033. Moving that text means moving them too.
const DlgTemplate& DialogTemplate107() {
    static const DlgTemplate t{
        107,
        "More",
        318,
        221,
        "MS Sans Serif",
        8,
        {
            {-1, DlgKind::GroupBox, "", 30, 18, 257, 51, 0},
            {128, DlgKind::Picture, "", 34, 25, 20, 20, 0},
            {1045, DlgKind::Static, "Publisher", 78, 37, 200, 12, SS_RIGHT | SS_CENTERIMAGE},
            {1042, DlgKind::Static, "Static", 34, 52, 244, 8, SS_RIGHT},
            {-1, DlgKind::GroupBox, "", 30, 76, 257, 133, 0},
            {1033, DlgKind::Static, "-", 39, 86, 237, 28, SS_RIGHT},
            {1031, DlgKind::Button, "&Partner with us ", 39, 118, 116, 23, 0},
            {1034, DlgKind::Button, "Lexoria Site Watch ", 162, 118, 116, 23, 0},
            {1007, DlgKind::Button, "Slogan ", 39, 149, 239, 23, 0},
            {1008, DlgKind::Button, "Partner ", 39, 178, 239, 23, 0},
            {1048, DlgKind::Animate, "", 40, 87, 14, 17, DS_HIDDEN},
            {1049, DlgKind::Animate, "", 46, 88, 14, 17, DS_HIDDEN},
            {1050, DlgKind::Animate, "", 48, 88, 14, 17, DS_HIDDEN},
        }};
    return t;
}
