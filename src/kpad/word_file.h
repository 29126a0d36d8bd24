#pragma once
// The keyword pad's word file "mywords.txt": plain text, one word per CR LF line when written;
// read back split at every run of CR, LF and comma, empty pieces dropped, blanks kept.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr const char* kWordFileName = "mywords.txt";

std::vector<std::string> ParseWords(std::string_view bytes);
std::string FormatWords(const std::vector<std::string>& words);

// The whole file's words; nullopt when it cannot be opened.
std::optional<std::vector<std::string>> LoadWordFile(const std::string& path);
// Replaces the file atomically (the old file or the new one, never a part); false, with the
// old file untouched, when that fails or the file may not be written.
bool SaveWordFile(const std::string& path, const std::vector<std::string>& words);
