#pragma once
#include "platform/dialog_template.h"

// Dialog template 132, caption "Help!".
const DlgTemplate& DialogTemplate132();
