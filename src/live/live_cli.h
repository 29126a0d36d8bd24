#pragma once
// "lexoria --live SEED [SEED...] [--expansion MODE] [--sources a,b] [--refresh] [--csv FILE|-]
// [--xlsx FILE] [--map FILE.svg|FILE.png]": a Live run without a display, on the same session
// the tab drives. The run is kept in live.sqlite like the tab's. A progress line goes to
// standard error when it is a terminal, then the service lines and the tab's summary line;
// the keywords go to standard output (one per line) unless a file is asked for ("-" for the
// CSV is standard output). Returns 0 when every query was answered, 1 when some failed or a
// file could not be written, 2 on bad arguments (one line on standard error says which).
// Interrupt or terminate signals stop the run, which is then kept as aborted. Runs after
// start-up has chosen the data folder and opened the settings store.
#include <string>
#include <vector>

int LiveCommand(const std::vector<std::string>& args);

// The arguments read, or the line that says what is wrong with them.
struct CLiveCliArgs {
    std::vector<std::string> seeds;
    std::string expansion; // empty: the tab's setting
    std::string sources;   // empty: the tab's setting
    bool refresh = false;
    std::string csv, xlsx, map;
};
bool ParseLiveCliArgs(const std::vector<std::string>& args, CLiveCliArgs& out, std::string& error);
