// core/file_descriptor: an open file descriptor owned by one handle.
#pragma once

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

}  // namespace core
