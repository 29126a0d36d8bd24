#include "support/program_run.h"

#include "support/test_env.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <sstream>
#include <string_view>
#include <sys/wait.h>

extern char** environ;

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

} // namespace

CProgramCopy::CProgramCopy(const std::string& exe, const std::string& folder)
    : m_folder(folder), m_exe(folder + "lexoria") {
    std::error_code error;
    std::filesystem::copy_file(exe, m_exe, error);
    EXPECT_FALSE(error) << "cannot copy " << exe << ": " << error.message();
}

std::vector<std::string> CProgramCopy::Environment(const std::vector<std::string>& extra) const {
    const std::string_view replaced[] = {"DISPLAY",        "WAYLAND_DISPLAY", "QT_QPA_PLATFORM",
                                         "HOME",           "XDG_CONFIG_HOME", "XDG_DATA_HOME",
                                         "XDG_RUNTIME_DIR"};
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string_view entry = *e;
        if (std::find(std::begin(replaced), std::end(replaced), entry.substr(0, entry.find('='))) ==
            std::end(replaced))
            env.emplace_back(entry);
    }
    env.push_back("HOME=" + m_folder);
    env.push_back("XDG_CONFIG_HOME=" + m_folder + "config");
    env.push_back("XDG_DATA_HOME=" + m_folder + "data");
    env.push_back("XDG_RUNTIME_DIR=" + m_folder);
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

pid_t CProgramCopy::Start(const std::vector<std::string>& args,
                          const std::vector<std::string>& extraEnv, int stderrFd,
                          int closeFd) const {
    std::vector<std::string> env = Environment(extraEnv), argvCopy = args;
    std::vector<char*> envp, argv;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    for (std::string& a : argvCopy)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string outPath = m_folder + "run.out", errPath = m_folder + "run.err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    if (stderrFd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, stderrFd, 2);
        posix_spawn_file_actions_addclose(&actions, stderrFd);
        if (closeFd >= 0)
            posix_spawn_file_actions_addclose(&actions, closeFd);
    } else {
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
    }
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        ADD_FAILURE() << args[0] << " did not start: " << std::strerror(rc);
        return -1;
    }
    return pid;
}

CProgramRun CProgramCopy::Finish(pid_t pid) const {
    CProgramRun r;
    if (pid < 0)
        return r;
    int status = 0;
    if (!WaitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; })) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        ADD_FAILURE() << "the program did not end";
        return r;
    }
    r.status = ExitStatus(status);
    r.out = ReadAll(m_folder + "run.out");
    r.err = ReadAll(m_folder + "run.err");
    return r;
}

int CProgramCopy::ExitStatus(int waitStatus) {
    return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1;
}
