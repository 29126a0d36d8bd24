#pragma once
#include <string>

// The help tab's formatted text (resource 147), or empty when the build has none.
std::string HelpText();
