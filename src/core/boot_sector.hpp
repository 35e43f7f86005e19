// core/boot_sector: the geometry of a FAT file system as its boot sector's
// BIOS parameter block gives it, with the one set of rules by which a sector
// is taken for a FAT boot sector at all (the partition table's search for a
// whole-disk file system and the file system check both use it).
//
// The file system is, in sectors: the reserved ones (the boot sector
// first), the FAT copies, on FAT12 and FAT16 the fixed root directory, then
// the data clusters, numbered from 2. The FAT's width follows from the count
// of clusters (below 4085: 12 bits, below 65525: 16, else 32); a FAT32 boot
// sector also names the root directory's first cluster and whether the FAT
// copies are mirrored or one of them alone is active.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace core {

constexpr std::size_t boot_sector_size = 512;  // bytes read for the BIOS parameter block

struct BootSector {
    std::uint32_t sector_bytes = 512;    // 512, 1024, 2048 or 4096
    std::uint32_t cluster_sectors = 1;   // a power of two, 1 to 128
    std::uint32_t reserved_sectors = 1;  // 1 and up: the boot sector is one of them
    std::uint32_t fat_count = 2;         // 1 or 2
    std::uint32_t fat_sectors = 0;       // sectors of one FAT copy, 1 and up
    std::uint32_t root_entries = 0;      // FAT12/16: 32-byte entries of the fixed root; FAT32: 0
    std::uint64_t total_sectors = 0;     // of the whole file system
    int bits = 12;                       // 12, 16 or 32
    std::uint32_t clusters = 0;          // data clusters: cluster numbers 2 to clusters + 1
    std::uint32_t root_cluster = 0;      // FAT32: the root directory's first cluster; else 0
    bool mirrored = true;                // false: FAT32 with only `active_fat` in use
    std::uint32_t active_fat = 0;        // 0-15: the FAT in use when not mirrored (may be >= fat_count)

    std::uint64_t cluster_bytes() const { return std::uint64_t{sector_bytes} * cluster_sectors; }
    std::uint64_t fat_bytes() const { return std::uint64_t{fat_sectors} * sector_bytes; }
    std::uint64_t system_bytes() const { return total_sectors * sector_bytes; }
    // Byte offsets from the file system's first byte.
    std::uint64_t fat_at(std::uint32_t copy) const {
        return (std::uint64_t{reserved_sectors} + std::uint64_t{copy} * fat_sectors) * sector_bytes;
    }
    std::uint64_t root_at() const { return fat_at(fat_count); }
    std::uint64_t root_bytes() const;  // FAT12/16: the fixed root's bytes, whole sectors
    std::uint64_t data_at() const { return root_at() + root_bytes(); }
    std::uint32_t last_cluster() const { return clusters + 1; }
    std::uint64_t cluster_at(std::uint32_t cluster) const {
        return data_at() + std::uint64_t{cluster - 2} * cluster_bytes();
    }
};

// The geometry in the sector's first 512 bytes, or nullopt when it is no FAT
// boot sector: a jump instruction first; a sector size, a cluster size, a
// reserved sector count, a FAT count and a FAT size in the ranges above;
// room for data clusters behind the system area; each FAT copy large enough
// for an entry per cluster; and a layout that agrees with the width the
// cluster count gives (a 16-bit FAT size on FAT12/16, a 32-bit one and no
// fixed root on FAT32).
std::optional<BootSector> read_boot_sector(std::span<const std::uint8_t> sector);

}  // namespace core
