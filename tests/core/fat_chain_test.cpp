// The cluster chain check on file systems that mkfs.fat makes, of each FAT
// width, with the chain then damaged by writing the FAT directly.
#include "core/fat_chain.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <string>

#include "core/file_descriptor.hpp"
#include "sample_file.hpp"
#include "support/disk_images.hpp"
#include "support/e2e_fixture.hpp"

namespace {

using core::ChainFault;

// Makes FAT images with mkfs.fat, overwrites single FAT entries and checks which fault
// core::check_chain names. image_with_file builds the image, first_cluster_of finds where a chain
// starts, set_entry or set_fat12_entry damages it, and check opens the result read-only. Each
// width has one image path and damage stays in it, so a test rebuilds the image before the next
// damage. A start cluster found earlier stays usable because each rebuild repeats the same steps.
class FatChain : public kvxtest::ScratchRun {
protected:
    // An image of `bits`-bit FAT holding FILE.BIN of `size` bytes and ANOTHER.BIN behind it.
    std::string image_with_file(int bits, std::size_t size) {
        const std::string image = (dir() / ("fat" + std::to_string(bits) + ".img")).string();
        // With -C, mkfs.fat creates the image itself and refuses a path that exists, so a rebuild
        // needs the old one gone.
        std::filesystem::remove(image);
        // In KiB. With one-sector clusters the size must suit the width: FAT12 has fewer than 4085
        // clusters and FAT32 at least 65525. Here the sectors number 2880, 40000 and 132000.
        const std::string kib = bits == 32 ? "66000" : bits == 16 ? "20000" : "1440";
        kvxtest::tool_output({"mkfs.fat", "-C", "-F", std::to_string(bits), "-s", "1", image, kib});
        kvxtest::put_file(image, "/FILE.BIN", kvxsample::Bytes(size, 'f'));
        kvxtest::put_file(image, "/ANOTHER.BIN", kvxsample::Bytes(100, 'a'));
        return image;
    }
    static core::ChainCheck check(const std::string& image, std::uint32_t first, std::uint64_t size) {
        const core::Fd file(::open(image.c_str(), O_RDONLY | O_CLOEXEC));
        return core::check_chain(file.get(), 0, first, size);
    }
};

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
        EXPECT_EQ(check(image, first, size).fault, ChainFault::none);
        EXPECT_EQ(check(image, 0, 0).fault, ChainFault::none) << "an empty file has no chain";
        // The chain is untouched; only the claimed size grows, to 2058 bytes, which is 10 more
        // than four clusters hold.
        const core::ChainCheck longer = check(image, first, size + 512);
        EXPECT_EQ(longer.fault, ChainFault::wrong_length);
        EXPECT_EQ(core::chain_fault_text(longer), "its cluster chain holds 4 clusters, but its size needs 5");

        const auto set = [&](std::uint32_t cluster, std::uint32_t value) {
            if (bits == 12) {
                kvxtest::set_fat12_entry(image, cluster, static_cast<std::uint16_t>(value));
            } else {
                set_entry(image, bits, cluster, value);
            }
        };
        set(first + 2, first);  // the third cluster leads back to the first
        // This and the later damages count on FILE.BIN lying in consecutive clusters, first to
        // first + 3.
        EXPECT_EQ(check(image, first, size).fault, ChainFault::loops);
        image = image_with_file(bits, size);
        set(first + 1, 0);
        // Entry 0 marks a free cluster, so the chain stops without an end mark.
        EXPECT_EQ(check(image, first, size).fault, ChainFault::broken);
        image = image_with_file(bits, size);
        set(first + 1, bits == 12 ? 0xFEF : bits == 16 ? 0xFFEF : 0x0FFFFFEF);
        // These values are the highest below the reserved range, so they read as cluster numbers,
        // yet lie far beyond the image: 0xFEF is 4079, on a disk of 2880 sectors.
        EXPECT_EQ(check(image, first, size).fault, ChainFault::out_of_range);
        image = image_with_file(bits, size);
        set(kvxtest::first_cluster_of(image, "/ANOTHER.BIN"), first + 2);
        // FILE.BIN's own chain is still sound here; the fault shows only by following the other
        // file's chain into it.
        EXPECT_EQ(check(image, first, size).fault, ChainFault::shared);
        image = image_with_file(bits, size);
        const std::uint32_t another = kvxtest::first_cluster_of(image, "/ANOTHER.BIN");
        const core::Fd file(::open(image.c_str(), O_RDONLY | O_CLOEXEC));
        EXPECT_EQ(core::check_chain(file.get(), 0, first, size, std::array{another, first + 1}).fault, ChainFault::shared)
            << "another entry starts inside the chain";
        // The control for the check above: with first + 1 left out, the same image passes, so that
        // start alone made the chain shared.
        EXPECT_EQ(core::check_chain(file.get(), 0, first, size, std::array{another}).fault, ChainFault::none);
    }
}

// A FAT32 root directory is a chain of its own that no directory entry
// names: a file's chain that runs into it is shared.
TEST_F(FatChain, AChainIntoTheRootDirectoryOfFat32IsShared) {
    // 600 bytes need two clusters, and the redirected chain has two as well, first and the root
    // directory's one, so its length gives nothing away.
    const std::string image = image_with_file(32, 600);
    const std::uint32_t first = kvxtest::first_cluster_of(image, "/FILE.BIN");
    set_entry(image, 32, first, 2);  // mkfs.fat puts the root directory in cluster 2
    EXPECT_EQ(check(image, first, 600).fault, ChainFault::shared);
}

TEST_F(FatChain, WhatIsNoFatFileSystemCannotBeChecked) {
    const std::string path = (dir() / "zeros.img").string();
    kvxsample::write_file(path, kvxsample::Bytes(64 * 1024, 0));
    // Zeros lack the 0x55 0xAA signature that ends a boot sector.
    EXPECT_EQ(check(path, 2, 100).fault, ChainFault::no_boot_sector);
}

}  // namespace
