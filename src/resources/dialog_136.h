#pragma once
#include "platform/dialog_template.h"

// Dialog template 136, caption "Link Pop".
const DlgTemplate& DialogTemplate136();
