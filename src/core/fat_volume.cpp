// core/fat_volume: the tree read folder by folder (breadth first), every
// chain claimed in one table of owners, the FAT copies compared a block at a
// time.

#include "core/fat_volume.hpp"

#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <deque>

#include "core/byte_order.hpp"
#include "core/fat_chain.hpp"
#include "core/file_descriptor.hpp"
#include "core/text.hpp"

namespace core {

namespace {

constexpr std::uint32_t root_owner = 1;
constexpr std::size_t entry_bytes = 32;
constexpr std::uint8_t long_name_attributes = 0x0F, volume_label = 0x08, folder = 0x10;

// The image's size in bytes: a regular file's, or a block device's.
std::optional<std::uint64_t> image_size(int fd) {
    struct stat st{};
    if (::fstat(fd, &st) != 0) return std::nullopt;
    if (S_ISBLK(st.st_mode)) {
        std::uint64_t bytes = 0;
        if (::ioctl(fd, BLKGETSIZE64, &bytes) != 0) return std::nullopt;
        return bytes;
    }
    return static_cast<std::uint64_t>(st.st_size);
}

// Reads `into` whole from byte `at`; the caller keeps it inside the image.
// errno tells why it fails (0: the image ended early, as when it shrinks
// meanwhile).
bool read_at(int fd, std::uint64_t at, std::span<std::uint8_t> into) {
    errno = 0;
    const std::optional<std::size_t> got = read_fully_at(fd, into, static_cast<off_t>(at));
    return got && *got == into.size();
}

// "it cannot be read: Input/output error", after a failed read_at.
std::string unreadable(std::string_view what) {
    std::string text = std::string(what) + " cannot be read";
    if (errno != 0) text += std::string(": ") + std::strerror(errno);
    return text;
}

std::string with_count(std::uint64_t count, std::string_view one, std::string_view many) {
    return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

// ---- names -----------------------------------------------------------------

// The 8.3 name of a directory entry, as DOS shows it ("KVX.COM"); the NT
// lower-case flags (byte 12) apply only to the long form.
std::string short_name(std::span<const std::uint8_t> entry, bool lower_flags) {
    const bool lower_base = lower_flags && (entry[12] & 0x08) != 0, lower_ext = lower_flags && (entry[12] & 0x10) != 0;
    const auto part = [&](std::size_t from, std::size_t count, bool lower) {
        std::string text;
        for (std::size_t i = from; i < from + count; ++i) {
            char ch = static_cast<char>(i == 0 && entry[0] == 0x05 ? 0xE5 : entry[i]);
            if (lower && ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
            text.push_back(ch);
        }
        while (!text.empty() && text.back() == ' ') text.pop_back();
        return text;
    };
    std::string name = part(0, 8, lower_base);
    const std::string extension = part(8, 3, lower_ext);
    if (!extension.empty()) name += "." + extension;
    return name;
}

std::uint8_t short_name_checksum(std::span<const std::uint8_t> entry) {
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < 11; ++i) sum = static_cast<std::uint8_t>(((sum & 1) << 7) + (sum >> 1) + entry[i]);
    return sum;
}

void append_utf8(std::string& text, std::uint32_t code) {
    if (code < 0x80) {
        text.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        text.push_back(static_cast<char>(0xC0 | code >> 6));
        text.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        text.push_back(static_cast<char>(0xE0 | code >> 12));
        text.push_back(static_cast<char>(0x80 | (code >> 6 & 0x3F)));
        text.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        text.push_back(static_cast<char>(0xF0 | code >> 18));
        text.push_back(static_cast<char>(0x80 | (code >> 12 & 0x3F)));
        text.push_back(static_cast<char>(0x80 | (code >> 6 & 0x3F)));
        text.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

// The long name that VFAT entries in front of a short entry spell: each
// holds 13 UTF-16 units and its place (1 to 20, the last one flagged 0x40),
// and they come last part first.
struct LongName {
    std::array<std::uint16_t, 20 * 13> units{};
    int parts = 0;     // 0: none being read
    int expected = 0;  // the part that must come next
    std::uint8_t checksum = 0;

    void reset() { parts = expected = 0; }
    void add(std::span<const std::uint8_t> entry) {
        const int place = entry[0] & 0x1F;
        if ((entry[0] & 0x40) != 0) {
            if (place == 0 || place > 20) return reset();
            parts = expected = place;
            checksum = entry[13];
        } else if (parts == 0 || place != expected || entry[13] != checksum) {
            return reset();
        }
        constexpr std::array<std::size_t, 13> at{1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
        for (std::size_t i = 0; i < at.size(); ++i)
            units[static_cast<std::size_t>(place - 1) * 13 + i] = get_u16(entry, at[i]);
        --expected;
    }
    // The name for the short entry that follows, if the parts were whole and are its.
    std::optional<std::string> take(std::span<const std::uint8_t> entry) {
        const bool whole = parts != 0 && expected == 0 && checksum == short_name_checksum(entry);
        const int count = parts;
        reset();
        if (!whole) return std::nullopt;
        std::string name;
        for (std::size_t i = 0; i < static_cast<std::size_t>(count) * 13; ++i) {
            std::uint32_t unit = units[i];
            if (unit == 0 || unit == 0xFFFF) break;
            if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < static_cast<std::size_t>(count) * 13 &&
                units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
                unit = 0x10000 + ((unit - 0xD800) << 10) + (units[++i] - 0xDC00u);
            }
            append_utf8(name, unit);
        }
        return name;
    }
};

// The next component of a path ("/DOS/KVX.COM" -> "DOS"), taken off it.
std::string_view take_component(std::string_view& path) {
    while (!path.empty() && path.front() == '/') path.remove_prefix(1);
    const std::string_view component = path.substr(0, path.find('/'));
    path.remove_prefix(component.size());
    return component;
}

// ---- the walk ----------------------------------------------------------------

// A folder still to be read: the fixed root (first 0), the FAT32 root or a subfolder.
struct Folder {
    std::uint32_t first = 0;           // its first cluster; 0: the fixed root of FAT12/16
    std::uint64_t clusters = 0;        // of its chain, checked already
    std::string path, short_path;      // "" for the root
    std::uint32_t owner = root_owner;  // its number in `owners`
};

// One check's state: the table, who holds each cluster, what was read, what is still to be read.
struct Walk {
    int fd = -1;                 // the image
    std::uint64_t offset = 0;    // bytes: where the file system starts in it
    const Fat& fat;              // the first copy
    ClusterOwners owners;        // 1: the root; entry k of result.entries: k + 2
    VolumeCheck result;
    std::deque<Folder> folders;  // read in turn, so that no depth of folders is too deep

    const BootSector& boot() const { return fat.geometry; }
    std::string owner_path(std::uint32_t owner) const {
        return owner == root_owner ? "/" : result.entries[owner - 2].path;
    }
    void fail(std::string path, std::string what) { result.fault = VolumeFault{std::move(path), std::move(what)}; }
};

// The fault of a chain whose walk stopped early, in words said of its entry.
std::string walk_fault_text(const Walk& walk, const ChainWalk& chain) {
    const bool at_start = chain.clusters == 0 || (chain.fault == ChainFault::broken && chain.clusters == 1);
    switch (chain.fault) {
    case ChainFault::out_of_range:
        return at_start ? "its chain starts outside the file system's clusters"
                        : "its chain runs past the end of the file system";
    case ChainFault::loops: return "its chain loops";
    case ChainFault::shared:
        return (at_start ? "its chain starts inside the chain of " : "its chain runs into the chain of ") +
               walk.owner_path(chain.other);
    case ChainFault::broken: {
        const std::string_view kind = walk.fat.entry(chain.at) == 0 ? "free" : "bad";
        return (at_start ? "its chain starts at a " : "its chain runs into a ") + std::string(kind) + " cluster";
    }
    default: return "its chain cannot be followed";
    }
}

// Whether the folder `owner` holds the folder `inside` (or is it).
bool holds(const Walk& walk, std::uint32_t owner, const std::string& inside) {
    if (owner == root_owner) return true;
    const std::string& path = walk.result.entries[owner - 2].path;
    return inside == path || inside.starts_with(path + "/");
}

// Checks the chain of the entry just read (the last of result.entries), and
// queues it when it is a folder.
void check_entry(Walk& walk, const Folder& in) {
    VolumeEntry& entry = walk.result.entries.back();
    const auto owner = static_cast<std::uint32_t>(walk.result.entries.size() + 1);
    const std::uint64_t cluster_bytes = walk.boot().cluster_bytes();
    const std::uint64_t needed = (std::uint64_t{entry.size} + cluster_bytes - 1) / cluster_bytes;
    if (entry.first_cluster == 0) {
        if (entry.directory) return walk.fail(entry.path, "it is a folder with no clusters");
        if (entry.size != 0) return walk.fail(entry.path, "its size is " + with_count(entry.size, "byte", "bytes") +
                                                              " but it has no clusters");
        return;
    }
    if (entry.directory && walk.fat.in_range(entry.first_cluster)) {
        const std::uint32_t other = walk.owners[entry.first_cluster];
        if (other != 0 && holds(walk, other, in.path))
            return walk.fail(entry.path, other == root_owner ? "it leads back into the root folder, which holds it"
                                                             : "it leads back into " + walk.owner_path(other) +
                                                                   ", a folder that holds it");
    }
    const ChainWalk chain = walk_chain(walk.fat, entry.first_cluster, owner, walk.owners);
    if (chain.fault != ChainFault::none) return walk.fail(entry.path, walk_fault_text(walk, chain));
    entry.clusters = chain.clusters;
    if (entry.directory) {
        walk.folders.push_back({entry.first_cluster, chain.clusters, entry.path, entry.short_path, owner});
    } else if (chain.clusters != needed) {
        walk.fail(entry.path, "its size is " + with_count(entry.size, "byte", "bytes") + ", which needs " +
                                  with_count(needed, "cluster", "clusters") + ", but its chain holds " +
                                  std::to_string(chain.clusters));
    }
}

// Reads the entries of one stretch of a folder (a cluster, or the fixed
// root); false once the folder's end mark or a fault is met.
bool read_entries(Walk& walk, const Folder& in, std::span<const std::uint8_t> bytes, LongName& long_name) {
    for (std::size_t at = 0; at + entry_bytes <= bytes.size(); at += entry_bytes) {
        const std::span<const std::uint8_t> raw = bytes.subspan(at, entry_bytes);
        const std::uint8_t attributes = raw[11];
        if (raw[0] == 0x00) return false;  // no entries behind this one
        if (raw[0] == 0xE5) {
            long_name.reset();
            continue;
        }
        if (attributes == long_name_attributes) {
            long_name.add(raw);
            continue;
        }
        std::optional<std::string> long_form = long_name.take(raw);
        if ((attributes & volume_label) != 0) continue;
        const std::string name = short_name(raw, false);
        if (name == "." || name == "..") continue;
        VolumeEntry entry;
        entry.path = in.path + "/" + (long_form ? *long_form : short_name(raw, true));
        entry.short_path = in.short_path + "/" + name;
        entry.directory = (attributes & folder) != 0;
        entry.first_cluster = get_u16(raw, 26);
        if (walk.boot().bits == 32) entry.first_cluster |= std::uint32_t{get_u16(raw, 20)} << 16;
        entry.size = entry.directory ? 0 : get_u32(raw, 28);
        walk.result.entries.push_back(std::move(entry));
        check_entry(walk, in);
        if (walk.result.fault) return false;
    }
    return true;
}

void read_folder(Walk& walk, const Folder& in) {
    LongName long_name;
    const std::string path = in.path.empty() ? "/" : in.path;
    if (in.first == 0) {
        std::vector<std::uint8_t> bytes(walk.boot().root_bytes());
        if (!read_at(walk.fd, walk.offset + walk.boot().root_at(), bytes))
            return walk.fail(path, unreadable("it"));
        read_entries(walk, in, bytes, long_name);
        return;
    }
    std::vector<std::uint8_t> bytes(walk.boot().cluster_bytes());
    std::uint32_t cluster = in.first;
    for (std::uint64_t count = 0; count < in.clusters; ++count, cluster = walk.fat.entry(cluster)) {
        if (!read_at(walk.fd, walk.offset + walk.boot().cluster_at(cluster), bytes))
            return walk.fail(path, unreadable("it"));
        if (!read_entries(walk, in, bytes, long_name)) return;
    }
}

// ---- the file system as a whole ------------------------------------------------

// Whether every other FAT copy holds the same entries as `fat`, the first
// (entries 0 and 1, which hold marks and no chain, aside), read a block at a
// time. Without mirroring the other copies are not kept and not compared.
std::optional<std::string> compare_copies(int fd, std::uint64_t offset, const Fat& fat) {
    const BootSector& boot = fat.geometry;
    if (!boot.mirrored) return std::nullopt;
    const std::uint64_t from = 2 * static_cast<std::uint64_t>(boot.bits) / 8;
    const std::uint64_t to = ((std::uint64_t{boot.last_cluster()} + 1) * static_cast<std::uint64_t>(boot.bits) + 7) / 8;
    std::vector<std::uint8_t> block(1 << 16);
    for (std::uint32_t copy = 1; copy < boot.fat_count; ++copy) {
        for (std::uint64_t at = from; at < to; at += block.size()) {
            const std::span<std::uint8_t> part(block.data(), std::min<std::uint64_t>(block.size(), to - at));
            if (!read_at(fd, offset + boot.fat_at(copy) + at, part))
                return unreadable("its file allocation table");
            if (!std::equal(part.begin(), part.end(), fat.table.begin() + static_cast<std::ptrdiff_t>(at)))
                return "its copies of the file allocation table disagree";
        }
    }
    return std::nullopt;
}

// The geometry, checked against the partition and the image; a fault's text otherwise.
std::optional<std::string> read_geometry(int fd, std::uint64_t offset, std::optional<std::uint64_t> length,
                                         BootSector& boot) {
    const std::optional<std::uint64_t> size = image_size(fd);
    if (!size) return unreadable("the image");
    if (offset >= *size || *size - offset < boot_sector_size) return "the image ends before its boot sector";
    if (length && *length < boot_sector_size)
        return "its partition (" + with_count(*length, "byte", "bytes") + ") cannot hold a file system";
    std::array<std::uint8_t, boot_sector_size> sector{};
    if (!read_at(fd, offset, sector)) return unreadable("its boot sector");
    const std::optional<BootSector> read = read_boot_sector(sector);
    if (!read) return "its first sector is no FAT boot sector";
    boot = *read;
    const std::string bytes = with_count(boot.system_bytes(), "byte", "bytes");
    if (length && boot.system_bytes() > *length)
        return "its file system (" + bytes + ") is larger than its partition (" + std::to_string(*length) + " bytes)";
    if (boot.system_bytes() > *size - offset)
        return "its file system (" + bytes + ") runs past the end of the image, which holds " +
               std::to_string(*size - offset) + " bytes of it";
    // mtools reads the active copy but writes only the first: a write would
    // land in a table that mtools itself does not read back.
    if (!boot.mirrored && boot.active_fat != 0)
        return "its file allocation table is not mirrored and copy " + std::to_string(boot.active_fat + 1) +
               " is the active one, which mtools reads but does not write";
    if (boot.fat_bytes() > largest_fat)
        return "its file allocation table (" + std::to_string(boot.fat_bytes()) +
               " bytes) is larger than the 256 MB this program checks";
    return std::nullopt;
}

}  // namespace

VolumeCheck check_volume(int fd, std::uint64_t offset, std::optional<std::uint64_t> length) {
    VolumeCheck check;
    BootSector boot;
    if (std::optional<std::string> fault = read_geometry(fd, offset, length, boot)) {
        // Cut short: the file system fits its partition but not the image.
        const std::uint64_t held = image_size(fd).value_or(0) - offset;
        const bool cut_short = boot.system_bytes() > held && !(length && boot.system_bytes() > *length);
        check.fault = VolumeFault{"", std::move(*fault), cut_short};
        return check;
    }
    check.cluster_bytes = boot.cluster_bytes();
    errno = 0;
    const std::optional<Fat> fat = read_fat(fd, offset, boot, 0);
    if (!fat) {
        check.fault = VolumeFault{"", unreadable("its file allocation table")};
        return check;
    }
    if (std::optional<std::string> fault = compare_copies(fd, offset, *fat)) {
        check.fault = VolumeFault{"", std::move(*fault)};
        return check;
    }
    Walk walk{fd, offset, *fat, ClusterOwners(std::size_t{boot.last_cluster()} + 1, 0), std::move(check), {}};
    Folder root;
    if (boot.bits == 32) {
        const ChainWalk chain = walk_chain(*fat, boot.root_cluster, root_owner, walk.owners);
        if (chain.fault != ChainFault::none) {
            walk.fail("/", walk_fault_text(walk, chain));
            return std::move(walk.result);
        }
        root.first = boot.root_cluster;
        root.clusters = chain.clusters;
    }
    walk.folders.push_back(root);
    while (!walk.folders.empty() && !walk.result.fault) {
        const Folder next = std::move(walk.folders.front());
        walk.folders.pop_front();
        read_folder(walk, next);
    }
    if (!walk.result.fault) {
        if (const std::uint32_t into = chain_led_into(*fat, walk.owners); into != 0)
            walk.fail(walk.owner_path(into), "a chain that no entry names leads into its chain");
    }
    return std::move(walk.result);
}

const VolumeEntry* find_entry(const VolumeCheck& check, std::string_view path) {
    for (const VolumeEntry& entry : check.entries) {
        std::string_view wanted = path, long_path = entry.path, short_path = entry.short_path;
        bool same = true;
        for (;;) {
            const std::string_view part = take_component(wanted), long_part = take_component(long_path),
                                   short_part = take_component(short_path);
            if (part.empty() || long_part.empty()) {
                same = part.empty() && long_part.empty();
                break;
            }
            if (!same_ignoring_case(part, long_part) && !same_ignoring_case(part, short_part)) {
                same = false;
                break;
            }
        }
        if (same) return &entry;
    }
    return nullptr;
}

std::string volume_fault_line(std::string_view image, const VolumeFault& fault) {
    std::string line(image);
    line += ": ";
    if (!fault.path.empty()) line += fault.path + ": ";
    if (fault.cut_short) return line + fault.what + ": the image is cut short: use a whole copy of it";
    return line + fault.what + ": repair the file system (fsck.fat) first";
}

}  // namespace core
