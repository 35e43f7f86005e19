// Sectors are 512 bytes here, as partition tables count them.
#include "core/partition_table.hpp"

#include <algorithm>
#include <array>
#include <optional>

#include "core/boot_sector.hpp"
#include "core/byte_order.hpp"
#include "core/file_descriptor.hpp"

namespace core {

namespace {

constexpr std::size_t sector_size = 512;

using Sector = std::array<std::uint8_t, sector_size>;

bool read_sector(int fd, std::uint64_t number, Sector& sector) {
    const std::optional<std::size_t> count = read_fully_at(fd, sector, static_cast<off_t>(number * sector_size));
    return count == sector.size();
}

bool has_signature(const Sector& sector) { return sector[510] == 0x55 && sector[511] == 0xAA; }

struct PartitionEntry {
    std::uint8_t type = 0;     // 0: unused
    std::uint32_t first = 0;   // first sector, relative to the table's base
    std::uint32_t count = 0;   // sectors
};

PartitionEntry partition_entry(const Sector& table, std::size_t index) {
    const std::size_t at = 446 + index * 16;
    return {table[at + 4], get_u32(table, at + 8), get_u32(table, at + 12)};
}

bool is_fat_type(std::uint8_t type) {
    constexpr std::array<std::uint8_t, 6> fat_types{0x01, 0x04, 0x06, 0x0B, 0x0C, 0x0E};
    return std::ranges::find(fat_types, type) != fat_types.end();
}

bool is_extended_type(std::uint8_t type) { return type == 0x05 || type == 0x0F || type == 0x85; }

// The FAT partitions of the chain of extended boot records that starts at
// sector `base`: each record holds one logical partition and the link to the
// next record, both counted from the start of the extended partition.
void add_logical_partitions(int fd, std::uint64_t base, std::vector<FatFileSystem>& systems) {
    std::uint64_t record = base;
    std::vector<std::uint64_t> read;  // records read: a chain that leads back to one ends there
    for (int count = 0; count < 128 && std::ranges::find(read, record) == read.end(); ++count) {
        read.push_back(record);
        Sector sector{};
        if (!read_sector(fd, record, sector) || !has_signature(sector)) return;
        const PartitionEntry logical = partition_entry(sector, 0);
        if (is_fat_type(logical.type) && logical.count != 0)
            systems.push_back({(record + logical.first) * sector_size, std::uint64_t{logical.count} * sector_size});
        const PartitionEntry next = partition_entry(sector, 1);
        if (!is_extended_type(next.type) || next.first == 0) return;
        record = base + next.first;
    }
}

std::vector<FatFileSystem> fat_partitions(int fd, const Sector& table) {
    std::vector<FatFileSystem> systems;
    for (std::size_t index = 0; index < 4; ++index) {
        const PartitionEntry entry = partition_entry(table, index);
        if (entry.count == 0 || entry.first == 0) continue;
        if (is_fat_type(entry.type))
            systems.push_back({std::uint64_t{entry.first} * sector_size, std::uint64_t{entry.count} * sector_size});
        if (is_extended_type(entry.type)) add_logical_partitions(fd, entry.first, systems);
    }
    return systems;
}

}  // namespace

std::vector<FatFileSystem> fat_file_systems(int fd) {
    Sector first{};
    if (!read_sector(fd, 0, first)) return {};
    if (read_boot_sector(first)) return {FatFileSystem{}};
    if (has_signature(first)) return fat_partitions(fd, first);
    return {};
}

}  // namespace core
