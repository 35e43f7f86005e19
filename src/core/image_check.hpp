// core/image_check: the whole file system of a disk image checked before
// anything is written into it (core/fat_volume reads it from the image's own
// bytes), and what the run tells of a damaged one.
#pragma once

#include <string>

#include "core/fat_volume.hpp"
#include "core/image_name.hpp"

namespace core {

// The file system `fs`, read whole: its entries and its first fault.
VolumeCheck check_file_system(const FileSystem& fs);
// The refusal of a write into a damaged file system (damaged): "kvxcfg:
// dos.img: /A.TXT: its chain starts at a free cluster: repair the file
// system (fsck.fat) first".
ImageError damaged_file_system(const ImageName& name, const VolumeFault& fault);
// The same fault as a warning of a run that only reads.
std::string damage_warning(const ImageName& name, const VolumeFault& fault);

}  // namespace core
