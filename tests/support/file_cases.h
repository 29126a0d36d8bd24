#pragma once
// Helpers for tests of data files that must never hang, never be replaced when protected,
// and say when a save fails.
#include <chrono>
#include <functional>
#include <memory>
#include <string>

struct CChildOptions {
    // Run as user and group 65534 when the tests run as root, so permissions apply.
    bool bAsOtherUser = false;
    // When set, files the child writes may not grow beyond this many bytes (a full disk).
    long long nFileSizeLimit = -1;
    std::chrono::milliseconds limit = std::chrono::milliseconds(10000);
};
// Runs fn in a forked child and returns its result (0..255), or -1 when the child did not end
// within the limit (it is then killed), -2 when it died otherwise.
int RunInChild(const std::function<int()>& fn, const CChildOptions& options = {});

// Lets the other user of RunInChild into folder (and through its parent).
void OpenFolderToOthers(const std::string& folder);

// Makes a FIFO at path. Guards a test against a reader that blocks opening it: if the FIFO is
// still unread when the guard goes or after the limit, a writer opens it so the reader ends,
// and Fired() tells.
class CFifoGuard {
public:
    explicit CFifoGuard(const std::string& path,
                        std::chrono::milliseconds limit = std::chrono::milliseconds(5000));
    ~CFifoGuard();
    bool Fired() const;
    // Still a FIFO (not replaced by a regular file)?
    bool StillAFifo() const;

private:
    struct CState;
    std::shared_ptr<CState> m_state;
    std::string m_path;
};

// Lowers the file size limit of this process while it lives (a disk that fills up); writes
// beyond it fail with EFBIG instead of ending the process.
class CFileSizeLimit {
public:
    explicit CFileSizeLimit(long long bytes);
    ~CFileSizeLimit();

private:
    long long m_old = -1;
};

// Inode and modification time, to tell whether a file was written.
struct CFileStamp {
    unsigned long long inode = 0;
    long long mtimeNs = 0;
    bool bExists = false;
    bool operator==(const CFileStamp&) const = default;
};
CFileStamp StampOf(const std::string& path);
