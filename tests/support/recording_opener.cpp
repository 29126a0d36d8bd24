/*
 * Writes a small shell script into the program folder's bin directory and puts that directory at
 * the front of PATH. Each run of the script appends one line to the record file, which Opened()
 * reads back in order; no file yet means an empty list.
 */
#include "support/recording_opener.h"

#include <cstdlib>
#include <fstream>
#include <sys/stat.h>

CRecordingOpener::CRecordingOpener(const CTempProgramFolder& folder) {
    const std::string bin = folder.Folder() + "bin";
    mkdir(bin.c_str(), 0755);
    m_strRecord = folder.Folder() + "opened.txt";
    const std::string script = bin + "/xdg-open";
    {
        // The inner block closes the stream, so the script is completely written before anything
        // can run it.
        std::ofstream out(script, std::ios::binary);
        out << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << m_strRecord << "'\n";
    }
    chmod(script.c_str(), 0755);
    const char* old = std::getenv("PATH");
    m_strOldPath = old ? old : "";
    WaitForNoWorkers();
    setenv("PATH", (bin + ":" + m_strOldPath).c_str(), 1);
}

CRecordingOpener::~CRecordingOpener() {
    WaitForNoWorkers();
    setenv("PATH", m_strOldPath.c_str(), 1);
}

std::vector<std::string> CRecordingOpener::Opened() const {
    std::vector<std::string> lines;
    std::ifstream in(m_strRecord);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}
