#pragma once
// Per-test surroundings: a temporary program folder and config home, and bounded waits.
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <string>

// Creates a fresh program folder and XDG config home, points ProgramFolder() and the
// settings store at them, and restores nothing on exit but removes both.
class CTempProgramFolder {
public:
    explicit CTempProgramFolder(const std::string& applicationKey = "lexoria");
    ~CTempProgramFolder();
    std::string Folder() const;     // with trailing '/'
    std::string ConfigHome() const; // without trailing '/'
    std::string PathOf(const std::string& fileName) const { return Folder() + fileName; }
    void WriteFile(const std::string& fileName, const std::string& bytes) const;
    std::string ReadFile(const std::string& fileName) const;
    bool Exists(const std::string& fileName) const;
    // Re-opens the settings store (as a new start of the program would).
    void ReopenSettings(const std::string& applicationKey = "lexoria") const;

private:
    QTemporaryDir m_dir;
};

// Pumps the event loop until cond holds or the limit passes; false on time-out. The limit is
// generous: a loaded two-core machine under a sanitizer is many times slower than a desk.
bool WaitUntil(const std::function<bool()>& cond,
               std::chrono::milliseconds limit = std::chrono::milliseconds(60000));
// Waits (pumping events, at most 20 s) until no worker of the program runs. A step that changes
// the environment waits first: a worker starting a program reads the environment meanwhile.
void WaitForNoWorkers();
// Pumps pending events (posted commands, queued calls) once.
void ProcessEvents();
