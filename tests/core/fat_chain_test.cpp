// The cluster chain walk on file systems that mkfs.fat makes, of each FAT
// width, with the chain then damaged by writing the FAT directly: the walk
// names each fault, and the whole file system check that walks every chain
// with it names the same ones in its words.
#include "core/fat_chain.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <string>

#include "core/fat_volume.hpp"
#include "core/file_descriptor.hpp"
#include "sample_file.hpp"
#include "support/disk_images.hpp"
#include "support/e2e_fixture.hpp"

namespace {

using core::ChainFault;

class FatChain : public kvxtest::ScratchRun {
protected:
    // An image of `bits`-bit FAT holding FILE.BIN of `size` bytes and ANOTHER.BIN behind it.
    std::string image_with_file(int bits, std::size_t size) {
        const std::string image = (dir() / ("fat" + std::to_string(bits) + ".img")).string();
        std::filesystem::remove(image);
        const std::string kib = bits == 32 ? "66000" : bits == 16 ? "20000" : "1440";
        kvxtest::tool_output({"mkfs.fat", "-C", "-F", std::to_string(bits), "-s", "1", image, kib});
        kvxtest::put_file(image, "/FILE.BIN", kvxsample::Bytes(size, 'f'));
        kvxtest::put_file(image, "/ANOTHER.BIN", kvxsample::Bytes(100, 'a'));
        return image;
    }
};

// The first FAT of the image's file system, read as the whole check reads it.
core::Fat first_fat(const std::string& image) {
    const core::Fd file(::open(image.c_str(), O_RDONLY | O_CLOEXEC));
    std::array<std::uint8_t, core::boot_sector_size> sector{};
    EXPECT_EQ(core::read_fully_at(file.get(), sector, 0), sector.size());
    const std::optional<core::BootSector> boot = core::read_boot_sector(sector);
    EXPECT_TRUE(boot);
    std::optional<core::Fat> fat = boot ? core::read_fat(file.get(), 0, *boot, 0) : std::nullopt;
    EXPECT_TRUE(fat);
    return fat ? std::move(*fat) : core::Fat{};
}

// The walk of the chain from `first` as chain 1, in a table where no chain is claimed yet.
core::ChainWalk walk(const core::Fat& fat, std::uint32_t first, core::ClusterOwners& owners) {
    owners.assign(std::size_t{fat.geometry.last_cluster()} + 1, 0);
    return core::walk_chain(fat, first, 1, owners);
}

core::VolumeCheck check(const std::string& image) {
    const core::Fd file(::open(image.c_str(), O_RDONLY | O_CLOEXEC));
    return core::check_volume(file.get(), 0, std::nullopt);
}

// Sets FAT entry `cluster` of every FAT of a FAT16 or FAT32 image.
void set_entry(const std::string& image, int bits, std::uint32_t cluster, std::uint32_t value) {
    const core::Fd file(::open(image.c_str(), O_RDWR | O_CLOEXEC));
    std::array<std::uint8_t, 512> boot{};
    // A failed ASSERT returns from this function only; the calling test goes on.
    ASSERT_EQ(::pread(file.get(), boot.data(), boot.size(), 0), 512);
    const auto u16 = [&](std::size_t at) { return static_cast<std::uint32_t>(boot[at] | boot[at + 1] << 8); };
    // FAT32 keeps 0 in the 16-bit sectors-per-FAT field at 22 and the real count in the 32 bits at
    // 36.
    const std::uint32_t per_fat = u16(22) != 0 ? u16(22) : u16(36) | u16(38) << 16;
    for (std::uint32_t fat = 0; fat < boot[16]; ++fat) {
        // With 32 reserved sectors of 512 bytes and 1000 sectors per FAT, cluster 2 of the second
        // FAT32 copy is at (32 + 1000) * 512 + 8 = 528392. Packed 12-bit entries do not fit this
        // formula.
        const auto at = static_cast<off_t>((u16(14) + fat * per_fat) * u16(11) + cluster * static_cast<std::uint32_t>(bits / 8));
        const std::array<std::uint8_t, 4> bytes{static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                                                static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
        // Low byte first, so a FAT16 entry takes just the first two bytes.
        ASSERT_EQ(::pwrite(file.get(), bytes.data(), static_cast<std::size_t>(bits / 8), at), bits / 8);
    }
}

TEST_F(FatChain, SoundChainsOfEachWidthPassAndEachDamageIsNamed) {
    for (const int bits : {12, 16, 32}) {
        SCOPED_TRACE(std::to_string(bits) + "-bit FAT");
        const std::size_t size = 3 * 512 + 10;  // four clusters of one sector
        std::string image = image_with_file(bits, size);
        const std::uint32_t first = kvxtest::first_cluster_of(image, "/FILE.BIN");
        core::ClusterOwners owners;
        const core::ChainWalk sound = walk(first_fat(image), first, owners);
        EXPECT_EQ(sound.fault, ChainFault::none);
        EXPECT_EQ(sound.clusters, 4u);
        EXPECT_EQ(core::chain_led_into(first_fat(image), owners), 0u) << "no other chain leads into it";
        EXPECT_FALSE(check(image).fault);

        const auto set = [&](std::uint32_t cluster, std::uint32_t value) {
            if (bits == 12) {
                kvxtest::set_fat12_entry(image, cluster, static_cast<std::uint16_t>(value));
            } else {
                set_entry(image, bits, cluster, value);
            }
        };
        const auto expect_fault = [&](ChainFault fault, const char* path, const std::string& what) {
            EXPECT_EQ(walk(first_fat(image), first, owners).fault, fault);
            const core::VolumeCheck whole = check(image);
            ASSERT_TRUE(whole.fault);
            EXPECT_EQ(whole.fault->path, path);
            EXPECT_EQ(whole.fault->what, what);
        };
        set(first + 2, first);  // the third cluster leads back to the first
        expect_fault(ChainFault::loops, "/FILE.BIN", "its chain loops");
        image = image_with_file(bits, size);
        set(first + 1, 0);
        expect_fault(ChainFault::broken, "/FILE.BIN", "its chain runs into a free cluster");
        image = image_with_file(bits, size);
        set(first + 1, bits == 12 ? 0xFEF : bits == 16 ? 0xFFEF : 0x0FFFFFEF);
        expect_fault(ChainFault::out_of_range, "/FILE.BIN", "its chain runs past the end of the file system");

        // Another chain that leads into this one: the walk of that chain
        // meets it, and a scan of the clusters held by no chain finds it.
        image = image_with_file(bits, size);
        const std::uint32_t another = kvxtest::first_cluster_of(image, "/ANOTHER.BIN");
        set(another, first + 2);
        const core::Fat fat = first_fat(image);
        walk(fat, first, owners);
        EXPECT_EQ(core::chain_led_into(fat, owners), 1u);
        const core::ChainWalk into = core::walk_chain(fat, another, 2, owners);
        EXPECT_EQ(into.fault, ChainFault::shared);
        EXPECT_EQ(into.other, 1u);
        expect_fault(ChainFault::none, "/ANOTHER.BIN", "its chain runs into the chain of /FILE.BIN");

        // Another entry that starts inside the chain: its walk meets it at once.
        walk(fat, first, owners);
        const core::ChainWalk inside = core::walk_chain(fat, first + 1, 2, owners);
        EXPECT_EQ(inside.fault, ChainFault::shared);
        EXPECT_EQ(inside.clusters, 0u);
        EXPECT_EQ(inside.other, 1u);
    }
}

// A FAT32 root directory is a chain of its own that no directory entry
// names: a file's chain that runs into it is shared.
TEST_F(FatChain, AChainIntoTheRootDirectoryOfFat32IsShared) {
    const std::string image = image_with_file(32, 600);
    const std::uint32_t first = kvxtest::first_cluster_of(image, "/FILE.BIN");
    set_entry(image, 32, first, 2);  // mkfs.fat puts the root directory in cluster 2
    const core::Fat fat = first_fat(image);
    core::ClusterOwners owners;
    ASSERT_EQ(walk(fat, fat.geometry.root_cluster, owners).fault, ChainFault::none);
    const core::ChainWalk file = core::walk_chain(fat, first, 2, owners);
    EXPECT_EQ(file.fault, ChainFault::shared);
    EXPECT_EQ(file.other, 1u);
    const core::VolumeCheck whole = check(image);
    ASSERT_TRUE(whole.fault);
    EXPECT_EQ(whole.fault->path, "/FILE.BIN");
    EXPECT_EQ(whole.fault->what, "its chain runs into the chain of /");
}

}  // namespace
