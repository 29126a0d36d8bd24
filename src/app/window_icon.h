#pragma once
// The window's icon (also the tray's) at every size the program's pictures come in, so the
// desktop shows a sharp one in the title bar, the task switcher and the dock alike.
// UI thread: it makes pixmaps.
#include <QIcon>

// The desktop's icon theme's picture when the theme has one (an installed copy), else the
// built-in set.
QIcon WindowIcon();
// The program's own pictures: the theme's PNGs (16 to 256 px) built in, and the sizes without
// a PNG drawn from its SVG when the toolkit's SVG reader is there.
QIcon BuiltInWindowIcon();
