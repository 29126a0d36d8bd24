#include "platform/data_folder.h"

#include "platform/program_folder.h"

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {
std::mutex g_mutex;
std::string g_folder;
bool g_set = false;

std::string WithSlash(std::string folder) {
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

bool MakePath(const std::string& path) {
    std::string part;
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/') {
            if (!part.empty() && mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
                return false;
        }
        if (i < path.size())
            part += path[i];
    }
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
} // namespace

std::string ChooseDataFolder(const std::string& programFolder, const std::string& companyKey,
                             const std::string& exeName) {
    std::string chosen;
    if (!programFolder.empty() && access(programFolder.c_str(), W_OK | X_OK) == 0) {
        chosen = WithSlash(programFolder);
    } else {
        std::string base;
        const char* xdg = std::getenv("XDG_DATA_HOME");
        if (xdg && *xdg == '/')
            base = xdg;
        else if (const char* home = std::getenv("HOME"); home && *home)
            base = std::string(home) + "/.local/share";
        if (!base.empty()) {
            const std::string folder = WithSlash(base) + companyKey + "/" + exeName;
            if (MakePath(folder))
                chosen = WithSlash(folder);
        }
    }
    SetDataFolder(chosen.empty() ? WithSlash(programFolder) : chosen);
    return chosen;
}

std::string DataFolder() {
    {
        std::lock_guard lock(g_mutex);
        if (g_set)
            return g_folder;
    }
    return ProgramFolder();
}

void SetDataFolder(const std::string& folder) {
    std::lock_guard lock(g_mutex);
    g_folder = WithSlash(folder);
    g_set = true;
}
