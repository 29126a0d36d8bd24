#pragma once
// Reading and replacing the program's data files safely. Plain C++, any thread.
//
// ReadDataFile never blocks on a special file: it checks the type before opening and opens
// without waiting, so a FIFO, a device or a socket in a data file's place (or a link to one)
// reads as NotRegular without a byte being read.
//
// WriteDataFile replaces a file atomically (a temporary in the same folder, flushed, then
// renamed over the file), and only a file the user let us replace: an existing file that
// cannot be read, a read-only one and anything but a regular file are left alone. A link to a
// regular file stays a link and its target is replaced. The new file keeps the old one's mode
// (a new file gets 0666 less the umask). On any failure the old file stays as it was and no
// temporary is left behind.
//
// Usage:
//   CDataFileRead in = ReadDataFile(path);
//   if (in.status == DataFileStatus::Ok) parse(in.bytes);
//   else if (IsFileRefused(in.status)) { report(DataFileProblemText(path, in)); keep it; }
//   CDataFileWrite out = WriteDataFile(path, bytes);
//   if (out.status != DataFileStatus::Ok) report(DataFileProblemText(path, out));
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

enum class DataFileStatus {
    Ok,          // read or written
    Missing,     // there is no such file (reads only)
    Unreadable,  // it exists but could not be read; error tells why
    NotRegular,  // a folder, FIFO, device or socket, or a link to one
    TooLarge,    // longer than the reader's limit (reads only)
    ReadOnly,    // it may not be written (writes only)
    WriteFailed, // writing the new contents failed (full disk, no permission in the folder...)
};

// A file that is there but was refused: it must be neither loaded as empty nor replaced.
inline bool IsFileRefused(DataFileStatus s) {
    return s == DataFileStatus::Unreadable || s == DataFileStatus::NotRegular ||
           s == DataFileStatus::TooLarge;
}

inline constexpr size_t kMaxDataFileBytes = size_t(256) * 1024 * 1024;

struct CDataFileRead {
    DataFileStatus status = DataFileStatus::Missing;
    int error = 0; // errno of the failing step, 0 when none
    std::string bytes;
};

struct CDataFileWrite {
    DataFileStatus status = DataFileStatus::Ok;
    int error = 0;
    bool bExisted = false; // there was a file before (which is still there on failure)
};

CDataFileRead ReadDataFile(const std::string& path, size_t maxBytes = kMaxDataFileBytes);
CDataFileWrite WriteDataFile(const std::string& path, std::string_view bytes);

// Deletes a damaged data file. A link stays in place and its regular target goes (so the
// next save writes the target again); anything but a regular file is left alone. A missing
// file counts as removed.
bool RemoveDataFile(const std::string& path);

// The file a path names: links followed to their end, also to a target that does not exist
// yet. The path itself when it is no link (or the chain is broken beyond repair).
std::string DataFileTarget(const std::string& path);

// Removes the temporaries a killed save leaves ("<name>.XXXXXX", regular files only) of the
// given file names in folder. Returns how many were removed.
int RemoveStaleTemporaries(const std::string& folder, const std::vector<std::string>& fileNames);
// The rule for one such leftover: removed when it is a regular file (a link, even to one, a
// folder, a FIFO and the like stay). True when it was removed.
bool RemoveStaleFile(const std::string& path);

// One sentence or two for the user, naming the file and the reason, e.g.
// "Could not save /home/u/mywords.txt: No space left on device. The previous file was kept."
std::string DataFileProblemText(const std::string& path, const CDataFileRead& read);
std::string DataFileProblemText(const std::string& path, const CDataFileWrite& write);
