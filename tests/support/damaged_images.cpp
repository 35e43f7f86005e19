/*
 * Builds FAT12, FAT16 and FAT32 test images with mkfs.fat and mtools, bare or inside a partition,
 * and writes one chosen peculiarity or fault into each. The work runs in a fixed order: format the
 * image, fill it with the same four files, then change it, because the changes look up the
 * clusters of those files. Ordinary content goes in through mtools under the image's mtools name,
 * while damage is written as raw bytes at the image's path plus its offset. Each kind of damage
 * also returns the fault text that describes it, so the figures in those texts depend on the file
 * sizes and the cluster size chosen here.
 */
#include "support/damaged_images.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <stdexcept>

#include "core/boot_sector.hpp"
#include "core/byte_order.hpp"
#include "core/fat_chain.hpp"
#include "core/file_descriptor.hpp"
#include "support/disk_images.hpp"

namespace kvxtest {

namespace {

namespace fs = std::filesystem;

// Together with the sector size this puts a partitioned file system at byte 2048 * 512 = 1048576.
constexpr std::uint32_t first_sector = 2048;  // of the FAT partition
// Used for partition tables and image lengths; offsets inside a file system come from the geometry
// in its boot sector.
constexpr std::uint32_t sector_size = 512;

// ---- bytes of the image ------------------------------------------------------

std::vector<std::uint8_t> read_bytes(const std::string& image, std::uint64_t at, std::size_t count) {
    const core::Fd file(::open(image.c_str(), O_RDONLY | O_CLOEXEC));
    std::vector<std::uint8_t> bytes(count);
    const std::optional<std::size_t> got =
        file.valid() ? core::read_fully_at(file.get(), bytes, static_cast<off_t>(at)) : std::nullopt;
    // An empty optional is unequal to any count, so a file that did not open, a failed read and a
    // short read all throw here.
    if (got != count) throw std::runtime_error("cannot read " + image);
    return bytes;
}

// Opens without O_CREAT or O_TRUNC: the image must exist already, and the bytes around the written
// range stay as they are.
void write_bytes(const std::string& image, std::uint64_t at, std::span<const std::uint8_t> bytes) {
    const core::Fd file(::open(image.c_str(), O_WRONLY | O_CLOEXEC));
    if (!file.valid() || !core::write_fully_at(file.get(), bytes, static_cast<off_t>(at)))
        throw std::runtime_error("cannot write " + image);
}

void write_u16(const std::string& image, std::uint64_t at, std::uint16_t value) {
    std::array<std::uint8_t, 2> bytes{};
    core::put_u16(bytes, 0, value);
    write_bytes(image, at, bytes);
}

void write_u32(const std::string& image, std::uint64_t at, std::uint32_t value) {
    std::array<std::uint8_t, 4> bytes{};
    core::put_u32(bytes, 0, value);
    write_bytes(image, at, bytes);
}

// Reads the boot sector afresh on each call, so it works on nothing but the image's path and
// offset, and throws when no FAT file system starts there.
core::BootSector geometry(const BuiltImage& image) {
    const std::vector<std::uint8_t> sector = read_bytes(image.path, image.offset, core::boot_sector_size);
    const std::optional<core::BootSector> boot = core::read_boot_sector(sector);
    if (!boot) throw std::runtime_error("no FAT boot sector in " + image.mtools_name);
    return *boot;
}

// ---- the FAT and the directory entries ---------------------------------------

// Sets FAT entry `cluster` in copy `copy` (none: in every copy).
void set_fat_entry(const BuiltImage& image, std::uint32_t cluster, std::uint32_t value,
                   std::optional<std::uint32_t> copy = std::nullopt) {
    const core::BootSector boot = geometry(image);
    // Copies count from 0 here, so `copy` 1 is the second table. Without `copy`, each table gets
    // the same value and the copies keep agreeing.
    for (std::uint32_t fat = 0; fat < boot.fat_count; ++fat) {
        if (copy && fat != *copy) continue;
        const std::uint64_t table = image.offset + boot.fat_at(fat);
        // A FAT12 entry is 12 bits, so two neighbours share a byte: cluster 2 starts at byte 3 and
        // cluster 3 at byte 4 (9 / 2). An odd cluster takes the upper 12 bits of the word read
        // there, an even one the lower 12.
        if (boot.bits == 12) {
            const std::uint64_t at = table + std::uint64_t{cluster} * 3 / 2;
            // The word is read first because four of its bits belong to the neighbouring entry.
            // Writing without them would damage a second chain.
            const std::uint32_t old = core::get_u16(read_bytes(image.path, at, 2), 0);
            const std::uint32_t word =
                cluster % 2 == 1 ? (old & 0x000F) | (value << 4) : (old & 0xF000) | (value & 0x0FFF);
            write_u16(image.path, at, static_cast<std::uint16_t>(word));
        } else if (boot.bits == 16) {
            write_u16(image.path, table + std::uint64_t{cluster} * 2, static_cast<std::uint16_t>(value));
        } else {
            // The top four bits of a FAT32 entry are reserved and not part of the cluster number,
            // so they keep their old value.
            const std::uint64_t at = table + std::uint64_t{cluster} * 4;
            const std::uint32_t old = core::get_u32(read_bytes(image.path, at, 4), 0);
            write_u32(image.path, at, (old & 0xF0000000) | (value & 0x0FFFFFFF));
        }
    }
}

// The clusters of a chain, as the first FAT holds it.
std::vector<std::uint32_t> chain_from(const BuiltImage& image, std::uint32_t first) {
    const core::Fd file(::open(image.path.c_str(), O_RDONLY | O_CLOEXEC));
    const std::optional<core::Fat> fat = core::read_fat(file.get(), image.offset, geometry(image), 0);
    if (!fat) throw std::runtime_error("cannot read the FAT of " + image.mtools_name);
    // The walk ends at the first value that is no cluster of the file system, such as the end
    // mark. The cap of 100000 makes it end on a looping chain too, and a first cluster out of
    // range gives an empty list.
    std::vector<std::uint32_t> clusters;
    for (std::uint32_t cluster = first; fat->in_range(cluster) && clusters.size() < 100000;
         cluster = fat->entry(cluster))
        clusters.push_back(cluster);
    return clusters;
}

// The first cluster of `path`, as mshowfat lists it (the root folder: FAT32's root cluster).
std::uint32_t first_of(const BuiltImage& image, const std::string& path) {
    // The root cluster means something on FAT32 only; folder_bytes handles the fixed root of FAT12
    // and FAT16 before it asks for a chain.
    return path == "/" ? geometry(image).root_cluster : first_cluster_of(image.mtools_name, path);
}

std::vector<std::uint32_t> chain_of(const BuiltImage& image, const std::string& path) {
    return chain_from(image, first_of(image, path));
}

// The byte ranges of a folder's entries.
std::vector<std::pair<std::uint64_t, std::uint64_t>> folder_bytes(const BuiltImage& image, const std::string& path) {
    const core::BootSector boot = geometry(image);
    // FAT12 and FAT16 keep the root in one fixed area outside the clusters. Any other folder is a
    // chain, and gives one range per cluster in chain order, since the clusters need not be
    // neighbours.
    if (path == "/" && boot.bits != 32) return {{image.offset + boot.root_at(), boot.root_bytes()}};
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
    for (const std::uint32_t cluster : chain_of(image, path))
        ranges.emplace_back(image.offset + boot.cluster_at(cluster), boot.cluster_bytes());
    return ranges;
}

// The byte offset of the 8.3 directory entry of `path` ("/SUB/LOOP"; names in 8.3 form).
std::uint64_t entry_at(const BuiltImage& image, const std::string& path) {
    // The path must start with a slash: "/A.TXT" has its last slash at 0 and so lies in the root,
    // while "/SUB/LOOP" is looked up in "/SUB".
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == 0 ? "/" : path.substr(0, slash), name = path.substr(slash + 1);
    // The stored form is eight characters of name and three of extension, padded with blanks and
    // without the dot: "A.TXT" becomes "A", seven blanks, "TXT". Nothing is put in upper case, so
    // the path must be spelled as the entry is.
    std::string stored(11, ' ');
    const std::size_t dot = name.find('.');
    name.copy(stored.data(), std::min<std::size_t>(8, dot == std::string::npos ? name.size() : dot));
    if (dot != std::string::npos) name.copy(stored.data() + 8, 3, dot + 1);
    for (const auto& [at, count] : folder_bytes(image, folder)) {
        const std::vector<std::uint8_t> bytes = read_bytes(image.path, at, count);
        for (std::size_t entry = 0; entry + 32 <= bytes.size(); entry += 32)
            if (std::equal(stored.begin(), stored.end(), bytes.begin() + static_cast<std::ptrdiff_t>(entry)))
                return at + entry;
    }
    throw std::runtime_error(path + " is not in " + image.mtools_name);
}

// The entry holds the cluster number in two halves, the low word at byte 26 and the high word at
// byte 20. Clusters below 65536 leave the high word 0. The old chain is not freed.
void set_first_cluster(const BuiltImage& image, const std::string& path, std::uint32_t cluster) {
    const std::uint64_t at = entry_at(image, path);
    write_u16(image.path, at + 26, static_cast<std::uint16_t>(cluster));
    write_u16(image.path, at + 20, static_cast<std::uint16_t>(cluster >> 16));
}

void free_chain(const BuiltImage& image, const std::string& path, std::optional<std::uint32_t> copy = std::nullopt) {
    // The whole chain is collected before the first entry is cleared, so clearing does not cut the
    // walk short. It is read from the first FAT even when another copy is cleared, and the
    // directory entry keeps pointing at the freed clusters.
    for (const std::uint32_t cluster : chain_of(image, path)) set_fat_entry(image, cluster, 0, copy);
}

// FAT32's extended flags (bit 7 mirroring off, bits 0-3 the active FAT), in
// the boot sector and in its backup.
void set_fat32_flags(const BuiltImage& image, std::uint16_t flags) {
    // Byte 50 of the boot sector holds the sector number of the backup. With backup sector 6 and
    // 512-byte sectors, the second write goes to byte 6 * 512 + 40 = 3112 of the file system.
    const std::uint16_t backup = core::get_u16(read_bytes(image.path, image.offset + 50, 2), 0);
    write_u16(image.path, image.offset + 40, flags);
    write_u16(image.path, image.offset + std::uint64_t{backup} * geometry(image).sector_bytes + 40, flags);
}

// The entries in use in the root folder (those before its end mark).
std::size_t root_entries_used(const BuiltImage& image) {
    std::size_t used = 0;
    for (const auto& [at, count] : folder_bytes(image, "/")) {
        const std::vector<std::uint8_t> bytes = read_bytes(image.path, at, count);
        for (std::size_t entry = 0; entry + 32 <= bytes.size(); entry += 32) {
            // A first byte of 0 marks the end of the folder. Entries of deleted files and parts of
            // long names come before it and count as used; a full folder has no such mark, and the
            // count is then its whole size.
            if (bytes[entry] == 0) return used;
            ++used;
        }
    }
    return used;
}

// ---- making and filling ------------------------------------------------------

kvxsample::Bytes resident_sample() {
    kvxsample::SampleContents contents;
    // Padded to 2036 bytes, which fills four 512-byte clusters but for 12 bytes. The damage below
    // relies on that size and on a chain of four; the unpadded sample must not be larger, or the
    // subtraction would wrap.
    contents.trailing.assign(2036 - kvxsample::sample_image(contents).size(), 0x90);
    return kvxsample::sample_image(contents);
}

BuiltImage format(const std::string& path, ImageKind kind) {
    // mkfs.fat -C refuses a file that exists already, so one left by an earlier run has to go
    // first.
    fs::remove(path);
    // With one sector per cluster, these sizes keep the cluster count in the range of each FAT
    // width. FAT32 needs at least 65525 clusters, which 66000 KiB (132000 sectors) provides.
    const std::string kib = kind.bits == 32 ? "66000" : kind.bits == 16 ? "20000" : "1440";
    const std::vector<std::string> options{"-F", std::to_string(kind.bits), "-s", "1"};
    BuiltImage image;
    // In a bare image both names are the plain path. Only a partitioned one gets a length and an
    // mtools name that carries the offset.
    image.path = image.mtools_name = path;
    if (!kind.partitioned) {
        std::vector<std::string> arguments{"mkfs.fat", "-C"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.insert(arguments.end(), {path, kib});
        tool_output(arguments);
        return image;
    }
    const auto sectors = static_cast<std::uint32_t>(std::stoul(kib) * 2);
    const std::uint8_t type = kind.bits == 32 ? 0x0C : kind.bits == 16 ? 0x06 : 0x01;
    // The second partition starts right where the FAT partition ends, so the image file goes on
    // past the file system.
    make_hard_disk(path, {{type, first_sector, sectors, 0}, {0x83, first_sector + sectors, 2048, 0}}, options);
    image.offset = std::uint64_t{first_sector} * sector_size;
    image.length = std::uint64_t{sectors} * sector_size;
    image.mtools_name = at_offset(path, image.offset);
    return image;
}

// Files of a folder made here, copied into the image by one mcopy.
void copy_tree(const BuiltImage& image, const fs::path& source, const std::string& into) {
    std::vector<std::string> arguments{"mcopy", "-s", "-i", image.mtools_name};
    for (const fs::directory_entry& entry : fs::directory_iterator(source)) arguments.push_back(entry.path().string());
    // A directory iterator gives its entries in no set order. Sorting gives the entries the same
    // order on each run; the first four arguments are the command and its options and must stay in
    // front.
    std::sort(arguments.begin() + 4, arguments.end());
    arguments.push_back("::" + into);
    tool_output(arguments);
}

// Makes the missing parent folders as well; a size of 0 gives an empty file.
void write_text(const fs::path& path, std::size_t size, char fill) {
    fs::create_directories(path.parent_path());
    kvxsample::write_file(path.string(), kvxsample::Bytes(size, static_cast<std::uint8_t>(fill)));
}

void add_long_names(const BuiltImage& image) {
    put_file(image.mtools_name, "/Long File Name.txt", kvxsample::Bytes(900, 'l'));
    put_file(image.mtools_name, "/Program Files/Read Me First.document", kvxsample::Bytes(1500, 'r'));
    put_file(image.mtools_name, "/readme.txt", kvxsample::Bytes(40, 'm'));
    put_file(image.mtools_name, "/a.b.c.txt", kvxsample::Bytes(1, 'd'));
    // This name has 61 characters. A long-name entry holds 13, so it takes five of them besides
    // the 8.3 entry.
    put_file(image.mtools_name, "/A name long enough to take many entries of its own, 2036.text",
             kvxsample::Bytes(2036, 'n'));
}

void add_deleted_entries(const BuiltImage& image) {
    put_file(image.mtools_name, "/GONE.TXT", kvxsample::Bytes(700, 'g'));
    put_file(image.mtools_name, "/A deleted long name.txt", kvxsample::Bytes(600, 'h'));
    put_file(image.mtools_name, "/OLD/X.TXT", kvxsample::Bytes(100, 'x'));
    // Written before the deletions, so the deleted entries do not simply end the folder.
    put_file(image.mtools_name, "/KEPT.TXT", kvxsample::Bytes(300, 'k'));
    tool_output({"mdel", "-i", image.mtools_name, "::/GONE.TXT", "::/A deleted long name.txt"});
    tool_output({"mdeltree", "-i", image.mtools_name, "::/OLD"});
    // Written after the deletions, so it may take over entries and clusters that they released.
    put_file(image.mtools_name, "/LATER.TXT", kvxsample::Bytes(200, 'z'));
}

void add_many_folders(const BuiltImage& image) {
    const fs::path source = image.path + ".tree";
    // Clears what a run that threw halfway may have left, as its files would be copied along.
    fs::remove_all(source);
    for (int folder = 0; folder < 40; ++folder) {
        const fs::path dir = source / ("D" + std::to_string(100 + folder));
        // Sizes run from 100 to 1543 bytes, so the chains are one to four clusters long. The
        // second file has 0, 1 or 2 bytes, which brings in empty files that own no cluster.
        write_text(dir / "ONE.TXT", 100 + static_cast<std::size_t>(folder) * 37, 'o');
        write_text(dir / "TWO.TXT", static_cast<std::size_t>(folder % 3), 't');
    }
    fs::path nest = source / "N1";
    // Nests twelve folders, N1 to N12, with one file at the bottom.
    for (int depth = 2; depth <= 12; ++depth) nest /= "N" + std::to_string(depth);
    write_text(nest / "DEEP.TXT", 1000, 'p');
    copy_tree(image, source, "/");
    fs::remove_all(source);
}

void add_full_root(const BuiltImage& image) {
    const core::BootSector boot = geometry(image);
    // FAT12 and FAT16 have a fixed number of root entries. A FAT32 root can grow, so there full
    // means exactly two clusters: 2 * 512 / 32 = 32 entries.
    const std::size_t capacity = boot.bits == 32 ? 2 * boot.cluster_bytes() / 32 : boot.root_entries;
    const std::size_t used = root_entries_used(image);
    const fs::path source = image.path + ".root";
    fs::remove_all(source);
    // Names such as F10000.TXT fit the 8.3 form and take one entry each, so the number of files
    // equals the number of free entries. Every seventh file is empty.
    for (std::size_t file = 0; used + file < capacity; ++file)
        write_text(source / ("F" + std::to_string(10000 + file) + ".TXT"), file % 7 == 0 ? 0 : 10 + file, 'f');
    copy_tree(image, source, "/");
    fs::remove_all(source);
    // Catches a root that came out short, or a FAT32 root that grew by another cluster.
    if (root_entries_used(image) != capacity) throw std::runtime_error("the root of " + image.path + " is not full");
}

// At 512 bytes per cluster A.TXT and B.TXT take three clusters each, C.TXT two and the resident
// four. The damage indexes into these chains, so a smaller file here can make its lookups throw.
void fill(BuiltImage& image) {
    put_file(image.mtools_name, "/A.TXT", kvxsample::Bytes(1300, 'a'));
    put_file(image.mtools_name, "/B.TXT", kvxsample::Bytes(1100, 'b'));
    put_file(image.mtools_name, "/SUB/C.TXT", kvxsample::Bytes(700, 'c'));
    image.resident = resident_sample();
    put_file(image.mtools_name, image.resident_path, image.resident);
}

// The highest values below the reserved ones, so they read as links and not as end marks. Each
// lies beyond the clusters of these images: 0xFEF is 4079, and the FAT12 image has only 2880
// sectors.
std::uint32_t past_the_end(int bits) { return bits == 12 ? 0xFEF : bits == 16 ? 0xFFEF : 0x0FFFFFEF; }

// Writes the damage and names the fault it makes.
core::VolumeFault damage(BuiltImage& image, ImageCase what) {
    const core::BootSector boot = geometry(image);
    const std::string kvx = image.resident_path;
    switch (what) {
    case ImageCase::lost_chain:
        // The entry of A.TXT still names its first cluster, which is now free in each copy of the
        // table.
        free_chain(image, "/A.TXT");
        return {"/A.TXT", "its chain starts at a free cluster"};
    case ImageCase::larger_than_partition: {
        // Takes 2048 sectors off the partition and leaves the file system alone: for FAT12, 2880
        // becomes 832. Only partitioned images have a length to read here.
        const std::uint32_t sectors = static_cast<std::uint32_t>(*image.length / sector_size) - 2048;
        // The partition table starts at byte 446 of the disk, and the sector count is at byte 12
        // of its first entry. This offset is from the start of the disk, not of the file system.
        write_u32(image.path, 446 + 12, sectors);
        image.length = std::uint64_t{sectors} * sector_size;
        return {"", "its file system (" + std::to_string(boot.system_bytes()) + " bytes) is larger than its partition (" +
                        std::to_string(*image.length) + " bytes)"};
    }
    case ImageCase::cut_short: {
        // Ends the image 100 bytes into the second of the resident's four clusters, so the cut
        // falls inside a file's data.
        const std::uint64_t end = image.offset + boot.cluster_at(chain_of(image, kvx).at(1)) + 100;
        fs::resize_file(image.path, end);
        return {"", "its file system (" + std::to_string(boot.system_bytes()) +
                        " bytes) runs past the end of the image, which holds " + std::to_string(end - image.offset) +
                        " bytes of it",
                true};
    }
    case ImageCase::second_fat_active:
        // The first table loses the chain while the second, which flags 0x81 make active, keeps
        // it. The fault text counts copies from 1, so table 1 is its copy 2.
        free_chain(image, "/A.TXT", 0);
        set_fat32_flags(image, 0x81);
        return {"", "its file allocation table is not mirrored and copy 2 is the active one, which mtools reads "
                    "but does not write"};
    case ImageCase::fats_disagree:
        // Mirroring stays on here, so the tables ought to be equal.
        free_chain(image, "/A.TXT", 1);
        return {"", "its copies of the file allocation table disagree"};
    case ImageCase::cross_link:
        // B.TXT goes from its own first cluster to the second and third of A.TXT. That is still
        // three clusters, as its 1100 bytes need, so its size gives no second fault.
        set_fat_entry(image, chain_of(image, "/B.TXT").at(0), chain_of(image, "/A.TXT").at(1));
        return {"/B.TXT", "its chain runs into the chain of /A.TXT"};
    case ImageCase::folder_loop: {
        tool_output({"mmd", "-i", image.mtools_name, "::/SUB/LOOP"});
        // The new folder's own cluster must be freed before its entry is changed. Afterwards the
        // path would lead to the chain of /SUB, and that would be freed instead.
        free_chain(image, "/SUB/LOOP");
        set_first_cluster(image, "/SUB/LOOP", first_of(image, "/SUB"));
        return {"/SUB/LOOP", "it leads back into /SUB, a folder that holds it"};
    }
    case ImageCase::chain_loops: {
        const std::vector<std::uint32_t> chain = chain_of(image, kvx);
        // The third cluster links back to the first, so the end mark in the fourth is not reached.
        set_fat_entry(image, chain.at(2), chain.at(0));
        return {kvx, "its chain loops"};
    }
    case ImageCase::chain_into_free:
        // The second cluster's link becomes 0, the mark of a free cluster, so the chain breaks off
        // after two of its four.
        set_fat_entry(image, chain_of(image, kvx).at(1), 0);
        return {kvx, "its chain runs into a free cluster"};
    case ImageCase::chain_past_end:
        set_fat_entry(image, chain_of(image, kvx).at(1), past_the_end(boot.bits));
        return {kvx, "its chain runs past the end of the file system"};
    case ImageCase::wrong_size:
        // Byte 28 of the entry is the file size. 4000 bytes need eight clusters of 512, and the
        // chain keeps its four.
        write_u32(image.path, entry_at(image, kvx) + 28, 4000);
        return {kvx, "its size is 4000 bytes, which needs 8 clusters, but its chain holds 4"};
    case ImageCase::no_clusters:
        // Freed first, because the chain is found through the first cluster that the next line
        // clears. The size stays 2036.
        free_chain(image, kvx);
        set_first_cluster(image, kvx, 0);
        return {kvx, "its size is 2036 bytes but it has no clusters"};
    // An undamaged case that has no branch of its own in build_image ends up here.
    default: throw std::runtime_error("no damage to write");
    }
}

}  // namespace

// The flag is true for the cases that go through damage() and get a fault. It must agree with the
// switch in build_image, so a new case needs a line here and a branch there.
const std::vector<ImageCaseInfo>& image_cases() {
    static const std::vector<ImageCaseInfo> cases{
        {ImageCase::sound, "sound", false},
        {ImageCase::long_names, "long_names", false},
        {ImageCase::deleted_entries, "deleted_entries", false},
        {ImageCase::many_folders, "many_folders", false},
        {ImageCase::full_root, "full_root", false},
        {ImageCase::unmirrored, "unmirrored", false},
        {ImageCase::lost_chain, "lost_chain", true},
        {ImageCase::larger_than_partition, "larger_than_partition", true},
        {ImageCase::cut_short, "cut_short", true},
        {ImageCase::second_fat_active, "second_fat_active", true},
        {ImageCase::fats_disagree, "fats_disagree", true},
        {ImageCase::cross_link, "cross_link", true},
        {ImageCase::folder_loop, "folder_loop", true},
        {ImageCase::chain_loops, "chain_loops", true},
        {ImageCase::chain_into_free, "chain_into_free", true},
        {ImageCase::chain_past_end, "chain_past_end", true},
        {ImageCase::wrong_size, "wrong_size", true},
        {ImageCase::no_clusters, "no_clusters", true},
    };
    return cases;
}

// Gives six kinds, the three FAT widths bare and then the same three partitioned.
std::vector<ImageKind> image_kinds() {
    std::vector<ImageKind> kinds;
    for (const bool partitioned : {false, true})
        for (const int bits : {12, 16, 32}) kinds.push_back({bits, partitioned});
    return kinds;
}

// The flags word exists on FAT32 only, and a partition can be too small only where there is one.
// build_image throws for the other combinations.
bool applies(ImageCase what, ImageKind kind) {
    switch (what) {
    case ImageCase::unmirrored:
    case ImageCase::second_fat_active: return kind.bits == 32;
    case ImageCase::larger_than_partition: return kind.partitioned;
    default: return true;
    }
}

BuiltImage build_image(const std::string& path, ImageCase what, ImageKind kind) {
    if (!applies(what, kind)) throw std::runtime_error("the case does not apply to this kind of image");
    BuiltImage image = format(path, kind);
    fill(image);
    switch (what) {
    case ImageCase::sound: break;
    case ImageCase::long_names: add_long_names(image); break;
    case ImageCase::deleted_entries: add_deleted_entries(image); break;
    case ImageCase::many_folders: add_many_folders(image); break;
    case ImageCase::full_root: add_full_root(image); break;
    case ImageCase::unmirrored:
        // Flags 0x80 turn mirroring off with the first table active. Freeing the chain in the
        // second table then leaves the files readable, so this case gets no fault.
        set_fat32_flags(image, 0x80);
        free_chain(image, "/A.TXT", 1);
        image.fsck_clean = false;  // fsck.fat tells that the copies differ (and takes the first, as mtools does)
        break;
    default: image.fault = damage(image, what);
    }
    return image;
}

void copy_file_system(const BuiltImage& image, const std::string& into) {
    const std::uint64_t size = fs::file_size(image.path);
    // A bare image has no length and is copied to its end. In a partitioned one the length leaves
    // out the partition behind it, and the smaller value counts because a cut image ends before
    // its partition does.
    const std::uint64_t length = image.length ? std::min(*image.length, size - image.offset) : size - image.offset;
    kvxsample::write_file(into, read_bytes(image.path, image.offset, length));
}

}  // namespace kvxtest
