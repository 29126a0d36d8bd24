/*
 * Converts between the bytes of a word list file and a list of words, and tells whether a file
 * already has the exact form a save would give it. ReadWordFile reads, parses and compares in one
 * pass, LoadWordFile reduces that to the words or nothing, and SaveWordFile writes the formatted
 * text. Nothing is kept between calls.
 */
#include "kpad/word_file.h"

#include <cstdint>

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
        // Separators at the end leave start at bytes.size(), and this test keeps an empty last
        // word out.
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

bool IsFormattedAs(const std::vector<std::string>& words, std::string_view bytes) {
    size_t pos = 0;
    for (const std::string& w : words) {
        // pos cannot pass bytes.size() here, because each earlier round matched its word and line
        // end in full; substr would throw on a start beyond the end.
        if (bytes.substr(pos, w.size()) != w || bytes.substr(pos + w.size(), 2) != "\r\n")
            return false;
        pos += w.size() + 2;
    }
    // Bytes left over, such as a second line end, also count as a difference.
    return pos == bytes.size();
}

CWordFileRead ReadWordFile(const std::string& path) {
    CWordFileRead out;
    // The word file has no length limit.
    const CDataFileRead read = ReadDataFile(path, SIZE_MAX - 1);
    out.status = read.status;
    // A missing file leaves strProblem empty, so callers can tell it from a refused one.
    if (read.status == DataFileStatus::Ok) {
        out.words = ParseWords(read.bytes);
        out.bFormatted = IsFormattedAs(out.words, read.bytes);
    } else if (read.status != DataFileStatus::Missing)
        out.strProblem = DataFileProblemText(path, read);
    return out;
}

std::optional<std::vector<std::string>> LoadWordFile(const std::string& path) {
    CWordFileRead read = ReadWordFile(path);
    if (read.status != DataFileStatus::Ok)
        return std::nullopt;
    return std::move(read.words);
}

bool SaveWordFile(const std::string& path, const std::vector<std::string>& words,
                  std::string* pProblem) {
    const CDataFileWrite written = WriteDataFile(path, FormatWords(words));
    if (written.status == DataFileStatus::Ok)
        return true;
    if (pProblem)
        *pProblem = DataFileProblemText(path, written);
    return false;
}
