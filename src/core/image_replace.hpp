// core/image_replace: the save into an image, which puts a new file in the
// old one's place through mtools and reads it back.
//
// Nothing is written into a file system that the whole check
// (core/image_check) does not find sound. The new file is written under a
// temporary name KVXnnnnn.TMP in its folder and put in the old one's place:
// the old file renamed to KVXnnnnn.OLD, judged by a listing of the folder
// after it, not by what mren says; the new one renamed to its name, judged by
// reading it back under that name and comparing it; only then the old one's
// backup name removed, and the image flushed to its disk (fsync). A save
// killed between two of these steps leaves names that core/killed_save
// knows.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "core/image_name.hpp"

namespace core {

// Whether the file that read_from_image would read holds just `bytes`
// (`same`), compared a piece at a time: the file is not held in memory.
[[nodiscard]] std::optional<ImageError> image_file_holds(const ImageName& name, std::span<const std::uint8_t> bytes,
                                                         bool& same);

// Replaces the file `name` by `bytes`, by the steps above. A damaged file
// system is refused (damaged) with nothing written; a difference in the
// read-back is verify_failed. A step that fails, or whose report and outcome
// differ, ends the save with a file under the file's name (the old one, or
// the new one where it already stands there) and the temporary name
// removed. The image is locked for the write (by the lock this
// process holds, else by one of its own). The new file has the old one's
// name as DOS sees it (a long name is kept, an 8.3 name stored in lower case
// comes back in upper case, as DOS writes it) and its hidden and system
// attributes; a file with the DOS read-only attribute is not written.
[[nodiscard]] std::optional<ImageError> write_to_image(const ImageName& name, std::span<const std::uint8_t> bytes);

}  // namespace core
