#pragma once
#include "platform/dialog_template.h"

// Dialog template 106, caption "Options".
const DlgTemplate& DialogTemplate106();
