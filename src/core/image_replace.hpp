// core/image_replace: the save into an image, which puts a new file in the
// old one's place through mtools and reads it back.
//
// The new file is written under a temporary name KVXnnnnn.TMP in its
// directory, read back and compared, and put in the old one's place (the
// old file renamed to KVXnnnnn.OLD, the new one renamed to its name, the old
// one deleted); last the directory and the new file are read back through
// mtools, as the next run will read them. A save killed between two of these
// steps leaves names that core/killed_save knows.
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

// Replaces the file `name` by `bytes`. First the file's cluster chain is
// checked against its directory entry's size (core/image_chain): a damaged
// chain is refused (damaged) with nothing written. Then the steps above; a
// difference in the last read-back is verify_failed. At any failure before
// the new file has its name the image keeps the old file and the temporary
// name is removed. The image is locked for the write (by the lock this
// process holds, else by one of its own). The new file has the old one's
// name as DOS sees it (a long name is kept, an 8.3 name stored in lower case
// comes back in upper case, as DOS writes it) and its hidden and system
// attributes; a file with the DOS read-only attribute is not written.
[[nodiscard]] std::optional<ImageError> write_to_image(const ImageName& name, std::span<const std::uint8_t> bytes);

}  // namespace core
