#pragma once
// Dialog templates: each dialog's controls as a table in dialog units, and the one builder
// that turns a table into Qt widgets. Every control's objectName is its id in decimal.
#include <functional>
#include <string>
#include <vector>

class QWidget;
class QFont;

enum class DlgKind {
    Static,    // text label
    GroupBox,  // frame with optional caption
    Button,    // push button
    DefButton, // default push button
    CheckBox,
    Radio,
    Edit,      // single- or multi-line edit (ES_MULTILINE)
    ComboBox,  // editable drop-down with history (CBS_DROPDOWN)
    ComboList, // drop-down list, not editable (CBS_DROPDOWNLIST)
    ListView,  // report-view list; pages usually supply their own class
    RichEdit,  // formatted read-only text
    Progress,  // progress bar
    UpDown,    // spin buttons bound to the edit before it
    Animate,   // animation clip
    Picture,   // bitmap / icon
    Custom,    // built only by the page's factory
};

// Style bits the builder understands (values as the toolkit's tables have them).
enum : unsigned {
    SS_CENTER = 0x1,
    SS_RIGHT = 0x2,
    SS_CENTERIMAGE = 0x200,
    ES_MULTILINE = 0x4,
    ES_READONLY = 0x800,
    ES_NUMBER = 0x2000,
    ES_WANTRETURN = 0x1000,
    DS_HIDDEN = 0x10000000,   // not WS_VISIBLE
    DS_DISABLED = 0x08000000, // WS_DISABLED
    DS_VSCROLL = 0x00200000,  // WS_VSCROLL
    DS_BORDER = 0x00800000,   // WS_BORDER
};

struct DlgItem {
    int id = -1; // -1: no id (static decoration)
    DlgKind kind = DlgKind::Static;
    std::string text;
    int x = 0, y = 0, cx = 0, cy = 0;
    unsigned style = 0;
};

struct DlgTemplate {
    int id = 0;
    std::string caption;
    int cx = 0, cy = 0;
    std::string fontFace = "MS Sans Serif";
    int fontPoints = 8;
    std::vector<DlgItem> items;
};

// Base units of a dialog font: average character width and character height in pixels.
struct DlgBaseUnits {
    int cx = 6;
    int cy = 13;
};
DlgBaseUnits BaseUnitsFor(const QFont& font);
// The templates' point sizes were chosen for a desktop whose font is the toolkit's stock one;
// a dialog's font is the desktop's font scaled by the same ratio, so a user's larger font gives
// a proportionally larger dialog and the stock font gives the dialog as designed.
inline constexpr double kStockDesktopPoints = 9.0;
QFont DialogFont(const DlgTemplate& t, const QFont& desktop);
QFont DialogFont(const DlgTemplate& t); // with QApplication::font()

// A page may build some controls itself (its own list class, say); return nullptr to get the
// standard widget for the item's kind.
using DlgFactory = std::function<QWidget*(const DlgItem&, QWidget* parent)>;

// Creates the template's controls as children of parent, placed and sized in dialog units of
// the font parent inherits, and sizes parent to the template. A template without controls
// belongs to a page that lays itself out: its layout, not the template, sets how small it may
// get. Returns the base units used.
//
// Every control that can take the focus gets an accessible name: its own text, else the fixed
// label just before it in the table (as desktop dialogs name their fields), else a fixed label
// beside it on its left, else the caption of the group box that holds it; a label that names an
// input becomes its buddy unless that would change what the label shows. Controls that show no
// text of their own (lists, rich edits) may carry their name as the template's text.
DlgBaseUnits BuildDialog(const DlgTemplate& t, QWidget* parent, const DlgFactory& factory = {});

int DluToPixelsX(const DlgBaseUnits& bu, int dlu);
int DluToPixelsY(const DlgBaseUnits& bu, int dlu);
