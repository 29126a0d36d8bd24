/*
 * Opens the path, checks type and size on the open descriptor rather than on the name, and hands
 * the bytes over only once all of them are read.
 */
#include "pages/decoration_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool ReadDecorationFile(const std::string& path, size_t maxBytes,
                        std::vector<unsigned char>& bytes) {
    // Opening a FIFO for reading waits for a writer unless it is opened non-blocking.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0 &&
              static_cast<unsigned long long>(st.st_size) <= maxBytes;
    std::vector<unsigned char> out;
    if (ok) {
        out.resize(static_cast<size_t>(st.st_size));
        size_t got = 0;
        // read may deliver less than asked for, so the loop continues from got; a 0 before the end
        // means the file shrank after fstat and makes the call fail.
        while (got < out.size()) {
            const ssize_t r = ::read(fd, out.data() + got, out.size() - got);
            if (r < 0 && errno == EINTR)
                continue;
            if (r <= 0)
                break;
            got += static_cast<size_t>(r);
        }
        ok = got == out.size();
    }
    ::close(fd);
    if (ok)
        bytes = std::move(out);
    return ok;
}
