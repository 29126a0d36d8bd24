#pragma once
#include "platform/dialog_template.h"

// Dialog template 107, caption "More".
const DlgTemplate& DialogTemplate107();
