#pragma once
// Whole-file reads and writes for the program's data files, as yes/no answers; see
// common/data_file.h for the rules and for why a read or a write was refused.
//
// WriteFileAtomic writes a temporary file in the same folder, flushes it to disk and renames
// it over the target, so a crash or a full disk leaves either the old file or the new one,
// never a torn one. Returns false, leaving the old file untouched and no temporary behind,
// when any step fails or the file may not be replaced.
#include <string>
#include <string_view>

bool WriteFileAtomic(const std::string& path, std::string_view bytes);

// Reads the whole file into out; false when it cannot be opened or read (out is then empty).
// maxBytes guards against absurd files: a longer file reads as failed.
bool ReadWholeFile(const std::string& path, std::string& out,
                   size_t maxBytes = size_t(256) * 1024 * 1024);

// Removes a damaged file (a link stays, its target goes); a missing file counts as removed.
bool RemoveFile(const std::string& path);
