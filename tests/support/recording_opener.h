#pragma once
// Puts a stand-in "xdg-open" first on PATH that appends its argument to a file in the
// program folder, so a test reads back which URLs the program opened. PATH is restored when
// the object goes.
#include "support/test_env.h"

#include <string>
#include <vector>

class CRecordingOpener {
public:
    explicit CRecordingOpener(const CTempProgramFolder& folder);
    ~CRecordingOpener();
    CRecordingOpener(const CRecordingOpener&) = delete;
    CRecordingOpener& operator=(const CRecordingOpener&) = delete;
    std::vector<std::string> Opened() const;

private:
    std::string m_strRecord;
    std::string m_strOldPath;
};
