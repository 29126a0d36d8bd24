#include "sitepop/ved_ere_page.h"

#include "resources/dialog_185.h"

CVedErePage::CVedErePage() : CPropertyPage(DialogTemplate185()) {}
