/*
 * Checks that a file's cluster chain in a FAT file system agrees with its size and belongs to it
 * alone, using nothing but reads at given offsets. check_chain has read_fat derive the layout from
 * the boot sector and load the first FAT into a Fat, then follow walks the chain and marks its
 * clusters in a bit vector. That vector then serves to find other chains that run into this one.
 * The first fault found ends the check, and chain_fault_text turns it into words.
 */
#include "core/fat_chain.hpp"

#include <unistd.h>

#include <array>
#include <optional>
#include <vector>

#include "core/file_descriptor.hpp"

namespace core {

namespace {

constexpr std::uint64_t largest_fat = 256u << 20;  // bytes of one FAT read into memory at most

// Little-endian, with no bounds check: the caller must make sure that at + 1 lies inside `bytes`.
std::uint32_t get_u16(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at] | bytes[at + 1] << 8);
}

std::uint32_t get_u32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return get_u16(bytes, at) | get_u16(bytes, at + 2) << 16;
}

// One FAT file system's table, read whole.
struct Fat {
    int bits = 12;                     // 12, 16 or 32
    std::uint32_t last_cluster = 1;    // the highest cluster number in the file system
    std::uint64_t cluster_bytes = 0;
    std::vector<std::uint8_t> table;   // the first FAT

    std::uint32_t entry(std::uint32_t cluster) const {
        // Two 12-bit entries share three bytes: cluster 4 takes the low 12 bits of the word at
        // byte 6, cluster 5 the high 12 bits of the word at byte 7.
        if (bits == 12) {
            const std::uint32_t word = get_u16(table, cluster * 3 / 2);
            return cluster % 2 == 1 ? word >> 4 : word & 0xFFF;
        }
        if (bits == 16) return get_u16(table, cluster * 2);
        // The top four bits of a FAT32 entry are reserved and not part of the cluster number.
        return get_u32(table, cluster * 4) & 0x0FFFFFFF;
    }
    // Values above this mark end a chain, so follow needs just this one number per FAT width.
    std::uint32_t bad_mark() const { return bits == 12 ? 0xFF7 : bits == 16 ? 0xFFF7 : 0x0FFFFFF7; }
    bool in_range(std::uint32_t cluster) const { return cluster >= 2 && cluster <= last_cluster; }
};

// The table from the boot sector's BIOS parameter block; nullopt when the
// sector is none or the table cannot be read.
std::optional<Fat> read_fat(int fd, std::uint64_t offset) {
    std::array<std::uint8_t, 512> boot{};
    const std::optional<std::size_t> got = read_fully_at(fd, boot, static_cast<off_t>(offset));
    if (!got || *got != boot.size()) return std::nullopt;
    const std::uint32_t sector_bytes = get_u16(boot, 11), per_cluster = boot[13], reserved = get_u16(boot, 14);
    const std::uint32_t fats = boot[16], root_entries = get_u16(boot, 17);
    const std::uint64_t total = get_u16(boot, 19) != 0 ? get_u16(boot, 19) : get_u32(boot, 32);
    const std::uint64_t per_fat = get_u16(boot, 22) != 0 ? get_u16(boot, 22) : get_u32(boot, 36);
    // Sector and cluster sizes are divisors below, so zeros have to be refused first.
    if (sector_bytes < 512 || per_cluster == 0 || fats == 0 || per_fat == 0) return std::nullopt;
    const std::uint64_t root_sectors = (root_entries * 32u + sector_bytes - 1) / sector_bytes;
    const std::uint64_t system_sectors = reserved + fats * per_fat + root_sectors;
    // Without the first test the unsigned subtraction below would wrap around.
    if (total <= system_sectors || per_fat * sector_bytes > largest_fat) return std::nullopt;
    const std::uint64_t clusters = (total - system_sectors) / per_cluster;
    Fat fat;
    // The cluster count alone decides the width. A floppy with 2880 sectors, 1 reserved, two FATs
    // of 9 and 224 root entries (14 sectors) has 2880 - 33 = 2847 clusters, hence FAT12.
    fat.bits = clusters < 4085 ? 12 : clusters < 65525 ? 16 : 32;
    // Numbering starts at 2, so 2847 clusters end at number 2848; the cap stays below the FAT32
    // bad mark.
    fat.last_cluster = static_cast<std::uint32_t>(std::min<std::uint64_t>(clusters + 1, 0x0FFFFFF6));
    fat.cluster_bytes = std::uint64_t{sector_bytes} * per_cluster;
    // The table must hold an entry for every cluster.
    if ((std::uint64_t{fat.last_cluster} + 1) * static_cast<std::uint64_t>(fat.bits) / 8 + 2 > per_fat * sector_bytes)
        return std::nullopt;
    fat.table.resize(per_fat * sector_bytes);
    const std::optional<std::size_t> read =
        read_fully_at(fd, fat.table, static_cast<off_t>(offset + std::uint64_t{reserved} * sector_bytes));
    if (!read || *read != fat.table.size()) return std::nullopt;
    return fat;
}

