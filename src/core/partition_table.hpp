// core/partition_table: where the FAT file systems of a disk image begin.
//
// An image is either one FAT file system from its first byte (a floppy, a
// superfloppy: its first sector is a boot sector with a BIOS parameter
// block), or a hard disk whose partition table (MBR, with the chain of
// extended boot records behind an extended partition) lists FAT partitions.
// Only the image's sectors are read here; nothing runs mtools.
#pragma once

#include <cstdint>
#include <vector>

namespace core {

// The byte offsets of the FAT file systems of the open image `fd`: {0} for a
// whole-disk FAT file system, else those of the FAT partitions (types 01, 04,
// 06, 0B, 0C, 0E; logical ones in extended partitions too), in table order.
// Empty when there are none.
std::vector<std::uint64_t> fat_file_systems(int fd);

}  // namespace core
