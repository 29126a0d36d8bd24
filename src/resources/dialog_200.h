#pragma once
#include "platform/dialog_template.h"

// Dialog template 200, caption "Live".
const DlgTemplate& DialogTemplate200();
