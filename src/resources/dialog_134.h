#pragma once
#include "platform/dialog_template.h"

// Dialog template 134, caption "Meta Tags": the META KEYWORDS tag.
const DlgTemplate& DialogTemplate134();
