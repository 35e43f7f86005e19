// core/disk_image: KVX.COM found in a DOS disk image and read out of it,
// with mtools, without mounting anything.
//
// The file is named as core/image_name says; without a path it is looked
// for in every FAT file system of the image. What a killed save left beside
// it (core/killed_save) is noted on the way. The save is core/image_replace's,
// under the lock of core/image_lock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/image_name.hpp"

namespace core {

// Completes `name`: with a path, the file system that holds that file (each
// one in turn when no offset is given); without one, KVX.COM in any letter
// case anywhere (root directories first). The file's own name in the path
// becomes the one the image stores. What a killed save left beside the file
// goes into name.killed; a file that a killed save left only under its .OLD
// name is found there.
[[nodiscard]] std::optional<ImageError> locate_in_image(ImageName& name);

// The bytes of the file `name` (a located one; the .OLD file of a killed
// save when the file itself is missing), which must be as many as its
// directory entry says: a short read is refused (damaged). The file system
// is checked whole on the way (core/image_check): `warning` becomes the line
// that tells of a damaged one, empty when it is sound.
[[nodiscard]] std::optional<ImageError> read_from_image(const ImageName& name, std::vector<std::uint8_t>& bytes,
                                                        std::string& warning);

}  // namespace core
