#pragma once
// Plain-text clipboard. UI thread only.
#include <string>

bool SetClipboardText(const std::string& strText);
std::string GetClipboardText();
