#pragma once
// A throw-away desktop for launch tests: PATH holds only a folder of small shell scripts
// standing in for the opener, the MIME query and browsers, and the XDG data folders are
// empty folders of its own. Restores the environment when it goes.
#include <QTemporaryDir>

#include <optional>
#include <string>
#include <vector>

class CFakeDesktop {
public:
    CFakeDesktop();
    ~CFakeDesktop();

    std::string Bin() const;  // the folder on PATH, with trailing '/'
    std::string Data() const; // $XDG_DATA_HOME, with trailing '/'

    // A program that writes its arguments to a record and exits with nExit.
    void AddRecordingProgram(const std::string& name, int nExit = 0) const;
    // The arguments a recording program was last called with; nullopt before it ran.
    std::optional<std::vector<std::string>> Recorded(const std::string& name) const;
    bool HasRun(const std::string& name) const;
    // A program that records its arguments (HasRun turns true), then waits until OpenGate
    // before it exits with nExit: an opener that takes its time to answer.
    void AddGatedProgram(const std::string& name, int nExit) const;
    // Lets a gated program go on; false when it never came to its gate.
    bool OpenGate(const std::string& name) const;
    // An xdg-mime that names entry as the program for text/html.
    void RegisterBrowser(const std::string& entry) const;
    // A desktop entry file under $XDG_DATA_HOME/applications/ (name may hold a sub-folder).
    void WriteEntry(const std::string& name, const std::string& contents) const;
    // A file in the PATH folder with the given contents and mode.
    void WriteBinFile(const std::string& name, const std::string& contents, unsigned mode) const;

private:
    QTemporaryDir m_dir;
    mutable std::vector<std::string> m_gates;
    std::optional<std::string> m_path, m_dataHome, m_dataDirs;
};
