#pragma once
#include "platform/dialog_template.h"

// Dialog template 131, caption "kPad": the keyword pad.
const DlgTemplate& DialogTemplate131();
