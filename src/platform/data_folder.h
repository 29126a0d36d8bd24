#pragma once
// The data folder: where every data file and database of the program lives.
//
// The program folder when the user may write it (portable use), otherwise
// $XDG_DATA_HOME/<company key>/<executable name>/ (default ~/.local/share/...), created on first
// use. An installed copy never counts as portable, so even a user who may write its folder (root,
// or anyone after an install into ~/.local) keeps the data in the home folder: a copy is
// installed when the install rules left their marker beside its shared files (found from the
// executable's folder, whatever the prefix), or when it runs from the build's own install
// folder. Decided once, at start-up (or by a test); every reader and writer of a data file asks
// here.
#include <string>

// With a trailing separator.
std::string DataFolder();
// Chooses the folder for programFolder as start-up does and makes it the one in force.
// Returns the chosen folder; an empty string when no folder could be made (the program folder
// is then in force, so a read-only one reads the data it holds).
std::string ChooseDataFolder(const std::string& programFolder, const std::string& companyKey,
                             const std::string& exeName);
// Tests and start-up: the folder in force from now on.
void SetDataFolder(const std::string& folder);
// The folder of an installed executable (the build's install bindir), with a trailing separator.
std::string InstalledProgramFolder();
// Where the install rules put their marker for an executable in programFolder (in
// <prefix>/share/lexoria/ for <prefix>/bin/); empty when the build knows none.
std::string InstallMarkerPath(const std::string& programFolder);
// The marker is there, as a regular file.
bool IsInstalledCopy(const std::string& programFolder);
