// Where the FAT file systems of an image lie, read from images built in
// memory: a boot sector alone, an MBR, extended partitions with their chain
// of boot records, and tables that are damaged or none at all.
#include "core/partition_table.hpp"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <string>
#include <vector>

#include "core/byte_order.hpp"
#include "core/file_descriptor.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;
using core::FatFileSystem;

// Each case builds an image as a byte vector, systems_of copies it into an anonymous memory file,
// and the list that core::fat_file_systems returns is compared with the expected one. An Image
// starts out all zero, and its builder calls chain, so a later call overwrites what an earlier one
// put in the same sector. The builders count in sectors of this size, while expected results are
// in bytes.
constexpr std::size_t sector = 512;

// The parts of a partition entry that the cases vary. The rest of its 16 bytes, the boot flag and
// the CHS addresses, stay zero.
struct Entry {
    std::uint8_t type;
    std::uint32_t first;  // sectors, from the table's base
    std::uint32_t count;
};

// An image of `sectors` sectors; tables are written into it where a case puts them.
struct Image {
    Bytes bytes;
    explicit Image(std::size_t sectors) : bytes(sectors * sector, 0) {}
    // Takes at most four entries, since 446 + 4 * 16 = 510 is where the signature begins. Numbers
    // go in as given; whether they count from the image or from an extended partition is up to the
    // reader of the table.
    Image& table(std::size_t at_sector, std::vector<Entry> entries, bool signature = true) {
        const std::size_t base = at_sector * sector;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            bytes[base + 446 + 16 * i + 4] = entries[i].type;
            core::put_u32(bytes, base + 446 + 16 * i + 8, entries[i].first);
            core::put_u32(bytes, base + 446 + 16 * i + 12, entries[i].count);
        }
        if (signature) {
            bytes[base + 510] = 0x55;
            bytes[base + 511] = 0xAA;
        }
        return *this;
    }
    // A FAT12 floppy's boot sector in sector 0, with `total` sectors.
    Image& boot_sector(std::uint16_t total) {
        bytes[0] = 0xEB;
        bytes[1] = 0x3C;
        bytes[2] = 0x90;
        core::put_u16(bytes, 11, 512);
        bytes[13] = 1;
        core::put_u16(bytes, 14, 1);
        bytes[16] = 2;
        core::put_u16(bytes, 17, 224);
        // The total decides whether there is room for data. One reserved sector, two FATs of 9 and
        // 224 root entries of 32 bytes (14 sectors) take 33 sectors, so 2880 leaves 2847 clusters,
        // while 20 leaves none and the sector does not count as a boot sector.
        core::put_u16(bytes, 19, total);
        bytes[21] = 0xF0;
        core::put_u16(bytes, 22, 9);
        bytes[510] = 0x55;
        bytes[511] = 0xAA;
        return *this;
    }
};

// An empty image skips the write, so the memory file stays at length 0. The check is an EXPECT
// because an ASSERT cannot be used in a function that returns a value.
std::vector<FatFileSystem> systems_of(const Bytes& bytes) {
    const core::Fd file(::memfd_create("image", MFD_CLOEXEC));
    EXPECT_TRUE(bytes.empty() || core::write_fully_at(file.get(), bytes, 0));
    return core::fat_file_systems(file.get());
}

FatFileSystem at(std::uint64_t first, std::uint64_t count) { return {first * sector, count * sector}; }

// In the chain case both links count from the outer extended partition at 32, so they lead to 32 +
// 16 = 48 and 32 + 32 = 64, not to 48 + 32 = 80. Logical partitions count from their own boot
// record: 32 + 4 = 36 and 64 + 4 = 68.
TEST(PartitionTable, FindsTheFatFileSystemsOfEachKindOfImage) {
    const struct {
        const char* name;
        Bytes image;
        std::vector<FatFileSystem> systems;
    } cases[] = {
        {"a floppy: the file system from the first byte, no length", Image(2880).boot_sector(2880).bytes, {{0, {}}}},
        {"every FAT type, in table order, with its length",
         Image(64).table(0, {{0x0C, 40, 8}, {0x01, 8, 8}, {0x06, 16, 4}, {0x04, 20, 4}}).bytes,
         {at(40, 8), at(8, 8), at(16, 4), at(20, 4)}},
        {"the other FAT types", Image(64).table(0, {{0x0B, 8, 8}, {0x0E, 16, 8}}).bytes, {at(8, 8), at(16, 8)}},
        {"other types, and entries of no sectors or at sector 0, are passed over",
         Image(64).table(0, {{0x83, 8, 8}, {0x07, 16, 8}, {0x06, 24, 0}, {0x06, 0, 8}}).bytes, {}},
        {"logical partitions along the chain of extended boot records, counted from the extended one",
         Image(128)
             .table(0, {{0x06, 8, 8}, {0x05, 32, 64}})
             .table(32, {{0x06, 4, 8}, {0x05, 16, 32}})
             .table(48, {{0x83, 4, 4}, {0x05, 32, 16}})
             .table(64, {{0x0B, 4, 12}})
             .bytes,
         {at(8, 8), at(36, 8), at(68, 12)}},
        {"extended types 0F and 85 too", Image(64).table(0, {{0x0F, 8, 16}, {0x85, 32, 16}}).table(8, {{0x01, 2, 4}}).table(32, {{0x0E, 2, 4}}).bytes,
         {at(10, 4), at(34, 4)}},
        {"a boot record that links to itself ends the chain", Image(64).table(0, {{0x05, 8, 16}}).table(8, {{0x06, 2, 4}, {0x05, 0, 16}}).bytes,
         {at(10, 4)}},
        {"a chain that leads back to a record read before ends there, each partition once",
         Image(64).table(0, {{0x05, 8, 16}}).table(8, {{0x06, 2, 4}, {0x05, 4, 8}}).table(12, {{0x01, 1, 2}, {0x05, 4, 8}}).bytes,
         {at(10, 4), at(13, 2)}},
        {"a boot record without its signature ends the chain",
         Image(64).table(0, {{0x05, 8, 16}}).table(8, {{0x06, 2, 4}}, false).bytes, {}},
        {"no signature: no table", Image(64).table(0, {{0x06, 8, 8}}, false).bytes, {}},
        {"a jump and a BIOS parameter block for a file system of no data clusters is no boot sector: its table is read",
         Image(64).boot_sector(20).table(0, {{0x06, 8, 8}}).bytes, {at(8, 8)}},
        {"an image shorter than a sector", Bytes(100, 0), {}},
        {"an empty image", Bytes{}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(systems_of(c.image), c.systems) << c.name;
}

}  // namespace
