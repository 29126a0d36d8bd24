#include "kpad/word_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool IsSeparator(char c) {
    return c == '\r' || c == '\n' || c == ',';
}

bool WriteAll(int fd, std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

} // namespace

std::vector<std::string> ParseWords(std::string_view bytes) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < bytes.size()) {
        while (i < bytes.size() && IsSeparator(bytes[i]))
            ++i;
        const size_t start = i;
        while (i < bytes.size() && !IsSeparator(bytes[i]))
            ++i;
        if (i > start)
            words.emplace_back(bytes.substr(start, i - start));
    }
    return words;
}

std::string FormatWords(const std::vector<std::string>& words) {
    size_t size = 0;
    for (const std::string& w : words)
        size += w.size() + 2;
    std::string text;
    text.reserve(size);
    for (const std::string& w : words) {
        text += w;
        text += "\r\n";
    }
    return text;
}

std::optional<std::vector<std::string>> LoadWordFile(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return std::nullopt;
    std::string bytes;
    char buf[65536];
    size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        bytes.append(buf, n);
    std::fclose(f);
    return ParseWords(bytes);
}

bool SaveWordFile(const std::string& path, const std::vector<std::string>& words) {
    return WriteFileAtomic(path, FormatWords(words));
}

bool WriteFileAtomic(const std::string& path, std::string_view bytes) {
    std::string temp = path + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return false;
    // mkstemp makes the file private; keep the old file's mode, or make an ordinary one.
    struct stat old {};
    ::fchmod(fd, ::stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644);
    bool ok = WriteAll(fd, bytes) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (ok && std::rename(temp.c_str(), path.c_str()) == 0)
        return true;
    ::unlink(temp.c_str());
    return false;
}
