#pragma once
#include "platform/dialog_template.h"

// Dialog template 201, caption "Ranks".
const DlgTemplate& DialogTemplate201();
