// Test support: DOS disk images made for a test with the system's own tools
// (mkfs.fat from dosfstools, mtools' mmd and mcopy), and files put into them
// and read back out of them. Every helper throws std::runtime_error with the
// tool's messages when the tool fails.
//
// An image name with @@OFFSET means the FAT file system at that byte offset,
// as mtools writes it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/file_descriptor.hpp"
#include "sample_file.hpp"

namespace kvxtest {

// A 1.44 MB floppy image (or one of `kib` KB), freshly formatted.
void make_floppy(const std::string& path, unsigned kib = 1440);

struct Partition {
    std::uint8_t type = 0x06;  // partition type byte; FAT types are formatted
    std::uint32_t first = 0;   // first sector (of 512 bytes)
    std::uint32_t count = 0;   // sectors
    // For an extended partition (type 05): one logical partition of this
    // type, formatted when it is a FAT type, in its sectors 63 and up.
    std::uint8_t logical_type = 0;
};

// A hard-disk image with a partition table holding `partitions` (at most 4),
// each FAT one formatted. Returns the byte offset of each FAT file system
// (a logical one right after its extended partition), in table order.
// `mkfs_options` go to every mkfs.fat call ("-F", "32", "-s", "1").
std::vector<std::uint64_t> make_hard_disk(const std::string& path, const std::vector<Partition>& partitions,
                                          const std::vector<std::string>& mkfs_options = {});

// IMAGE@@OFFSET.
std::string at_offset(const std::string& image, std::uint64_t offset);

// Puts `bytes` into the image as `path` ("/DOS/KVX.COM"), making its
// directories first; a file already there is replaced.
void put_file(const std::string& image, const std::string& path, const kvxsample::Bytes& bytes);
// The bytes of `path` in the image.
kvxsample::Bytes get_file(const std::string& image, const std::string& path);
// A lock on the image as a PC emulator holds one: an OFD lock on one byte,
// through a descriptor of its own, held until the handle closes.
core::Fd lock_as_an_emulator(const std::string& image);

// Sets entry `cluster` of both FATs of the FAT12 file system `image` (a
// floppy image) to `value`, as a damaged disk would hold it.
void set_fat12_entry(const std::string& image, std::uint32_t cluster, std::uint16_t value);
// Sets the first cluster in the root directory entry of `short_name` (as
// stored: "OTHER   TXT") of the FAT12 or FAT16 file system `image`, as a
// damaged disk would hold it.
void set_root_first_cluster(const std::string& image, const std::string& short_name, std::uint16_t cluster);
// The first cluster of `path` in the image, as mshowfat lists its chain.
std::uint32_t first_cluster_of(const std::string& image, const std::string& path);

// The standard output of a tool (an mtools command, say) run from `arguments`.
std::string tool_output(std::vector<std::string> arguments);

// Every entry of the image's tree, as mdir -b -/ lists it ("::/DOS/", "::/DOS/KVX.COM").
std::vector<std::string> list_image(const std::string& image);

}  // namespace kvxtest
