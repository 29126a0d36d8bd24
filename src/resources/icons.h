#pragma once
#include <QIcon>

// The theme icon named after the program id when the icon theme has one, else icon resource 130.
QIcon AppIcon();

// Reads icon resource 130 as a picture and drops it. The first picture a process reads looks
// for the image reader plugins and starts the PNG decoder (the style's frames are pictures
// too), so a worker can pay for that while the window is built. Any thread.
void PreparePictureReading();
