/*
 * Builds a temporary folder tree of shell scripts and desktop entries and points PATH and the XDG
 * data variables at it while the object lives. Scripts and tests talk through files under
 * records/: a script writes its arguments to .args, then creates .done, and a gated one also
 * blocks on a .gate FIFO. HasRun looks for the mark and Recorded parses the arguments. The
 * environment belongs to the whole process, so two of these objects should not overlap unless they
 * are destroyed in reverse order.
 */
#include "fake_desktop.h"

#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Keeps an unset variable apart from an empty one, so that RestoreEnv can unset it again instead
// of leaving it as "".
std::optional<std::string> GetEnv(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
}
void RestoreEnv(const char* name, const std::optional<std::string>& v) {
    if (v)
        setenv(name, v->c_str(), 1);
    else
        unsetenv(name);
}
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}
} // namespace

CFakeDesktop::CFakeDesktop()
    : m_path(GetEnv("PATH")), m_dataHome(GetEnv("XDG_DATA_HOME")),
      m_dataDirs(GetEnv("XDG_DATA_DIRS")) {
    WaitForNoWorkers();
    QDir(m_dir.path()).mkpath(QStringLiteral("bin"));
    QDir(m_dir.path()).mkpath(QStringLiteral("data/applications"));
    QDir(m_dir.path()).mkpath(QStringLiteral("system/applications"));
    QDir(m_dir.path()).mkpath(QStringLiteral("records"));
    std::string bin = Bin();
    // Bin() ends in '/', which the PATH entry does without.
    bin.pop_back();
    setenv("PATH", bin.c_str(), 1);
    setenv("XDG_DATA_HOME", Data().c_str(), 1);
    setenv("XDG_DATA_DIRS", (m_dir.path().toStdString() + "/system").c_str(), 1);
}

CFakeDesktop::~CFakeDesktop() {
    // A gated program still waiting (a failed test) is let go, so none outlives the test.
    for (const std::string& gate : m_gates) {
        // Without O_NONBLOCK this open would hang on a gate that no program is reading; with it
        // the open fails and the gate is skipped.
        const int fd = open(gate.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) {
            [[maybe_unused]] const ssize_t n = write(fd, "go\n", 3);
            close(fd);
        }
    }
    // Comes after the gates are released, since a worker may be waiting for a gated program, and
    // before the variables change under it.
    WaitForNoWorkers();
    RestoreEnv("PATH", m_path);
    RestoreEnv("XDG_DATA_HOME", m_dataHome);
    RestoreEnv("XDG_DATA_DIRS", m_dataDirs);
}

std::string CFakeDesktop::Bin() const {
    return m_dir.path().toStdString() + "/bin/";
}

std::string CFakeDesktop::Data() const {
    return m_dir.path().toStdString() + "/data/";
}

void CFakeDesktop::WriteBinFile(const std::string& name, const std::string& contents,
                                unsigned mode) const {
    const std::string path = Bin() + name;
    // The temporary stream closes the file at the end of this statement. A script still open for
    // writing could not be started (ETXTBSY).
    std::ofstream(path, std::ios::binary) << contents;
    chmod(path.c_str(), mode);
}

void CFakeDesktop::AddRecordingProgram(const std::string& name, int nExit) const {
    // Only shell built-ins: PATH holds nothing else. The done mark comes after the record.
    const std::string rec = m_dir.path().toStdString() + "/records/" + name;
    // The record holds the argument count and then one argument per line: for -a and "b c" it
    // reads 2, -a, b c. An argument containing a newline would take up two lines.
    WriteBinFile(name,
                 "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" + rec + ".args'\n: > '" + rec +
                     ".done'\nexit " + std::to_string(nExit) + "\n",
                 0755);
}

void CFakeDesktop::AddGatedProgram(const std::string& name, int nExit) const {
    const std::string rec = m_dir.path().toStdString() + "/records/" + name;
    mkfifo((rec + ".gate").c_str(), 0600);
    m_gates.push_back(rec + ".gate");
    // `read` from the FIFO blocks until the test writes to it; only shell built-ins again.
    WriteBinFile(name,
                 "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" + rec + ".args'\n: > '" + rec +
                     ".done'\nread line < '" + rec + ".gate'\nexit " + std::to_string(nExit) + "\n",
                 0755);
}

bool CFakeDesktop::OpenGate(const std::string& name) const {
    const std::string gate = m_dir.path().toStdString() + "/records/" + name + ".gate";
    int fd = -1;
    // Opening for writing without blocking fails until the program has opened its end.
    if (!WaitUntil([&] { return (fd = open(gate.c_str(), O_WRONLY | O_NONBLOCK)) >= 0; }))
        return false;
    const bool ok = write(fd, "go\n", 3) == 3;
    close(fd);
    return ok;
}

bool CFakeDesktop::HasRun(const std::string& name) const {
    return QFile::exists(m_dir.path() + "/records/" + QString::fromStdString(name) + ".done");
}

// Returns arguments only when as many lines follow as the count promises: "2" followed by one line
// gives nullopt, so a caller can poll until the record is complete. The .done mark stays from an
// earlier run, so a second run may be rewriting the record while it is read.
std::optional<std::vector<std::string>> CFakeDesktop::Recorded(const std::string& name) const {
    if (!HasRun(name))
        return std::nullopt;
    std::istringstream in(ReadAll(m_dir.path().toStdString() + "/records/" + name + ".args"));
    std::string line;
    std::getline(in, line);
    // A record being written may be empty or short yet.
    if (line.empty() || line.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const int n = std::stoi(line);
    std::vector<std::string> args;
    for (int i = 0; i < n && std::getline(in, line); ++i)
        args.push_back(line);
    if (static_cast<int>(args.size()) != n)
        return std::nullopt;
    return args;
}

void CFakeDesktop::RegisterBrowser(const std::string& entry) const {
    // Answers just the one query for text/html and exits with 1 for other arguments.
    WriteBinFile("xdg-mime",
                 "#!/bin/sh\n[ \"$1 $2 $3\" = 'query default text/html' ] || exit 1\nprintf "
                 "'%s\\n' '" +
                     entry + "'\n",
                 0755);
}

void CFakeDesktop::WriteEntry(const std::string& name, const std::string& contents) const {
    const std::string path = Data() + "applications/" + name;
    // A name such as "vendor/web.desktop" needs its sub-folder made first, as the stream would not
    // create it.
    QDir().mkpath(QFileInfo(QString::fromStdString(path)).path());
    std::ofstream(path, std::ios::binary) << contents;
}
