#include "core/fat_chain.hpp"

#include <unistd.h>

#include <array>

#include "core/byte_order.hpp"
#include "core/file_descriptor.hpp"

namespace core {

std::uint32_t Fat::entry(std::uint32_t cluster) const {
    if (geometry.bits == 12) {
        const std::uint32_t word = get_u16(table, std::size_t{cluster} * 3 / 2);
        return cluster % 2 == 1 ? word >> 4 : word & 0xFFF;
    }
    if (geometry.bits == 16) return get_u16(table, std::size_t{cluster} * 2);
    return get_u32(table, std::size_t{cluster} * 4) & 0x0FFFFFFF;
}

std::uint32_t Fat::bad_mark() const {
    return geometry.bits == 12 ? 0xFF7 : geometry.bits == 16 ? 0xFFF7 : 0x0FFFFFF7;
}

std::optional<Fat> read_fat(int fd, std::uint64_t offset, const BootSector& geometry, std::uint32_t copy) {
    if (geometry.fat_bytes() > largest_fat || copy >= geometry.fat_count) return std::nullopt;
    Fat fat{geometry, std::vector<std::uint8_t>(geometry.fat_bytes())};
    const std::optional<std::size_t> read =
        read_fully_at(fd, fat.table, static_cast<off_t>(offset + geometry.fat_at(copy)));
    if (!read || *read != fat.table.size()) return std::nullopt;
    return fat;
}

ChainWalk walk_chain(const Fat& fat, std::uint32_t first, std::uint64_t limit, std::uint32_t owner,
                     ClusterOwners& owners) {
    ChainWalk walk;
    std::uint32_t cluster = first;
    for (;;) {
        walk.at = cluster;
        if (!fat.in_range(cluster)) {
            walk.fault = ChainFault::out_of_range;
            return walk;
        }
        if (owners[cluster] != 0) {
            walk.fault = owners[cluster] == owner ? ChainFault::loops : ChainFault::shared;
            walk.other = owners[cluster];
            return walk;
        }
        owners[cluster] = owner;
        ++walk.clusters;
        const std::uint32_t next = fat.entry(cluster);
        if (next > fat.bad_mark()) return walk;  // an end mark
        if (next == 0 || next == fat.bad_mark()) {
            walk.fault = ChainFault::broken;
            return walk;
        }
        if (walk.clusters > limit) {  // too long already: no need to go on
            walk.fault = ChainFault::wrong_length;
            return walk;
        }
        cluster = next;
    }
}

std::uint32_t chain_led_into(const Fat& fat, const ClusterOwners& owners) {
    for (std::uint32_t cluster = 2; cluster <= fat.geometry.last_cluster(); ++cluster) {
        if (owners[cluster] != 0) continue;
        const std::uint32_t next = fat.entry(cluster);
        if (fat.in_range(next) && owners[next] != 0) return owners[next];
    }
    return 0;
}

ChainCheck check_chain(int fd, std::uint64_t offset, std::uint32_t first, std::uint64_t size,
                       std::span<const std::uint32_t> other_firsts) {
    std::array<std::uint8_t, boot_sector_size> sector{};
    const std::optional<std::size_t> got = read_fully_at(fd, sector, static_cast<off_t>(offset));
    const std::optional<BootSector> boot =
        got && *got == sector.size() ? read_boot_sector(sector) : std::nullopt;
    const std::optional<Fat> fat = boot ? read_fat(fd, offset, *boot, 0) : std::nullopt;
    if (!fat) return {ChainFault::no_boot_sector};
    const std::uint64_t cluster_bytes = boot->cluster_bytes();
    const std::uint64_t needed = (size + cluster_bytes - 1) / cluster_bytes;
    if (first == 0) return needed == 0 ? ChainCheck{} : ChainCheck{ChainFault::wrong_length, 0, needed};
    ClusterOwners owners(std::size_t{boot->last_cluster()} + 1, 0);
    const ChainWalk walk = walk_chain(*fat, first, needed, 1, owners);
    if (walk.fault == ChainFault::wrong_length || (walk.fault == ChainFault::none && walk.clusters != needed))
        return {ChainFault::wrong_length, walk.clusters, needed};
    if (walk.fault != ChainFault::none) return {walk.fault};
    for (const std::uint32_t other : other_firsts)
        if (fat->in_range(other) && owners[other] != 0) return {ChainFault::shared};
    if (fat->in_range(boot->root_cluster) && owners[boot->root_cluster] != 0) return {ChainFault::shared};
    if (chain_led_into(*fat, owners) != 0) return {ChainFault::shared};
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
