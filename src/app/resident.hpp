// app/resident: which KVX.COM a run edits, how it is read and how it is saved.
//
// Every way of running (the full screen and the modes of the command line)
// goes through these two: the file named with -f, else the KVX.COM found in
// the current directory or along PATH; read and checked by the load, written
// back by the save to the same file. With -i IMAGE, or -f IMAGE::/PATH, the
// file is inside a DOS disk image (core/disk_image), read and written there.
// Which of these it is is decided once, by the load, into a core::ResidentPlace.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/image_lock.hpp"
#include "core/killed_save.hpp"
#include "core/fault.hpp"
#include "core/file_descriptor.hpp"
#include "core/resident_file.hpp"
#include "core/settings.hpp"

namespace app {

// Where the KVX.COM of a run comes from.
struct ResidentChoice {
    std::string file;   // the path given with -f; empty: search the current directory, then PATH
    std::string image;  // the disk image given with -i; empty: none
};

// What a run that may save holds of its KVX.COM until it ends.
struct ResidentHold {
    core::Fd file_lock;                         // the advisory lock on a KVX.COM in a folder
    std::optional<core::ImageLock> image_lock;  // the lock on the disk image that holds KVX.COM
};

// Sets `place` to the file chosen and fills the settings from it: header,
// area, and the slot texts built from the stored bytes. A run that may save
// passes `hold`, which then holds the file's lock until the run ends (see
// core::claim_resident_file and core::lock_image); a run that only reads
// passes nullptr. The fault when there is no such file, another kvxcfg is
// editing it, or it cannot be used. A disk image that another program has
// locked is edited all the same: its save is refused while the lock stays.
[[nodiscard]] std::optional<core::Fault> load_resident(const ResidentChoice& choice, core::ResidentPlace& place,
                                                       core::Settings& settings, ResidentHold* hold);

}  // namespace app
