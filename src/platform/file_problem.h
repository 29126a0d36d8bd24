#pragma once
// Telling the user that a data file could not be read or saved. UI thread only.
//
// Usage (a page, after a read or a write was refused or failed):
//   ReportFileProblem(path, DataFileProblemText(path, outcome));
// Each file is reported once per run, however often its saves fail, so a failing disk gives
// one message per file rather than one per change.
#include <string>

// Shows text in the program's message box unless a problem of path was reported already in
// this run. Returns whether it was shown. An empty text shows nothing.
bool ReportFileProblem(const std::string& path, const std::string& text);
// Whether path was reported in this run.
bool FileProblemReported(const std::string& path);
// Forgets every report (tests, which share one process across runs of a page).
void ForgetFileProblems();
