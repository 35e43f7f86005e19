// core/file_descriptor: an open file descriptor owned by one handle, and the
// loops that read and write whole buffers through one.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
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

// What a file of this mode is, for a message that refuses it: "a
// directory", "a FIFO", "a character device" ...
const char* file_kind(mode_t mode);

// Writes all of `bytes` at `offset` of `fd`; a short write is retried, and a
// write that stores nothing counts as a failure (errno tells why).
bool write_fully_at(int fd, std::span<const std::uint8_t> bytes, off_t offset);
// Like ::read (the count read, 0 at the end, -1 on failure), a read that a
// signal interrupts made again: for files that may be pipes or devices.
std::ptrdiff_t read_some(int fd, std::span<char> into);
// Reads from `offset` of `fd` until `buffer` is full or the file ends; the
// count read, or nullopt when a read fails (errno tells why).
std::optional<std::size_t> read_fully_at(int fd, std::span<std::uint8_t> buffer, off_t offset);

// A file's new contents: `head`, then the bytes of the file `rest_fd` from
// offset head.size() to its end (none when rest_fd is -1). The head is what
// a save changes; the rest is never held in memory.
struct NewContents {
    std::span<const std::uint8_t> head;
    int rest_fd = -1;
};

// Writes `contents` into `fd` from offset 0, the rest a block at a time;
// false when a read or a write fails (errno tells why).
bool write_contents(int fd, const NewContents& contents);

}  // namespace core
