#pragma once
// Co-brand build settings: the partner's name is the settings store's company key and the
// label in the window title.
#include <string>

const std::string& CompanyKey();
const std::string& CobrandLabel();
// The partner's links 1 to 3 (an empty link means the program's own site link); link 3 is also
// the keyword tabs' "Tips && Tricks" address. Any other index gives an empty text.
const std::string& CobrandLink(int index);
