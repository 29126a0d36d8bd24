#include "kpad/word_file.h"

#include "common/atomic_file.h"

#include <cstdint>
#include <unistd.h>

namespace {

bool IsSeparator(char c) {
    return c == '\r' || c == '\n' || c == ',';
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
    std::string bytes;
    // The word file has no length limit.
    if (!ReadWholeFile(path, bytes, SIZE_MAX))
        return std::nullopt;
    return ParseWords(bytes);
}

bool SaveWordFile(const std::string& path, const std::vector<std::string>& words) {
    // A file we may not write (read-only, or unreadable and so loaded as no words) stays as it
    // is, though the folder would let a new one be renamed over it.
    if (::access(path.c_str(), F_OK) == 0 && ::access(path.c_str(), W_OK) != 0)
        return false;
    return WriteFileAtomic(path, FormatWords(words));
}
