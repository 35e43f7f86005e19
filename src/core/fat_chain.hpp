// core/fat_chain: the cluster chain of one file in a FAT file system, read
// from the file allocation table itself.
//
// Before a file in a disk image is replaced its chain is checked: removing
// a file over a chain that loops, leaves the file system or runs into
// another file's clusters damages more than the file. Only the first FAT is
// read (the boot sector says where it is); a chain is sound when it runs
// from the file's first cluster through clusters in use to an end mark, each
// cluster once, reached from no other chain and holding no other file's or
// directory's first cluster, and has as many clusters as the file's size
// needs.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace core {

enum class ChainFault : std::uint8_t {
    none,
    no_boot_sector,  // the file system's first sector is no FAT boot sector
    loops,           // a cluster of the chain comes again
    out_of_range,    // a cluster number past the file system (or below 2)
    broken,          // the chain runs into a free or a bad cluster
    shared,          // another chain leads into this one
    wrong_length,    // the chain's length does not fit the file's size
};

struct ChainCheck {
    ChainFault fault = ChainFault::none;
    std::uint64_t clusters = 0;  // wrong_length: the clusters of the chain
    std::uint64_t needed = 0;    // wrong_length: the clusters the file's size needs
};

// Checks the chain that begins at cluster `first` (0: an empty file) of the
// FAT file system at byte `offset` of the open image `fd`, for a file of
// `size` bytes; `other_firsts` are the first clusters of the file system's
// other files and directories (a chain that one of them starts inside is
// shared, though no FAT entry leads into it). A FAT that cannot be read is
// no_boot_sector.
ChainCheck check_chain(int fd, std::uint64_t offset, std::uint32_t first, std::uint64_t size,
                       std::span<const std::uint32_t> other_firsts = {});

// The fault in words ("its cluster chain loops"); empty for none.
std::string chain_fault_text(const ChainCheck& check);

}  // namespace core
