#pragma once
// The save of a file that mirrors data kept in memory. Plain C++, the data's own thread.
#include <functional>
#include <string>

// Writes bytes() to path by atomic replace (WriteDataFile) when bChanged, and then clears it.
// True when written or when nothing had changed; false when the write failed or the file may
// not be replaced: the old file stays, bChanged stays set and onProblem gets a message naming
// the file and the reason.
bool SaveIfChanged(const std::string& path, bool& bChanged,
                   const std::function<std::string()>& bytes,
                   const std::function<void(const std::string&)>& onProblem);
