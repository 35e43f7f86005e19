// core/resident_file: finding, reading and writing KVX.COM.
//
// The file lives in a folder, or inside a DOS disk image (core/image_name);
// a ResidentPlace says which, decided once when the run starts, and the
// load, the lock and the save all take it. The bytes themselves are
// core/resident_layout's.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/image_name.hpp"
#include "core/fault.hpp"
#include "core/file_descriptor.hpp"
#include "core/settings.hpp"

namespace core {

// Where KVX.COM lives.
struct ResidentPlace {
    std::string file;                // in a folder: its path, as given or as found; empty with an image
    std::optional<ImageName> image;  // inside a disk image: the image and the file's path in it
};

// The place as messages name it: the path, or IMAGE[@@OFFSET]::/PATH.
std::string place_text(const ResidentPlace& place);

// Sets `place` to the absolute path of KVX.COM: the current directory first,
// then each PATH entry in order. The fault when none holds it.
[[nodiscard]] std::optional<Fault> locate_resident_file(ResidentPlace& place);
// Sets `place` to KVX.COM inside the disk image that `image` names
// (IMAGE[@@OFFSET][::PATH], core/disk_image): the file at PATH, else the one
// KVX.COM of the image. The fault when there is none, or several.
[[nodiscard]] std::optional<Fault> locate_resident_in_image(std::string_view image, ResidentPlace& place);
// Takes the run's advisory lock on the KVX.COM at `place` (held in `lock`
// until the run ends) and removes temporary files that a save of it killed
// before its end left beside it. The fault when another kvxcfg holds the
// lock; a file that cannot be opened is left to the load to report. A file
// in a disk image takes the image's lock instead (core/image_lock).
[[nodiscard]] std::optional<Fault> claim_resident_file(const std::string& path, Fd& lock);
// Fills the header and the area of `settings` from the file and checks them
// (the texts are left alone), and keeps what was read in `settings.loaded`;
// the fault when the file cannot be read, is of another version or is damaged.
[[nodiscard]] std::optional<Fault> load_resident_file(const ResidentPlace& place, Settings& settings);
// Stores `modified` into the header and writes header and area into the
// file: by replacing it (rename) when that keeps all the file is, else in
// place; into a disk image through mtools. On a fault the file is left as it
// was and, unless the new contents could not be made at all, they are kept
// whole in a rescue file (core/rescue_file) beside the file or the image;
// the fault's lines give the reason and the rescue file. Running out of
// memory is such a fault too.
[[nodiscard]] std::optional<Fault> save_resident_file(const ResidentPlace& place, Settings& settings,
                                                      std::uint8_t modified);

}  // namespace core
