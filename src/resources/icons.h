#pragma once
#include <QIcon>

// The theme icon named after the program id when the icon theme has one, else icon resource 130.
QIcon AppIcon();
