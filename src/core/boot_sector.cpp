/*
 * Turns the raw fields of a boot sector into a geometry, or refuses the sector. The cluster count
 * comes from the space behind the system area, and the FAT width from that count. Only then can
 * the layout be held against the width and the FAT32 fields be read.
 */
#include "core/boot_sector.hpp"

#include <algorithm>

#include "core/byte_order.hpp"

namespace core {

namespace {

constexpr std::uint32_t highest_cluster = 0x0FFFFFF6;  // above: FAT32's reserved, bad and end marks

bool is_power_of_two(std::uint32_t value) { return value != 0 && (value & (value - 1)) == 0; }

int width_for(std::uint64_t clusters) { return clusters < 4085 ? 12 : clusters < 65525 ? 16 : 32; }

}  // namespace

std::uint64_t BootSector::root_bytes() const {
    // Rounds up to whole sectors: 100 entries are 3200 bytes, which take 7 sectors of 512, so 3584
    // bytes.
    const std::uint64_t sectors = (std::uint64_t{root_entries} * 32 + sector_bytes - 1) / sector_bytes;
    return sectors * sector_bytes;
}

std::optional<BootSector> read_boot_sector(std::span<const std::uint8_t> sector) {
    if (sector.size() < boot_sector_size || (sector[0] != 0xEB && sector[0] != 0xE9)) return std::nullopt;
    BootSector boot;
    boot.sector_bytes = get_u16(sector, 11);
    boot.cluster_sectors = sector[13];
    boot.reserved_sectors = get_u16(sector, 14);
    boot.fat_count = sector[16];
    boot.root_entries = get_u16(sector, 17);
    const std::uint32_t short_fat = get_u16(sector, 22);
    // short_fat is kept because the layout check below needs to know which of the two fields gave
    // the size.
    boot.fat_sectors = short_fat != 0 ? short_fat : get_u32(sector, 36);
    boot.total_sectors = get_u16(sector, 19) != 0 ? get_u16(sector, 19) : get_u32(sector, 32);
    // Must come before data_at() and the cluster count: they divide by sector_bytes and
    // cluster_sectors, and a zero in either is refused here.
    if (!is_power_of_two(boot.sector_bytes) || boot.sector_bytes < 512 || boot.sector_bytes > 4096 ||
        !is_power_of_two(boot.cluster_sectors) || boot.reserved_sectors == 0 || boot.fat_count == 0 ||
        boot.fat_count > 2 || boot.fat_sectors == 0)
        return std::nullopt;
    const std::uint64_t system_sectors = boot.data_at() / boot.sector_bytes;
    // Keeps the unsigned subtraction below from wrapping.
    if (boot.total_sectors <= system_sectors) return std::nullopt;
    const std::uint64_t clusters = (boot.total_sectors - system_sectors) / boot.cluster_sectors;
    if (clusters == 0) return std::nullopt;
    boot.bits = width_for(clusters);
    // The layout must be the one of that width: mtools, like DOS, tells
    // FAT32 by its 32-bit FAT size.
    if ((boot.bits == 32) != (short_fat == 0) || (boot.bits == 32 && boot.root_entries != 0)) return std::nullopt;
    // Capped so that last_cluster(), one more than the count, never passes highest_cluster.
    boot.clusters = static_cast<std::uint32_t>(std::min<std::uint64_t>(clusters, highest_cluster - 1));
    // Every cluster needs its entry in each FAT copy.
    if ((std::uint64_t{boot.last_cluster()} + 1) * static_cast<std::uint64_t>(boot.bits) / 8 + 2 > boot.fat_bytes())
        return std::nullopt;
    if (boot.bits == 32) {
        const std::uint16_t flags = get_u16(sector, 40);
        boot.mirrored = (flags & 0x80) == 0;
        boot.active_fat = flags & 0x0F;
        // The top four bits are not part of a FAT32 cluster number.
        boot.root_cluster = get_u32(sector, 44) & 0x0FFFFFFF;
    }
    return boot;
}

}  // namespace core
