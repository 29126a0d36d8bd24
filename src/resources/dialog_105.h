#pragma once
#include "platform/dialog_template.h"

// Dialog template 105, caption "Overture".
const DlgTemplate& DialogTemplate105();
