#pragma once
#include "platform/dialog_template.h"

// Dialog template 131, caption "kPad".
const DlgTemplate& DialogTemplate131();
