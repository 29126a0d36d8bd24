#pragma once
// A file descriptor closed when its holder goes. Plain C++, any thread (one holder, one
// thread at a time).
//
//   CUniqueFd fd(::open(path, O_RDONLY | O_CLOEXEC));
//   if (!fd) ... errno tells why ...
//   read(fd.Get(), ...);
//   if (!fd.Close()) ... the close itself failed (a delayed write error) ...
#include <unistd.h>

#include <utility>

class CUniqueFd {
public:
    CUniqueFd() = default;
    explicit CUniqueFd(int fd) : m_fd(fd) {}
    ~CUniqueFd() { Reset(); }
    CUniqueFd(CUniqueFd&& other) noexcept : m_fd(other.Release()) {}
    CUniqueFd& operator=(CUniqueFd&& other) noexcept {
        if (this != &other)
            Reset(other.Release());
        return *this;
    }
    CUniqueFd(const CUniqueFd&) = delete;
    CUniqueFd& operator=(const CUniqueFd&) = delete;

    int Get() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }
    // Hands the descriptor over; the holder is empty afterwards.
    int Release() { return std::exchange(m_fd, -1); }
    // Closes the one held (if any) and holds fd.
    void Reset(int fd = -1) {
        const int old = std::exchange(m_fd, fd);
        if (old >= 0)
            ::close(old);
    }
    // Closes now and tells whether the close itself went well (errno says why not); an empty
    // holder closes well.
    bool Close() {
        const int fd = Release();
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int m_fd = -1;
};
