#include "platform/data_folder.h"

#include "platform/program_folder.h"

#include <cerrno>
#include <climits>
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

bool IsFolder(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Missing parts are made private to the user, as the XDG base folders ask.
bool MakePath(const std::string& path) {
    // Starts at 1 so that the leading slash does not yield an empty part: "/a/b" gives "/a", then
    // "/a/b".
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != '/')
            continue;
        const std::string part = path.substr(0, i);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    // EEXIST also comes back for a plain file of that name, so the end result is checked.
    return IsFolder(path);
}

std::string RealPath(const std::string& path) {
    char buf[PATH_MAX];
    return realpath(path.c_str(), buf) ? WithSlash(buf) : WithSlash(path);
}

bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsPortable(const std::string& programFolder) {
    if (programFolder.empty() || access(programFolder.c_str(), W_OK | X_OK) != 0)
        return false;
    if (IsInstalledCopy(programFolder))
        return false;
    const std::string installed = InstalledProgramFolder();
    return installed.empty() || RealPath(programFolder) != RealPath(installed);
}
} // namespace

std::string InstallMarkerPath(const std::string& programFolder) {
#ifdef LEXORIA_INSTALL_MARKER
    return programFolder.empty() ? std::string()
                                 : WithSlash(programFolder) + LEXORIA_INSTALL_MARKER;
#else
    (void)programFolder;
    return {};
#endif
}

bool IsInstalledCopy(const std::string& programFolder) {
    const std::string marker = InstallMarkerPath(programFolder);
    return !marker.empty() && IsRegularFile(marker);
}

std::string InstalledProgramFolder() {
#ifdef LEXORIA_INSTALL_BINDIR
    return WithSlash(LEXORIA_INSTALL_BINDIR);
#else
    return {};
#endif
}

std::string ChooseDataFolder(const std::string& programFolder, const std::string& companyKey,
                             const std::string& exeName) {
    std::string chosen;
    if (IsPortable(programFolder)) {
        chosen = WithSlash(programFolder);
    } else {
        // A relative XDG_DATA_HOME is invalid and ignored, as the XDG rules say.
        std::string base;
        const char* xdg = std::getenv("XDG_DATA_HOME");
        if (xdg && *xdg == '/')
            base = xdg;
        else if (const char* home = std::getenv("HOME"); home && *home == '/')
            base = WithSlash(home) + ".local/share";
        if (!base.empty() && !companyKey.empty() && !exeName.empty()) {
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
