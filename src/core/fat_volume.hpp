// core/fat_volume: a whole FAT file system checked before anything is
// written into it, read from the image's own bytes (no tool runs).
//
// The check reads the boot sector, the file allocation table and every
// directory of the tree once. The file system is sound when its geometry
// fits inside its partition (when the table gives the partition's length)
// and inside the image; every FAT copy agrees (on FAT32 with mirroring off
// the first copy alone counts, and it must be the active one: mtools 4.0.32
// follows the active copy when it reads but allocates and frees in the first
// alone, so with another copy active no write could be read back); and the
// chain of every file and folder (the FAT32 root included) starts at a
// cluster in use, ends, stays inside the file system, meets no other chain,
// and for a file holds as many clusters as its size needs; no folder leads
// back into a folder that holds it. The first fault found ends the check.
//
// Limits as elsewhere: one FAT of at most 256 MB is read into memory.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace core {

// A file or folder of the tree ("." and "..", deleted entries and volume
// labels are none).
struct VolumeEntry {
    std::string path;               // from "/", its long names where it has them: "/Dos/Notes.txt"
    std::string short_path;         // the same in 8.3 names as stored: "/DOS/NOTES.TXT"
    std::uint32_t first_cluster = 0;
    std::uint32_t size = 0;         // bytes, as the directory entry holds it (0 for a folder)
    bool directory = false;
    std::uint64_t clusters = 0;     // clusters of its chain
};

struct VolumeFault {
    std::string path;  // the entry at fault ("/" for the root folder); empty: the file system as a whole
    std::string what;  // in the program's words: "its chain starts at a free cluster"
    bool cut_short = false;  // the image ends before its file system does: only a whole copy mends that
};

struct VolumeCheck {
    std::vector<VolumeEntry> entries;  // in the order read: the root's entries, then each folder's, folder by folder
    std::optional<VolumeFault> fault;  // none: sound; with one, `entries` end at the entry at fault
    std::uint64_t cluster_bytes = 0;   // bytes of one cluster; 0 when the geometry was refused
};

// Checks the FAT file system at byte `offset` of the open image `fd`, which
// is `length` bytes long when a partition table (or the caller) says so.
// Reads only through pread, never outside the image.
VolumeCheck check_volume(int fd, std::uint64_t offset, std::optional<std::uint64_t> length);

// The entry at `path` ("/DOS/KVX.COM"), matched by its long or its 8.3 names
// in any letter case; nullptr when there is none.
const VolumeEntry* find_entry(const VolumeCheck& check, std::string_view path);

// The line that refuses a write: "dos.img: /A.TXT: its chain starts at a free
// cluster: repair the file system (fsck.fat) first". `image` is the image's
// name as the user gave it; the caller puts the program's name in front.
std::string volume_fault_line(std::string_view image, const VolumeFault& fault);

}  // namespace core
