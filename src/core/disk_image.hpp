// core/disk_image: a file inside a DOS disk image, read and written with
// mtools, without mounting anything.
//
// A file in an image is named the way mtools writes it: IMAGE::/PATH, where
// IMAGE may end in @@OFFSET, the byte offset of one FAT file system inside
// it. An image is either one FAT file system from its first byte (a floppy,
// a superfloppy) or a hard disk whose partition table (MBR, with its
// extended partitions) lists FAT partitions; without an offset each of them
// is looked at in order.
//
// mtools runs as a child program (core/process) with the image handed over
// as descriptor 3, so that no name of the user's is ever parsed by mtools,
// and with an environment that no configuration of the user's can change.
// Its messages are never shown: a failure comes back as an ImageError whose
// one line quotes what matters.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/fault.hpp"
#include "core/file_descriptor.hpp"

namespace core {

// What a save into an image that was killed before its end left in the
// file's directory: the new file under a temporary name KVXnnnnn.TMP, the
// old one under KVXnnnnn.OLD (see write_to_image).
struct KilledSave {
    std::vector<std::string> names;  // those names, as paths in the file system
    std::string old_file;            // the .OLD file that stands for the file while the file itself is missing
};

struct ImageName {
    std::string image;                    // the image file's Linux path
    std::optional<std::uint64_t> offset;  // byte offset of the FAT file system; none: the image as it is
    std::string path;                     // inside the file system, from "/" ("/DOS/KVX.COM"); empty: not yet known
    KilledSave killed = {};               // filled in by locate_in_image
};

enum class ImageFault : std::uint8_t {
    bad_name,        // IMAGE@@OFFSET without a number, or a path no FAT file system can hold
    no_mtools,       // mtools is not installed
    unreadable,      // the image file cannot be opened or read (error_number)
    not_image_file,  // the image is a directory, a FIFO, ...
    no_file_system,  // neither a FAT file system nor a partition table with a FAT partition
    not_found,       // no KVX.COM, or nothing at the path named
    several,         // more than one KVX.COM: `paths` lists them
    too_large,       // the file is larger than the program reads into memory
    read_failed,     // mtools could not read it
    in_use,          // another program holds a lock on the image file
    write_failed,    // mtools could not write the new file; the old one is as it was
    verify_failed,   // the new file read back differs from what was written
    damaged,         // the file's cluster chain is damaged: nothing is written
};

struct ImageError {
    ImageFault fault = ImageFault::read_failed;
    std::string line;                // what the user is told: "kvxcfg: ..." without a line feed
    std::vector<std::string> paths;  // several: each file found, as IMAGE[@@OFFSET]::/PATH
    int error_number = 0;            // errno of the call that failed, 0 when none
};

// ---- names -----------------------------------------------------------------

// True when `text` names a file inside an image: it holds "::" and no file
// of that name exists.
bool names_file_in_image(std::string_view text);
// Reads IMAGE[@@OFFSET][::PATH] into `name`. A backslash in PATH counts as a
// slash, and a PATH without a leading slash is taken from the root. A name
// of an existing file is the image's whole name, even with :: or @@ in it;
// so is a name with no number after @@.
[[nodiscard]] std::optional<ImageError> parse_image_name(std::string_view text, ImageName& name);
// `name` as the user writes it: IMAGE[@@OFFSET]::PATH (just IMAGE[@@OFFSET] without a path).
std::string image_name_text(const ImageName& name);
// What the run tells of `error`: its line on standard error; no KVX.COM
// found is the usual missing-file row first, several are listed one a line.
Fault image_fault(const ImageError& error);

// ---- finding and reading ---------------------------------------------------

// Completes `name`: with a path, the file system that holds that file (each
// one in turn when no offset is given); without one, KVX.COM in any letter
// case anywhere (root directories first). The file's own name in the path
// becomes the one the image stores. What a killed save left beside the file
// goes into name.killed; a file that a killed save left only under its .OLD
// name is found there.
[[nodiscard]] std::optional<ImageError> locate_in_image(ImageName& name);

// The bytes of the file `name` (a located one; the .OLD file of a killed
// save when the file itself is missing).
[[nodiscard]] std::optional<ImageError> read_from_image(const ImageName& name, std::vector<std::uint8_t>& bytes);
// Whether the file that read_from_image would read holds just `bytes`
// (`same`), compared a piece at a time: the file is not held in memory.
[[nodiscard]] std::optional<ImageError> image_file_holds(const ImageName& name, std::span<const std::uint8_t> bytes,
                                                         bool& same);

// ---- locking and writing ---------------------------------------------------

// The image file held open with an OFD write lock over all of it and an
// exclusive flock(2) lock, from its
// construction to its destruction. While it is held, a PC emulator (which
// locks its images) cannot start on the image, and the saves of this process
// into that image use it: a second lock of this process on the same file
// would conflict with it. Locks of several images nest: the latest is the
// one used.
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
// record lock, an OFD lock or a flock(2) lock); a
// file system without locks is used without one.
[[nodiscard]] std::optional<ImageError> lock_image(const std::string& image, std::optional<ImageLock>& lock);

// What a killed save left beside the file, and what the next run that
// writes will do with it, in one line; empty when it left nothing.
std::string killed_save_note(const ImageName& name);
// Finishes or rolls back what a killed save left (the lock on the image
// held): the .OLD file gets the file's name back when the file is missing,
// and every other name the save left is removed. `said` becomes the line that
// tells what was done (empty when there was nothing to do).
[[nodiscard]] std::optional<ImageError> clean_up_killed_save(ImageName& name, std::string& said);

// Replaces the file `name` by `bytes`. First the file's cluster chain is
// checked against its directory entry's size (core/fat_chain): a damaged
// chain is refused (damaged) with nothing written. Then the new file is
// written under a temporary name KVXnnnnn.TMP in its directory, read back and
// compared, and put in the old one's place (the old file renamed to
// KVXnnnnn.OLD, the new one renamed to its name, the old one deleted); last
// the directory and the new file are read back through mtools (a difference
// is verify_failed). At any failure before the new file has its name the image keeps
// the old file and the temporary name is removed. The image is locked for
// the write (by the lock this process holds, else by one of its own). The
// new file has the old one's name as DOS sees it (a long name is kept, an
// 8.3 name stored in lower case comes back in upper case, as DOS writes it)
// and its hidden and system attributes; a file with the DOS read-only
// attribute is not written.
[[nodiscard]] std::optional<ImageError> write_to_image(const ImageName& name, std::span<const std::uint8_t> bytes);

}  // namespace core
