#pragma once
// Opens a URL in the user's browser. UI thread. Above 32: opened; 32 or less: a failure code.
#include <string>

inline constexpr int SW_SHOW = 5;

int LaunchUrl(const std::string& strUrl, int nShowCmd = SW_SHOW);
