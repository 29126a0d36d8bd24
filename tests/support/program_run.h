#pragma once
// Runs the real program from a test as a user runs it, without a display: a copy of it in a
// temporary folder (which is then its program and data folder), with its own home, config,
// data and runtime folders there and standard input from /dev/null.
//
// Started with posix_spawn, not QProcess: under ThreadSanitizer QProcess's vfork-like clone
// leaves the calling thread unchecked for the rest of the run. Output goes to files in the
// folder, so nothing has to read pipes while the program runs.
#include <string>
#include <sys/types.h>
#include <vector>

struct CProgramRun {
    int status = -1; // the exit status; -1 when it did not start, did not end or was killed
    std::string out, err;
};

class CProgramCopy {
public:
    // Copies the program at exe into folder (ending in '/').
    CProgramCopy(const std::string& exe, const std::string& folder);
    const std::string& Exe() const { return m_exe; }
    // This process's environment with the display and the user's folders replaced, then extra.
    std::vector<std::string> Environment(const std::vector<std::string>& extra = {}) const;
    // Starts argv (argv[0]: the program to run, usually Exe()) with standard output to
    // run.out and standard error to run.err in the folder, or onto stderrFd when it is set
    // (closeFd is then closed in the program too). -1, with a test failure, when it cannot.
    pid_t Start(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv = {},
                int stderrFd = -1, int closeFd = -1) const;
    // Waits (bounded) for pid to end, kills it when it does not, and reads run.out and
    // run.err (err only where Start wrote it).
    CProgramRun Finish(pid_t pid) const;
    CProgramRun Run(const std::vector<std::string>& argv,
                    const std::vector<std::string>& extraEnv = {}) const {
        return Finish(Start(argv, extraEnv));
    }
    // The exit status of a wait's status, -1 unless it exited.
    static int ExitStatus(int waitStatus);

private:
    std::string m_folder, m_exe;
};
