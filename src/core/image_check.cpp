// core/image_check: the image's name (with its offset, without the path)
// in front of the check's own words.

#include "core/image_check.hpp"

namespace core {

namespace {

// IMAGE[@@OFFSET], as the lines name the file system.
std::string file_system_text(const ImageName& name) {
    ImageName image = name;
    image.path.clear();
    return image_name_text(image);
}

}  // namespace

VolumeCheck check_file_system(const FileSystem& fs) { return check_volume(fs.fd, fs.offset.value_or(0), fs.length); }

ImageError damaged_file_system(const ImageName& name, const VolumeFault& fault) {
    return {ImageFault::damaged, "kvxcfg: " + volume_fault_line(file_system_text(name), fault), {}, 0};
}

std::string damage_warning(const ImageName& name, const VolumeFault& fault) {
    return "kvxcfg: warning: " + volume_fault_line(file_system_text(name), fault) + " (a save is refused until then)";
}

}  // namespace core
