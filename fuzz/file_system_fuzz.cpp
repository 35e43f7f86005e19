// Fuzz target: disk images checked whole before a write (core/fat_volume).
//
// The first input byte picks what the rest is:
//   0: the image's bytes themselves;
//   1: edits (two offset bytes, one value byte each) to a sound FAT12 file
//      system of 32 sectors built here, anywhere in it;
//   2: the same edits, kept inside its two FATs.
// Every image is put in an in-memory file and checked, and must give:
//   - the same answer twice;
//   - the same answer when moved behind a partition table that names it, a
//     few sectors on, with other bytes before it and behind its partition
//     (so a read outside the file system or past the partition's length
//     would see other bytes than in the image alone); the partition table
//     itself must give the file system's offset and length;
//   - (2) never "sound" when the first FAT lets a listed file's or folder's
//     chain run into a free cluster before its size is reached, or two
//     chains share a cluster, or the two FATs differ; worked out here with a
//     FAT12 reader of this target's own.
// Reads stay inside the image: AddressSanitizer sees every buffer, and every
// pread is bounded by the file's size. A violation aborts.

#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <vector>

#include "core/byte_order.hpp"
#include "core/fat_volume.hpp"
#include "core/file_descriptor.hpp"
#include "core/partition_table.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

void check(bool condition) {
    if (!condition) std::abort();
}

// ---- the sound file system ------------------------------------------------------

constexpr std::size_t sector = 512;
constexpr std::size_t total_sectors = 32;  // boot, FAT, FAT, root, 28 clusters
constexpr std::size_t fat_at = 512, root_at = 3 * sector, data_at = 4 * sector;

void put16(Bytes& bytes, std::size_t at, std::uint32_t value) {
    core::put_u16(bytes, at, static_cast<std::uint16_t>(value));
}

std::uint32_t fat12(std::span<const std::uint8_t> fat, std::uint32_t cluster) {
    const std::uint32_t word = fat[cluster * 3 / 2] | fat[cluster * 3 / 2 + 1] << 8;
    return cluster % 2 == 1 ? word >> 4 : word & 0xFFF;
}

void set_fat12(Bytes& image, std::uint32_t cluster, std::uint32_t value) {
    for (const std::size_t table : {fat_at, fat_at + sector}) {
        const std::size_t at = table + cluster * 3 / 2;
        std::uint32_t word = image[at] | image[at + 1] << 8;
        word = cluster % 2 == 1 ? (word & 0x000F) | value << 4 : (word & 0xF000) | value;
        put16(image, at, word);
    }
}

void put_entry(Bytes& image, std::size_t at, const char (&name)[12], std::uint8_t attributes, std::uint32_t first,
               std::uint32_t size) {
    for (std::size_t i = 0; i < 11; ++i) image[at + i] = static_cast<std::uint8_t>(name[i]);
    image[at + 11] = attributes;
    put16(image, at + 26, first);
    core::put_u32(image, at + 28, size);
}

// A file or folder of the sound image, by its chain.
struct Known {
    std::uint32_t first;
    std::uint32_t clusters;  // as its size needs
};
constexpr std::array<Known, 5> known{{{2, 3}, {5, 2}, {7, 1}, {8, 1}, {9, 1}}};  // A, B, SUB, SUB/C, the long name

void chain(Bytes& image, const Known& file) {
    for (std::uint32_t i = 0; i < file.clusters; ++i)
        set_fat12(image, file.first + i, i + 1 == file.clusters ? 0xFFF : file.first + i + 1);
}

Bytes sound_image() {
    Bytes image(total_sectors * sector, 0);
    const std::array<std::uint8_t, 3> jump{0xEB, 0x3C, 0x90};
    std::copy(jump.begin(), jump.end(), image.begin());
    put16(image, 11, sector);
    image[13] = 1;                 // sectors per cluster
    put16(image, 14, 1);           // reserved
    image[16] = 2;                 // FATs
    put16(image, 17, 16);          // root entries: one sector
    put16(image, 19, total_sectors);
    image[21] = 0xF8;
    put16(image, 22, 1);           // sectors per FAT
    image[510] = 0x55;
    image[511] = 0xAA;
    for (const std::size_t table : {fat_at, fat_at + sector}) put16(image, table, 0xFFF8), image[table + 2] = 0xFF;
    for (const Known& file : known) chain(image, file);

    put_entry(image, root_at, "KVXTEST    ", 0x08, 0, 0);  // the volume label
    put_entry(image, root_at + 32, "A       TXT", 0x20, 2, 1300);
    put_entry(image, root_at + 64, "B       TXT", 0x20, 5, 1000);
    put_entry(image, root_at + 96, "SUB        ", 0x10, 7, 0);
    put_entry(image, root_at + 128, "\xE5OLD    TXT", 0x20, 12, 5000);  // deleted
    // "Long.txt": one long-name entry, then its short entry.
    const char (&short_name)[12] = "LONG    TXT";
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < 11; ++i)
        sum = static_cast<std::uint8_t>(((sum & 1) << 7) + (sum >> 1) + static_cast<std::uint8_t>(short_name[i]));
    const std::size_t lfn = root_at + 160;
    image[lfn] = 0x41;
    image[lfn + 11] = 0x0F;
    image[lfn + 13] = sum;
    const std::array<std::size_t, 13> places{1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
    const char text[] = "Long.txt";
    for (std::size_t i = 0; i < places.size(); ++i)
        put16(image, lfn + places[i], i < 8 ? static_cast<std::uint32_t>(text[i]) : i == 8 ? 0 : 0xFFFF);
    put_entry(image, root_at + 192, short_name, 0x20, 9, 10);

    const std::size_t sub = data_at + (7 - 2) * sector;
    put_entry(image, sub, ".          ", 0x10, 7, 0);
    put_entry(image, sub + 32, "..         ", 0x10, 0, 0);
    put_entry(image, sub + 64, "C       TXT", 0x20, 8, 400);
    return image;
}

