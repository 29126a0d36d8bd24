/*
 * Works out the executable's folder on the first request and keeps it under a mutex, unless a
 * folder was set beforehand.
 */
#include "platform/program_folder.h"

#include <climits>
#include <mutex>
#include <unistd.h>

namespace {
std::mutex g_mutex;
std::string g_folder;
bool g_set = false;
} // namespace

std::string FolderOfPath(const std::string& exePath) {
    const auto pos = exePath.rfind('/');
    if (pos == std::string::npos)
        return "/";
    return exePath.substr(0, pos + 1);
}

std::string ProgramFolder() {
    std::lock_guard lock(g_mutex);
    if (!g_set) {
        char buf[PATH_MAX];
        // readlink writes no terminating null, so the string is built from n; a failure gives an
        // empty path and thus the folder "/".
        const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
        g_folder = FolderOfPath(n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string());
        g_set = true;
    }
    return g_folder;
}

void SetProgramFolder(const std::string& folder) {
    std::lock_guard lock(g_mutex);
    g_folder = folder;
    // An empty folder stays empty, since a slash would turn it into the root.
    if (!g_folder.empty() && g_folder.back() != '/')
        g_folder += '/';
    g_set = true;
}
