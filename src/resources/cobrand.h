#pragma once
// Co-brand build settings: the partner's name is the settings store's company key and the
// label in the window title.
#include <string>

const std::string& CompanyKey();
const std::string& CobrandLabel();