// ---- the checks -------------------------------------------------------------------

core::Fd in_memory(std::span<const std::uint8_t> bytes) {
    core::Fd file(::memfd_create("image", MFD_CLOEXEC));
    check(file.valid());
    check(bytes.empty() || core::write_fully_at(file.get(), bytes, 0));
    return file;
}

bool same(const core::VolumeCheck& a, const core::VolumeCheck& b) {
    if (a.entries.size() != b.entries.size() || a.fault.has_value() != b.fault.has_value()) return false;
    if (a.fault && (a.fault->path != b.fault->path || a.fault->what != b.fault->what)) return false;
    for (std::size_t i = 0; i < a.entries.size(); ++i) {
        const core::VolumeEntry &x = a.entries[i], &y = b.entries[i];
        if (x.path != y.path || x.short_path != y.short_path || x.first_cluster != y.first_cluster ||
            x.size != y.size || x.directory != y.directory || x.clusters != y.clusters)
            return false;
    }
    return true;
}

// The image behind a partition table, `before` sectors on, other bytes
// behind its partition of `length` bytes.
Bytes moved(std::span<const std::uint8_t> image, std::uint32_t before, std::uint64_t length) {
    Bytes disk(before * sector, 0x5A);
    std::fill(disk.begin(), disk.begin() + sector, 0);
    disk[446 + 4] = 0x01;
    core::put_u32(disk, 446 + 8, before);
    core::put_u32(disk, 446 + 12, static_cast<std::uint32_t>(length / sector));
    disk[510] = 0x55;
    disk[511] = 0xAA;
    disk.insert(disk.end(), image.begin(), image.end());
    disk.insert(disk.end(), 3 * sector, 0xA5);
    return disk;
}

void check_moved(std::span<const std::uint8_t> image, std::uint32_t before) {
    const core::Fd alone = in_memory(image);
    const std::uint64_t length = image.size() / sector * sector;
    const core::VolumeCheck whole = core::check_volume(alone.get(), 0, std::nullopt);
    check(same(whole, core::check_volume(alone.get(), 0, std::nullopt)));
    if (length == 0) return;
    const core::VolumeCheck in_length = core::check_volume(alone.get(), 0, length);

    const Bytes disk = moved(image, before, length);
    const core::Fd behind = in_memory(disk);
    const std::vector<core::FatFileSystem> found = core::fat_file_systems(behind.get());
    check(found.size() == 1 && found[0].offset == before * sector && found[0].length == length);
    check(same(in_length, core::check_volume(behind.get(), before * sector, length)));
    // Without a length only the image's end bounds it: the disk without the bytes behind.
    const core::Fd cut = in_memory(std::span(disk).first(disk.size() - 3 * sector));
    check(same(whole, core::check_volume(cut.get(), before * sector, std::nullopt)));
}

// Whether the first FAT lets a known chain run into a free cluster, two
// chains share a cluster, or the FATs differ: the file system must be refused.
bool plainly_damaged(const Bytes& image) {
    const std::span<const std::uint8_t> first(image.data() + fat_at, sector), second(image.data() + fat_at + sector, sector);
    constexpr std::uint32_t last = total_sectors - 4 + 1;
    for (std::uint32_t cluster = 2; cluster <= last; ++cluster)
        if (fat12(first, cluster) != fat12(second, cluster)) return true;
    std::array<int, last + 1> held{};
    for (std::size_t file = 0; file < known.size(); ++file) {
        std::uint32_t cluster = known[file].first;
        for (std::uint32_t count = 0; count < known[file].clusters; ++count) {
            if (cluster < 2 || cluster > last) break;  // past the end: refused too, but not this property's
            if (fat12(first, cluster) == 0) return true;
            if (held[cluster] != 0 && held[cluster] != static_cast<int>(file) + 1) return true;
            held[cluster] = static_cast<int>(file) + 1;
            cluster = fat12(first, cluster);
            if (cluster >= 0xFF8) break;
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t mode = data[0] % 3;
    const std::span<const std::uint8_t> rest(data + 1, size - 1);
    const std::uint32_t before = 1 + (size % 5);
    if (mode == 0) {
        check_moved(rest, before);
        return 0;
    }
    Bytes image = sound_image();
    for (std::size_t at = 0; at + 3 <= rest.size(); at += 3) {
        const std::size_t where = rest[at] | rest[at + 1] << 8;
        const std::size_t place = mode == 1 ? where % image.size() : fat_at + where % (2 * sector);
        image[place] = rest[at + 2];
    }
    check_moved(image, before);
    const core::Fd file = in_memory(image);
    const core::VolumeCheck result = core::check_volume(file.get(), 0, std::nullopt);
    if (rest.size() < 3) check(!result.fault && result.entries.size() == known.size());  // the sound image itself
    if (mode == 2 && plainly_damaged(image)) check(result.fault.has_value());
    return 0;
}
