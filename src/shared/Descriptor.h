#pragma once

#include <unistd.h>

namespace melvaro {

// A POSIX file descriptor closed when it goes out of scope.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    // Keeps the descriptor open for good: the caller takes it over.
    void release() { fd_ = -1; }

private:
    int fd_;
};

} // namespace melvaro
