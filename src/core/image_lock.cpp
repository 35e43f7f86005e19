// core/image_lock: the run's lock on an image, both kinds of it, and the
// chain of locks this process holds.

#include "core/image_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>

namespace core {

namespace {

// The latest lock this process holds (see ImageLock); the earlier ones are
// linked from it.
const ImageLock*& held_lock() {
    static const ImageLock* lock = nullptr;
    return lock;
}

}  // namespace

ImageLock::ImageLock(std::string image, Fd file)
    : image_(std::move(image)), file_(std::move(file)), previous_(held_lock()) {
    held_lock() = this;
}

ImageLock::~ImageLock() {
    if (held_lock() == this) held_lock() = previous_;
}

const ImageLock* held_lock_of(const std::string& image) {
    return held_lock() && held_lock()->image() == image ? held_lock() : nullptr;
}

std::optional<ImageError> lock_image(const std::string& image, std::optional<ImageLock>& lock) {
    if (held_lock_of(image)) return std::nullopt;
    Fd file;
    if (std::optional<ImageError> error = open_image(image, O_RDWR, file)) return error;
    struct flock whole{};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    // F_OFD_GETLK names the process of a POSIX lock; an OFD lock has none.
    const bool queried = ::fcntl(file.get(), F_OFD_GETLK, &whole) == 0;
    const bool held_elsewhere = queried && whole.l_type != F_UNLCK;
    const pid_t holder = held_elsewhere ? whole.l_pid : 0;
    whole = {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    // A lock of flock(2) is another kind, which the record locks neither see
    // nor conflict with: it is tried as well, and held too, so that both
    // kinds see this run's lock.
    const bool flocked = !held_elsewhere && ::flock(file.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    if (held_elsewhere || flocked ||
        (::fcntl(file.get(), F_OFD_SETLK, &whole) != 0 && (errno == EAGAIN || errno == EACCES))) {
        std::string line = "kvxcfg: " + image + " is in use: another program";
        if (holder > 0) line += " (process " + std::to_string(holder) + ")";
        line += " holds a lock on it, as a PC emulator does on its disk images";
        return ImageError{ImageFault::in_use, line, {}, EAGAIN};
    }
    // Any other failure: a file system without locks, used as it is.
    lock.emplace(image, std::move(file));
    return std::nullopt;
}

std::optional<ImageError> still_at_its_name(const ImageLock& lock) {
    struct stat held{}, named{};
    if (::fstat(lock.fd(), &held) == 0 && ::stat(lock.image().c_str(), &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino)
        return std::nullopt;
    return ImageError{ImageFault::write_failed,
                      "kvxcfg: " + lock.image() + " was replaced by another file since kvxcfg read it", {}, 0};
}

}  // namespace core
