#pragma once
// Turns SIGTERM, SIGINT and SIGHUP into a call on the UI thread, so that a logout or a kill
// ends the program the way "&Quit" does and nothing kept for the end is lost. UI thread only;
// call once, after the application object exists.
#include <functional>

void QuitOnSignals(std::function<void()> quit);
