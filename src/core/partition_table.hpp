// core/partition_table: where the FAT file systems of a disk image begin.
//
// An image is either one FAT file system from its first byte (a floppy, a
// superfloppy: its first sector is a boot sector with a BIOS parameter
// block), or a hard disk whose partition table (MBR, with the chain of
// extended boot records behind an extended partition) lists FAT partitions.
// Only the image's sectors are read here; nothing runs mtools.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace core {

// Where one FAT file system lies in the image.
struct FatFileSystem {
    std::uint64_t offset = 0;             // bytes from the image's first byte
    std::optional<std::uint64_t> length;  // bytes, as the partition table gives it; none for a whole disk
    bool operator==(const FatFileSystem&) const = default;
};

// The FAT file systems of the open image `fd`: {0} for a whole-disk FAT file
// system (its first sector a boot sector by core/boot_sector's rules), else
// the FAT partitions (types 01, 04, 06, 0B, 0C, 0E; logical ones in extended
// partitions too), in table order. Empty when there are none.
std::vector<FatFileSystem> fat_file_systems(int fd);

}  // namespace core
