#pragma once
// Starting desktop programs: the URL opener, the registered web browser, short queries.
// Programs are always started with an argument vector, never through a shell, so no
// character of an argument is ever interpreted.
#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

struct ProgramRun {
    int nStartError = 0;    // errno of the start (ENOENT: not found); 0 when started
    bool bFinished = false; // ended within the wait
    int nExitCode = -1;     // exit status when it ended normally; -1 when killed by a signal
};

// Starts argv[0] (looked up on PATH unless it holds a '/') with the rest as its arguments, and
// waits up to `wait` for it to end, or until *stop turns true. A program still running then
// keeps running; it is reaped in the background once it ends. Any thread.
ProgramRun RunProgram(const std::vector<std::string>& argv, std::chrono::milliseconds wait,
                      const std::atomic<bool>* stop = nullptr);

// Runs a short query and returns its standard output; nullopt when it cannot start, ends with a
// non-zero status, or runs longer than limit or until *stop turns true (it is then killed).
// Any thread.
std::optional<std::string> QueryProgramOutput(const std::vector<std::string>& argv,
                                              std::chrono::milliseconds limit,
                                              const std::atomic<bool>* stop = nullptr);

// The desktop file id registered for web pages ("firefox-esr.desktop"), as
// `xdg-mime query default text/html` names it; empty when there is none or *stop turned true.
std::string RegisteredWebBrowserEntry(const std::atomic<bool>* stop = nullptr);

// The file of a desktop file id in the XDG data folders ($XDG_DATA_HOME, then
// $XDG_DATA_DIRS, each under applications/; a '-' in the id may stand for a sub-folder);
// empty when none exists.
std::string FindDesktopEntry(const std::string& strId);

// The Exec value of the [Desktop Entry] group of a desktop file, its key-file escapes
// (\s \n \t \r \\) undone; nullopt when the file or the key is missing.
std::optional<std::string> ReadDesktopExec(const std::string& strPath);

// Splits an Exec command line into words the way desktop entries quote them: blanks separate
// words, double quotes group them, and inside quotes a backslash escapes " ` $ and \.
// "%%" becomes "%", and words that are a lone field code (%u %U %f %F %i %c %k and the
// deprecated ones) are dropped. An unterminated quote ends with the line.
std::vector<std::string> SplitExecWords(const std::string& strCommand);
