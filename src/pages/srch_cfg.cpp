#include "pages/srch_cfg.h"

#include "resources/dialog_106.h"

CSrchCfg::CSrchCfg() : CPropertyPage(DialogTemplate106()) {}
