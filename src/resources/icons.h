#pragma once
#include <QIcon>

// Icon resource 130.
QIcon AppIcon();
