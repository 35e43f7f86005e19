/*
 * Loads one FAT copy into memory and follows cluster chains through it. Walks mark their clusters
 * in a shared owners table, so a later walk notices when it runs into an earlier chain or into
 * itself. chain_led_into reads that table, so it belongs after the walks.
 */
#include "core/fat_chain.hpp"

#include <unistd.h>

#include "core/byte_order.hpp"
#include "core/file_descriptor.hpp"

namespace core {

std::uint32_t Fat::entry(std::uint32_t cluster) const {
    if (geometry.bits == 12) {
        // Two 12-bit entries share three bytes: cluster 4 reads the word at byte 6 and keeps its
        // low 12 bits, cluster 5 the word at byte 7 and keeps its high 12.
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
    // Tested before the table is allocated, so an oversized FAT claims no memory.
    if (geometry.fat_bytes() > largest_fat || copy >= geometry.fat_count) return std::nullopt;
    Fat fat{geometry, std::vector<std::uint8_t>(geometry.fat_bytes())};
    const std::optional<std::size_t> read =
        read_fully_at(fd, fat.table, static_cast<off_t>(offset + geometry.fat_at(copy)));
    if (!read || *read != fat.table.size()) return std::nullopt;
    return fat;
}

ChainWalk walk_chain(const Fat& fat, std::uint32_t first, std::uint32_t owner, ClusterOwners& owners) {
    ChainWalk walk;
    std::uint32_t cluster = first;
    for (;;) {
        walk.at = cluster;
        // Must come before owners is indexed; a first cluster of 0 ends here too.
        if (!fat.in_range(cluster)) {
            walk.fault = ChainFault::out_of_range;
            return walk;
        }
        if (owners[cluster] != 0) {
            walk.fault = owners[cluster] == owner ? ChainFault::loops : ChainFault::shared;
            walk.other = owners[cluster];
            return walk;
        }
        // With a nonzero owner no cluster can be claimed twice, so even a looping chain ends the
        // walk.
        owners[cluster] = owner;
        ++walk.clusters;
        const std::uint32_t next = fat.entry(cluster);
        if (next > fat.bad_mark()) return walk;  // an end mark
        if (next == 0 || next == fat.bad_mark()) {
            walk.fault = ChainFault::broken;
            return walk;
        }
        cluster = next;
    }
}

std::uint32_t chain_led_into(const Fat& fat, const ClusterOwners& owners) {
    for (std::uint32_t cluster = 2; cluster <= fat.geometry.last_cluster(); ++cluster) {
        if (owners[cluster] != 0) continue;
        const std::uint32_t next = fat.entry(cluster);
        // Free, bad and end entries fail the range test, which also guards the index.
        if (fat.in_range(next) && owners[next] != 0) return owners[next];
    }
    return 0;
}

}  // namespace core
