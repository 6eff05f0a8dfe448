/*
 * Ties a POSIX descriptor to one owner at a time: moving hands it over and leaves -1, which stands
 * for none and is not closed.
 */
#pragma once

#include <unistd.h>

#include <utility>

// A file descriptor closed exactly once.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd(fd) {}
    ~Descriptor() { Reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor(Descriptor&& other) noexcept : fd(other.Release()) {}
    Descriptor& operator=(Descriptor&& other) noexcept
    {
        // Without this check a self-move would close the descriptor it should keep.
        if (this != &other) {
            Reset();
            fd = other.Release();
        }
        return *this;
    }
    int Get() const { return fd; }
    // Gives up ownership without closing; the caller must now close the descriptor.
    int Release() { return std::exchange(fd, -1); }
    void Reset()
    {
        if (fd >= 0)
            close(fd);
        fd = -1;
    }

private:
    int fd;
};
