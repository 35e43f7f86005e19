// Sectors are 512 bytes here, as partition tables count them.
#include "core/partition_table.hpp"

#include <algorithm>
#include <array>
#include <optional>

#include "core/file_descriptor.hpp"

namespace core {

namespace {

constexpr std::size_t sector_size = 512;

using Sector = std::array<std::uint8_t, sector_size>;

std::uint32_t get_u32(const Sector& bytes, std::size_t offset) {
    return static_cast<std::uint32_t>(bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16) |
           static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
}

std::uint16_t get_u16(const Sector& bytes, std::size_t offset) {
    return static_cast<std::uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

bool read_sector(int fd, std::uint64_t number, Sector& sector) {
    const std::optional<std::size_t> count = read_fully_at(fd, sector, static_cast<off_t>(number * sector_size));
    return count == sector.size();
}

bool has_signature(const Sector& sector) { return sector[510] == 0x55 && sector[511] == 0xAA; }

// A boot sector with a BIOS parameter block: a jump, a sector size of 512
// to 4096 bytes, a power of two sectors per cluster, one or two FATs.
bool is_fat_boot_sector(const Sector& sector) {
    const std::uint16_t bytes_per_sector = get_u16(sector, 11);
    const std::uint8_t per_cluster = sector[13];
    return (sector[0] == 0xEB || sector[0] == 0xE9) &&
           (bytes_per_sector == 512 || bytes_per_sector == 1024 || bytes_per_sector == 2048 ||
            bytes_per_sector == 4096) &&
           per_cluster != 0 && (per_cluster & (per_cluster - 1)) == 0 && get_u16(sector, 14) >= 1 &&
           (sector[16] == 1 || sector[16] == 2);
}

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
void add_logical_partitions(int fd, std::uint64_t base, std::vector<std::uint64_t>& offsets) {
    std::uint64_t record = base;
    for (int count = 0; count < 128; ++count) {  // a chain that loops ends here
        Sector sector{};
        if (!read_sector(fd, record, sector) || !has_signature(sector)) return;
        const PartitionEntry logical = partition_entry(sector, 0);
        if (is_fat_type(logical.type) && logical.count != 0) offsets.push_back((record + logical.first) * sector_size);
        const PartitionEntry next = partition_entry(sector, 1);
        if (!is_extended_type(next.type) || next.first == 0) return;
        record = base + next.first;
    }
}

std::vector<std::uint64_t> fat_partitions(int fd, const Sector& table) {
    std::vector<std::uint64_t> offsets;
    for (std::size_t index = 0; index < 4; ++index) {
        const PartitionEntry entry = partition_entry(table, index);
        if (entry.count == 0 || entry.first == 0) continue;
        if (is_fat_type(entry.type)) offsets.push_back(std::uint64_t{entry.first} * sector_size);
        if (is_extended_type(entry.type)) add_logical_partitions(fd, entry.first, offsets);
    }
    return offsets;
}

}  // namespace

std::vector<std::uint64_t> fat_file_systems(int fd) {
    Sector first{};
    if (!read_sector(fd, 0, first)) return {};
    if (is_fat_boot_sector(first)) return {0};
    if (has_signature(first)) return fat_partitions(fd, first);
    return {};
}

}  // namespace core