// The clusters of the chain, in order, or the fault that stops it.
ChainFault follow(const Fat& fat, std::uint32_t first, std::uint64_t needed, std::vector<bool>& in_chain,
                  std::uint64_t& count) {
    std::uint32_t cluster = first;
    for (;;) {
        // Must come before in_chain is indexed, as the vector ends at last_cluster.
        if (!fat.in_range(cluster)) return ChainFault::out_of_range;
        if (in_chain[cluster]) return ChainFault::loops;
        in_chain[cluster] = true;
        ++count;
        const std::uint32_t next = fat.entry(cluster);
        if (next > fat.bad_mark()) return ChainFault::none;  // an end mark
        if (next == 0 || next == fat.bad_mark()) return ChainFault::broken;
        // Tested after the end marks, so `count` stops at needed + 1 however long the chain is.
        if (count > needed) return ChainFault::wrong_length;  // too long already: no need to go on
        cluster = next;
    }
}

}  // namespace

ChainCheck check_chain(int fd, std::uint64_t offset, std::uint32_t first, std::uint64_t size,
                       std::span<const std::uint32_t> other_firsts) {
    const std::optional<Fat> fat = read_fat(fd, offset);
    if (!fat) return {ChainFault::no_boot_sector};
    const std::uint64_t needed = (size + fat->cluster_bytes - 1) / fat->cluster_bytes;
    // An empty file has no first cluster, which is right only for size 0.
    if (first == 0) return needed == 0 ? ChainCheck{} : ChainCheck{ChainFault::wrong_length, 0, needed};
    std::vector<bool> in_chain(std::uint64_t{fat->last_cluster} + 1, false);
    std::uint64_t count = 0;
    const ChainFault fault = follow(*fat, first, needed, in_chain, count);
    if (fault == ChainFault::wrong_length || (fault == ChainFault::none && count != needed))
        return {ChainFault::wrong_length, count, needed};
    if (fault != ChainFault::none) return {fault};
    // A chain that starts inside this one has no table entry pointing there, so the scan below
    // would miss it. The file's own first cluster must not be in the list, or it would count as
    // shared.
    for (const std::uint32_t other : other_firsts)
        if (fat->in_range(other) && in_chain[other]) return {ChainFault::shared};
    // With the chain 5, 6, 7, an entry of 6 in cluster 20 means that another chain joins it.
    for (std::uint32_t cluster = 2; cluster <= fat->last_cluster; ++cluster) {
        const std::uint32_t next = fat->entry(cluster);
        if (!in_chain[cluster] && fat->in_range(next) && in_chain[next]) return {ChainFault::shared};
    }
    return {};
}

std::string chain_fault_text(const ChainCheck& check) {
    switch (check.fault) {
    case ChainFault::none: return {};
    case ChainFault::no_boot_sector: return "its file allocation table cannot be read";
    case ChainFault::loops: return "its cluster chain loops";
    case ChainFault::out_of_range: return "its cluster chain runs past the end of the file system";
    case ChainFault::broken: return "its cluster chain runs into a free or bad cluster";
    case ChainFault::shared: return "its cluster chain is shared with another file";
    case ChainFault::wrong_length:
        return "its cluster chain holds " + std::to_string(check.clusters) + " clusters, but its size needs " +
               std::to_string(check.needed);
    }
    return {};
}

}  // namespace core
