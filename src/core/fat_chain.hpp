// core/fat_chain: cluster chains in a FAT file system, read from the file
// allocation table itself.
//
// A chain is sound when it runs from the file's first cluster through
// clusters in use to an end mark, each cluster once, reached from no other
// chain and holding no other file's or directory's first cluster, and has as
// many clusters as the file's size needs. The walk here is the one that the
// whole file system check (core/fat_volume) makes for every entry.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/boot_sector.hpp"

namespace core {

constexpr std::uint64_t largest_fat = 256u << 20;  // bytes of one FAT copy read into memory at most

// One copy of a file system's table, read whole.
struct Fat {
    BootSector geometry;
    std::vector<std::uint8_t> table;  // fat_bytes() bytes

    std::uint32_t entry(std::uint32_t cluster) const;  // the next cluster, 0 (free), or a bad or end mark
    std::uint32_t bad_mark() const;                    // above it: end marks
    bool in_range(std::uint32_t cluster) const { return cluster >= 2 && cluster <= geometry.last_cluster(); }
};

// Copy `copy` of the table of the file system at byte `offset` of `fd`;
// nullopt when it is larger than largest_fat or cannot be read whole.
std::optional<Fat> read_fat(int fd, std::uint64_t offset, const BootSector& geometry, std::uint32_t copy);

enum class ChainFault : std::uint8_t {
    none,
    loops,           // a cluster of the chain comes again
    out_of_range,    // a cluster number past the file system (or below 2)
    broken,          // the chain runs into a free or a bad cluster
    shared,          // another chain leads into this one
};

// Clusters claimed by chains walked so far: owners[cluster] is 0 (none) or
// the number of the chain that holds it; last_cluster() + 1 of them.
using ClusterOwners = std::vector<std::uint32_t>;

struct ChainWalk {
    ChainFault fault = ChainFault::none;
    std::uint64_t clusters = 0;           // clusters claimed (the one at fault not counted unless broken)
    std::uint32_t at = 0;                 // the cluster where the fault shows
    std::uint32_t other = 0;              // shared: the chain it runs into
};

// Walks the chain from `first`, claiming its clusters for chain `owner`
// (1 and up); it stops at the end mark or at the first fault. Whether the
// chain's length fits a file's size is the caller's to judge.
ChainWalk walk_chain(const Fat& fat, std::uint32_t first, std::uint32_t owner, ClusterOwners& owners);

// The chain that a cluster held by no chain (a lost one, still in use)
// leads into: the first such in cluster order, 0 when none does.
std::uint32_t chain_led_into(const Fat& fat, const ClusterOwners& owners);

}  // namespace core
