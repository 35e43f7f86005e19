// core/file_descriptor: an open file descriptor owned by one handle.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <span>

namespace core {

// A move-only file descriptor (-1 for none); the destructor closes it.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    Fd& operator=(Fd&& other) noexcept;
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    // Closes without a check: a descriptor whose close matters is closed
    // through close() first.
    ~Fd();
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Closes now; false when the system reports an error.
    bool close();

private:
    int fd_;
};

// Writes all of `bytes` at `offset` of `fd`; a short write is retried, and a
// write that stores nothing counts as a failure (errno tells why).
bool write_fully_at(int fd, std::span<const std::uint8_t> bytes, off_t offset);

}  // namespace core
