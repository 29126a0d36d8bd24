#include "app/info.h"

#include "resources/dialog_132.h"

CInfo::CInfo() : CPropertyPage(DialogTemplate132()) {}
