/*
 * Owns descriptors and moves whole buffers through them by looping over partial and interrupted
 * system calls. The positional loops leave the descriptor's own file offset alone, and
 * write_contents joins them to put a new head before the rest of another file.
 */
#include "core/file_descriptor.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <utility>

namespace core {

Fd& Fd::operator=(Fd&& other) noexcept {
    // The swap hands the old descriptor to other, whose destructor closes it; self-assignment
    // changes nothing.
    std::swap(fd_, other.fd_);
    return *this;
}

Fd::~Fd() {
    if (fd_ >= 0) ::close(fd_);
}

bool Fd::close() {
    const int fd = fd_;
    // Cleared before the system call so that the destructor cannot close the number again, even
    // after a failure; a second close() returns false.
    fd_ = -1;
    return fd >= 0 && ::close(fd) == 0;
}

const char* file_kind(mode_t mode) {
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "a special file";
}

std::ptrdiff_t read_some(int fd, std::span<char> into) {
    for (;;) {
        const ssize_t n = ::read(fd, into.data(), into.size());
        if (n >= 0 || errno != EINTR) return n;
    }
}

bool write_fully_at(int fd, std::span<const std::uint8_t> bytes, off_t offset) {
    while (!bytes.empty()) {
        const ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes = bytes.subspan(static_cast<std::size_t>(n));
        offset += static_cast<off_t>(n);
    }
    return true;
}

std::optional<std::size_t> read_fully_at(int fd, std::span<std::uint8_t> buffer, off_t offset) {
    std::size_t done = 0;
    while (done < buffer.size()) {
        const ssize_t n = ::pread(fd, buffer.data() + done, buffer.size() - done, offset + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

bool write_contents(int fd, const NewContents& contents) {
    if (!write_fully_at(fd, contents.head, 0)) return false;
    if (contents.rest_fd < 0) return true;
    std::array<std::uint8_t, 64 * 1024> block{};
    // One offset serves both files, so the rest keeps its position: after a 512-byte head, copying
    // starts at byte 512 of each.
    auto offset = static_cast<off_t>(contents.head.size());
    for (;;) {
        const std::optional<std::size_t> count = read_fully_at(contents.rest_fd, block, offset);
        if (!count) return false;
        // Only a zero count ends the copy; a short block is still written.
        if (*count == 0) return true;
        if (!write_fully_at(fd, std::span(block).first(*count), offset)) return false;
        offset += static_cast<off_t>(*count);
    }
}

}  // namespace core
