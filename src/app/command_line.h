#pragma once
// The command line, read before anything needs a display: --help and --version print and end
// the program, an unknown option ends it with one line and status 2, and the display-less
// commands (see command_line.cpp) run their function without a window. The toolkit's own
// options (-style, -platform, -display, ...) are let through: the application object takes
// them out of argv when it is made, which is after this reading.
//
// main() calls ParseCommandLine first; only a RunWindow result goes on to the display check.
#include <cstdio>
#include <string>
#include <vector>

// A command that does its work without a display and ends the program with its status.
// Its function runs with a QCoreApplication, the data folder chosen and the settings store open.
struct CHeadlessCommand {
    const char* option;      // long option name, without the dashes
    const char* description; // one line for --help
    int (*run)();
    // The arguments after the option (and a value given as "--option=value") are the command's
    // own, read by it (HeadlessArguments()), not by the parser.
    bool ownArguments;
};

// The command's own arguments, for a command with ownArguments.
const std::vector<std::string>& HeadlessArguments();

struct CCommandLine {
    enum class EAction { RunWindow, Exit, RunHeadless };
    EAction action = EAction::RunWindow;
    int exitCode = 0;                          // for Exit
    const CHeadlessCommand* command = nullptr; // for RunHeadless
    // What -platform and -display asked the toolkit for (empty when not given): the display
    // check before the toolkit starts looks where the toolkit will.
    std::string platform;
    std::string display;
};

// The display-less commands, in the order --help lists them.
const std::vector<CHeadlessCommand>& HeadlessCommands();

// Reads argv; prints the help, the version or the error to out or err itself.
CCommandLine ParseCommandLine(int argc, char** argv, std::FILE* out = stdout,
                              std::FILE* err = stderr);
