// core/image_lock: the lock that keeps other programs off a disk image
// while this run may write into it.
//
// The image file is held open with an OFD write lock over all of it and an
// exclusive flock(2) lock. While it is held, a PC emulator (which locks its
// images) cannot start on the image, and the saves of this process into
// that image use it: a second lock of this process on the same file would
// conflict with it. Locks of several images nest: the latest is the one
// used.
#pragma once

#include <optional>
#include <string>

#include "core/file_descriptor.hpp"
#include "core/image_name.hpp"

namespace core {

// Held from its construction to its destruction.
class ImageLock {
public:
    ImageLock(std::string image, Fd file);
    ImageLock(const ImageLock&) = delete;
    ImageLock& operator=(const ImageLock&) = delete;
    ~ImageLock();
    const std::string& image() const { return image_; }
    int fd() const { return file_.get(); }

private:
    std::string image_;                  // the image file's path as named
    Fd file_;                            // open for reading and writing
    const ImageLock* previous_ = nullptr;  // the lock held before this one
};

// Takes the lock on `image` into `lock`, unless this process holds it
// already. in_use when another process holds any lock on the image file (a
// record lock, an OFD lock or a flock(2) lock); a file system without locks
// is used without one.
[[nodiscard]] std::optional<ImageError> lock_image(const std::string& image, std::optional<ImageLock>& lock);

// The lock this process holds on `image` (the latest one); nullptr when none.
const ImageLock* held_lock_of(const std::string& image);

// The locked image is still the file at its name: another program that put
// a new file there (a copy renamed over it) would otherwise get none of the
// save, which would go into the file it replaced. write_failed when not.
[[nodiscard]] std::optional<ImageError> still_at_its_name(const ImageLock& lock);

}  // namespace core
