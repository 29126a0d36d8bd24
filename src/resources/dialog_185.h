#pragma once
#include "platform/dialog_template.h"

// Dialog template 185, caption "Site Pop".
const DlgTemplate& DialogTemplate185();
