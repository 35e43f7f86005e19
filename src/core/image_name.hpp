// core/image_name: a file inside a DOS disk image named as mtools names it
// (IMAGE[@@OFFSET]::/PATH), the image file opened, and the FAT file systems
// it holds.
//
// An image is either one FAT file system from its first byte (a floppy, a
// superfloppy) or a hard disk whose partition table (MBR, with its extended
// partitions) lists FAT partitions; @@OFFSET names the byte offset of one
// FAT file system inside it. What goes wrong with an image is an ImageError
// whose one line is what the user is told.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/fault.hpp"
#include "core/file_descriptor.hpp"

namespace core {

// The file the program edits, as a disk image's directory holds it.
inline constexpr std::string_view resident_file_name = "KVX.COM";

// What a save into an image that was killed before its end left in the
// file's directory (core/killed_save): the new file under a temporary name
// KVXnnnnn.TMP, the old one under KVXnnnnn.OLD.
struct KilledSave {
    std::vector<std::string> names;  // those names, as paths in the file system
    std::string old_file;            // the .OLD file that stands for the file while the file itself is missing
};

struct VolumeCheck;  // core/fat_volume

struct ImageName {
    std::string image;                    // the image file's Linux path
    std::optional<std::uint64_t> offset;  // byte offset of the FAT file system; none: the image as it is
    std::string path;                     // inside the file system, from "/" ("/DOS/KVX.COM"); empty: not yet known
    KilledSave killed = {};               // filled in by locate_in_image
    // The whole check of the file system that locate_in_image made, which
    // the load that follows it reads by; none: not made yet. A save makes
    // its own.
    std::shared_ptr<const VolumeCheck> checked = {};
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
    unknown_listing, // mtools listed something in a form this program does not read
    list_failed,     // mtools could not list a folder of a sound file system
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

// ---- paths inside a file system ---------------------------------------------

// A directory's path as a listing gives it ends with "/".
bool is_directory_entry(std::string_view path);
// The last part of `path` ("KVX.COM" of "/DOS/KVX.COM").
std::string_view leaf_of(std::string_view path);
// The directory that holds `path` ("/" for "/KVX.COM").
std::string parent_of(std::string_view path);
// True when `path` lies in `directory` ("/" or "/DOS", in any letter case):
// directly, or anywhere below it with `recursive`.
bool lies_in(std::string_view path, std::string_view directory, bool recursive);
// `leaf` in `directory`.
std::string joined(const std::string& directory, std::string_view leaf);

// ---- opening ---------------------------------------------------------------

// One file system of an open image: the descriptor and where it starts.
struct FileSystem {
    int fd = -1;
    std::optional<std::uint64_t> offset;  // none: from the image's first byte
    std::optional<std::uint64_t> length;  // bytes of its partition, where the partition table gives them
};

// Opens the image file (a regular file or a block device) with `mode`
// (O_RDONLY or O_RDWR). Writing needs a write permission bit, for a
// privileged user too.
[[nodiscard]] std::optional<ImageError> open_image(const std::string& image, int mode, Fd& file);
// The file systems to look at in the open image `fd`: the one `name` names
// by its offset, or all there are; each with its partition's length where
// the partition table names a partition that starts there.
[[nodiscard]] std::optional<ImageError> file_systems_of(int fd, const ImageName& name, std::vector<FileSystem>& systems);
// The file system `name` names in the open image `fd`, with its partition's length.
FileSystem file_system_of(int fd, const ImageName& name);

}  // namespace core
