#include "pages/about.h"

#include "resources/dialog_107.h"

CAbout::CAbout() : CPropertyPage(DialogTemplate107()) {}
