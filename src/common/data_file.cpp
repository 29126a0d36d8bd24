#include "common/data_file.h"

#include "common/unique_fd.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Bounds the link walk, so a loop such as a -> b -> a ends; DataFileTarget then gives back the
// path it was called with.
constexpr int kMaxLinkDepth = 40;
constexpr size_t kTempSuffix = 7; // ".XXXXXX" of mkstemp

// Goes on from where the last call stopped, because write may take only part of the bytes: if 4 of
// 10 are taken, the next call starts at offset 4 with 6 left. An interrupted call is repeated;
// error is set only on failure.
bool WriteAll(int fd, std::string_view bytes, int& error) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// Works on the text alone: "a/b" gives "a" and "b" gives ".". A slash in front is its own case, as
// cutting before it would turn "/b" into an empty name.
std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

mode_t CurrentUmask() {
    // Read without changing it: umask() is process-wide and other threads may create files.
    mode_t mask = 022;
    // Without /proc or an Umask line in it, 022 stays in force and a new file gets 0666 & ~022 =
    // 0644.
    if (std::FILE* f = std::fopen("/proc/self/status", "re")) {
        char line[256];
        while (std::fgets(line, sizeof line, f)) {
            unsigned int value = 0;
            if (std::sscanf(line, "Umask: %o", &value) == 1) {
                mask = static_cast<mode_t>(value & 0777);
                break;
            }
        }
        std::fclose(f);
    }
    return mask;
}

// Root may write any file: a file without a single write bit is still one the user protected.
bool MayWrite(const std::string& path, const struct stat& st) {
    // AT_EACCESS checks with the effective user and group, the ones that opening the file would
    // use; the default is the real ones.
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0 && (st.st_mode & 0222) != 0;
}

bool MayRead(const std::string& path) {
    return ::faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) == 0;
}

std::string Reason(int error) {
    // strerror(0) would describe success, which makes no sense as a reason.
    return error ? std::string(std::strerror(error)) : std::string("unknown error");
}

} // namespace

std::string DataFileTarget(const std::string& path) {
    std::string current = path;
    for (int depth = 0; depth < kMaxLinkDepth; ++depth) {
        struct stat st {};
        // lstat also fails for a name that does not exist, so the target of a dangling link is
        // returned here and a save can create it.
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return current;
        char buf[PATH_MAX];
        const ssize_t n = ::readlink(current.c_str(), buf, sizeof buf - 1);
        if (n <= 0)
            return current;
        std::string next(buf, static_cast<size_t>(n));
        // A relative target counts from the folder holding the link, not from the working
        // directory: /a/x pointing to ../b/y gives /a/../b/y.
        if (next.front() != '/')
            next = FolderOf(current) + "/" + next;
        current = std::move(next);
    }
    return path;
}

CDataFileRead ReadDataFile(const std::string& path, size_t maxBytes) {
    CDataFileRead out;
    struct stat st {};
    // The type first: opening a FIFO for reading would wait for a writer.
    if (::stat(path.c_str(), &st) != 0) {
        out.error = errno;
        out.status = errno == ENOENT ? DataFileStatus::Missing : DataFileStatus::Unreadable;
        return out;
    }
    if (!S_ISREG(st.st_mode)) {
        out.status = DataFileStatus::NotRegular;
        return out;
    }
    // Non-blocking as well, in case something else took the file's place since.
    CUniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.Get() < 0) {
        out.error = errno;
        out.status = errno == ENOENT ? DataFileStatus::Missing : DataFileStatus::Unreadable;
        return out;
    }
    if (::fstat(fd.Get(), &st) != 0) {
        out.error = errno;
        out.status = DataFileStatus::Unreadable;
        return out;
    }
    if (!S_ISREG(st.st_mode)) {
        out.status = DataFileStatus::NotRegular;
        return out;
    }
    if (static_cast<unsigned long long>(st.st_size) > maxBytes) {
        out.status = DataFileStatus::TooLarge;
        return out;
    }
    // Read straight into the result; a file that grows meanwhile is read on to its end.
    size_t size = static_cast<size_t>(st.st_size);
    out.bytes.resize(size + 1);
    size_t got = 0;
    for (;;) {
        if (got == out.bytes.size()) {
            if (out.bytes.size() > maxBytes) {
                out.bytes.clear();
                out.status = DataFileStatus::TooLarge;
                return out;
            }
            out.bytes.resize(std::min(maxBytes + 1, out.bytes.size() * 2 + 4096));
        }
        const ssize_t n = ::read(fd.Get(), out.bytes.data() + got, out.bytes.size() - got);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            out.error = errno;
            out.bytes.clear();
            out.status = DataFileStatus::Unreadable;
            return out;
        }
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    if (got > maxBytes) {
        out.bytes.clear();
        out.status = DataFileStatus::TooLarge;
        return out;
    }
    out.bytes.resize(got);
    out.status = DataFileStatus::Ok;
    return out;
}

