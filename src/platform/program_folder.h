#pragma once
// The folder of the running executable, with a trailing separator; every data file lives there.
#include <string>

std::string ProgramFolder();
// Used by start-up with the real path, and by tests that run pages in a temporary folder.
void SetProgramFolder(const std::string& folder);
// Cuts an executable path after its last separator; "/" when it has none.
std::string FolderOfPath(const std::string& exePath);
