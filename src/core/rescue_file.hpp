// core/rescue_file: where the changes of a failed save are kept.
//
// When KVX.COM cannot be written, the whole file as the save would have left
// it goes into a new file of its own, KVX.COM.kvxcfg-XXXXXX (created
// exclusively, mode 0600): beside KVX.COM when that directory takes it, else
// in $TMPDIR (or /tmp when it is not set). Copying it over KVX.COM applies
// the changes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/fault.hpp"
#include "core/file_descriptor.hpp"

namespace core {

// Where the saved file was to go, for the line that says how to apply the
// rescue file: over KVX.COM in a folder, or into a disk image with mcopy.
struct RescueFor {
    std::string image;          // the image's -i argument (IMAGE or IMAGE@@OFFSET); empty: a folder
    std::string path_in_image;  // "/DOS/KVX.COM", with an image
};

// Writes `contents` (the whole new file) to a rescue file in `directory` or,
// failing that, in the temporary directory, and appends to `fault` the lines
// that say where it is and how to apply it, or why there is none.
void keep_in_rescue_file(Fault& fault, const NewContents& contents, const std::string& directory,
                         const RescueFor& target = {});

}  // namespace core