CDataFileWrite WriteDataFile(const std::string& linkOrPath, std::string_view bytes) {
    CDataFileWrite out;
    // A file kept as a link elsewhere (a synced folder, say) stays a link: write its target.
    const std::string path = DataFileTarget(linkOrPath);
    struct stat st {};
    mode_t mode = 0666 & ~CurrentUmask();
    if (::stat(path.c_str(), &st) == 0) {
        out.bExisted = true;
        if (!S_ISREG(st.st_mode)) {
            out.status = DataFileStatus::NotRegular;
            return out;
        }
        // What we could not read we could not have loaded: replacing it would destroy it.
        if (!MayRead(path)) {
            out.error = EACCES;
            out.status = DataFileStatus::Unreadable;
            return out;
        }
        if (!MayWrite(path, st)) {
            out.error = EACCES;
            out.status = DataFileStatus::ReadOnly;
            return out;
        }
        mode = st.st_mode & 07777;
    } else if (errno != ENOENT) {
        out.error = errno;
        out.status = DataFileStatus::Unreadable;
        return out;
    }

    std::string temp = path + ".XXXXXX";
    CUniqueFd fd(::mkstemp(temp.data()));
    if (fd.Get() < 0) {
        out.error = errno;
        out.status = DataFileStatus::WriteFailed;
        return out;
    }
    bool ok = true;
    if (::fchmod(fd.Get(), mode) != 0) {
        out.error = errno;
        ok = false;
    }
    // Root replacing another user's file hands it back to that user.
    if (ok && out.bExisted && ::geteuid() == 0 && (st.st_uid != 0 || st.st_gid != 0))
        (void)::fchown(fd.Get(), st.st_uid, st.st_gid);
    ok = ok && WriteAll(fd.Get(), bytes, out.error);
    if (ok && ::fsync(fd.Get()) != 0) {
        out.error = errno;
        ok = false;
    }
    if (!fd.Close() && ok) {
        out.error = errno;
        ok = false;
    }
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
        out.error = errno;
        ok = false;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        out.status = DataFileStatus::WriteFailed;
        return out;
    }
    // Make the rename itself durable.
    CUniqueFd dir(::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Get() >= 0)
        ::fsync(dir.Get());
    out.status = DataFileStatus::Ok;
    return out;
}

bool RemoveDataFile(const std::string& linkOrPath) {
    const std::string path = DataFileTarget(linkOrPath);
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return errno == ENOENT;
    // A link still found here comes from a chain that could not be followed to its end; it is
    // refused too.
    if (!S_ISREG(st.st_mode))
        return false;
    // ENOENT means someone else deleted the file after the lstat, which is the wanted result.
    return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

bool RemoveStaleFile(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::unlink(path.c_str()) == 0;
}

int RemoveStaleTemporaries(const std::string& folder, const std::vector<std::string>& fileNames) {
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return 0;
    const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    int removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (name.size() <= kTempSuffix)
            continue;
        const std::string_view base = name.substr(0, name.size() - kTempSuffix);
        const std::string_view tail = name.substr(name.size() - kTempSuffix);
        if (tail[0] != '.')
            continue;
        bool ours = false;
        for (const std::string& fileName : fileNames)
            ours = ours || base == fileName;
        for (size_t i = 1; ours && i < tail.size(); ++i)
            ours = std::isalnum(static_cast<unsigned char>(tail[i])) != 0;
        if (!ours)
            continue;
        if (RemoveStaleFile(prefix + std::string(name)))
            ++removed;
    }
    ::closedir(dir);
    return removed;
}

std::string DataFileProblemText(const std::string& path, const CDataFileRead& read) {
    switch (read.status) {
    case DataFileStatus::NotRegular:
        return "Could not read " + path +
               ": it is not a regular file. It was left as it is and will not be replaced.";
    case DataFileStatus::TooLarge:
        return "Could not read " + path +
               ": the file is too large. It was left as it is and will not be replaced.";
    case DataFileStatus::Unreadable:
        return "Could not read " + path + ": " + Reason(read.error) +
               ". It was left as it is and will not be replaced.";
    // Missing lands here as well as Ok, so an absent file gives no message.
    default:
        return {};
    }
}

std::string DataFileProblemText(const std::string& path, const CDataFileWrite& write) {
    const std::string kept = write.bExisted ? " The previous file was kept." : "";
    switch (write.status) {
    case DataFileStatus::NotRegular:
        return "Could not save " + path + ": it is not a regular file. It was left as it is.";
    case DataFileStatus::ReadOnly:
        return "Could not save " + path + ": the file is read-only." + kept;
    case DataFileStatus::Unreadable:
        return "Could not save " + path + ": the file cannot be read (" + Reason(write.error) +
               "), so it was not replaced.";
    case DataFileStatus::WriteFailed:
        return "Could not save " + path + ": " + Reason(write.error) + "." + kept;
    default:
        return {};
    }
}
