#pragma once
// The keyword pad's word file "mywords.txt": plain text, one word per CR LF line when written;
// read back split at every run of CR, LF and comma, empty pieces dropped, blanks kept.
#include "common/data_file.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr const char* kWordFileName = "mywords.txt";

std::vector<std::string> ParseWords(std::string_view bytes);
std::string FormatWords(const std::vector<std::string>& words);
// Whether FormatWords(words) would give exactly these bytes (so the file needs no rewrite).
bool IsFormattedAs(const std::vector<std::string>& words, std::string_view bytes);

struct CWordFileRead {
    DataFileStatus status = DataFileStatus::Missing; // Ok, Missing, or why it was refused
    std::vector<std::string> words;
    bool bFormatted = false; // the file is what saving these words would write
    std::string strProblem;  // for the user, when refused
};
// The whole file's words. A file that is there but refused must not be replaced later.
CWordFileRead ReadWordFile(const std::string& path);
// The whole file's words; nullopt when it cannot be read.
std::optional<std::vector<std::string>> LoadWordFile(const std::string& path);
// Replaces the file atomically (the old file or the new one, never a part); false, with the
// old file untouched, when that fails or the file may not be replaced (read-only, unreadable,
// no regular file). pProblem then gets a message naming the file and the reason.
bool SaveWordFile(const std::string& path, const std::vector<std::string>& words,
                  std::string* pProblem = nullptr);
