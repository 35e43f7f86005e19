/*
 * Builds DOS disk images by running mkfs.fat, truncate and mtools as child processes, and writes
 * raw bytes itself for partition tables and deliberate damage. A test first calls make_floppy or
 * make_hard_disk, then hands the image path, or at_offset's name for a partition, to put_file,
 * get_file and the listings, which go through tool(). The two functions that damage an image open
 * the name as a plain file with the boot sector at byte 0, so they cannot take an @@OFFSET name.
 * Nothing is remembered between calls: the image file is the only shared state.
 */
#include "support/disk_images.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <stdexcept>

#include "core/file_descriptor.hpp"
#include "support/pipe_run.hpp"

namespace kvxtest {

namespace {

constexpr std::uint32_t sector_size = 512;

// An extended partition (05) is not among these: make_hard_disk gives it a table of its own
// instead of formatting it.
bool is_fat_type(std::uint8_t type) {
    return type == 0x01 || type == 0x04 || type == 0x06 || type == 0x0B || type == 0x0C || type == 0x0E;
}

// Runs a tool; its standard output, or an exception with its messages
// (unless `may_fail`).
std::string tool(std::vector<std::string> arguments, const kvxsample::Bytes& input = {}, bool may_fail = false) {
    // The first argument is the program itself, so `arguments` must not be empty.
    PipeRun run;
    run.program = arguments.front();
    run.args.assign(arguments.begin() + 1, arguments.end());
    // MTOOLSRC replaces the user's own mtools configuration, so drive settings there cannot change
    // a test; the other variable turns off mtools' sanity checks of the image.
    run.env = {{"MTOOLS_SKIP_CHECK", "1"}, {"MTOOLSRC", "/dev/null"}};
    run.input.assign(input.begin(), input.end());
    // With `may_fail` a non-zero status is accepted, but 127 still throws: a missing tool must not
    // pass for a harmless failure.
    const PipeResult result = run_piped(run);
    // 127: the program could not be started (see run_piped).
    if (result.status == 127 || (result.status != 0 && !may_fail)) {
        std::string command;
        for (const std::string& argument : arguments) command += argument + " ";
        throw std::runtime_error(command + "failed: " + result.err);
    }
    return result.out;
}

// A path in the image as an mtools argument, its pattern characters escaped.
std::string in_image(const std::string& path) {
    // mtools matches names as patterns even when no shell is involved, so "/A[1].TXT" has to go
    // out as "::/A\[1\].TXT" to mean that one file.
    std::string argument = "::";
    for (const char ch : path) {
        if (ch == '[' || ch == ']' || ch == '*' || ch == '?' || ch == '\\') argument.push_back('\\');
        argument.push_back(ch);
    }
    return argument;
}

// Lowest byte first, as the partition table stores its numbers: 2048 (0x800) becomes 00 08 00 00.
void put_u32(std::array<std::uint8_t, sector_size>& sector, std::size_t at, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) sector[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// A partition table sector: entries (type, first, count) and the signature.
std::array<std::uint8_t, sector_size> table_sector(const std::vector<Partition>& entries) {
    std::array<std::uint8_t, sector_size> sector{};
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // Four entries of 16 bytes fill bytes 446 to 509, right up to the signature, hence the
        // limit of four. The fields not set here, such as the boot flag and the
        // cylinder/head/sector addresses, stay zero.
        const std::size_t at = 446 + 16 * i;
        sector[at + 4] = entries[i].type;
        put_u32(sector, at + 8, entries[i].first);
        put_u32(sector, at + 12, entries[i].count);
    }
    sector[510] = 0x55;
    sector[511] = 0xAA;
    return sector;
}

void write_sector(const std::string& path, std::uint64_t number, const std::array<std::uint8_t, sector_size>& bytes) {
    // Opened without O_CREAT or O_TRUNC: the image must exist already, and its other sectors stay
    // as they are.
    const core::Fd file(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
    if (!file.valid() ||
        ::pwrite(file.get(), bytes.data(), bytes.size(), static_cast<off_t>(number * sector_size)) != sector_size)
        throw std::runtime_error("cannot write the partition table of " + path);
}

void format_at(const std::string& path, std::uint64_t first, std::uint32_t count,
               const std::vector<std::string>& options) {
    std::vector<std::string> arguments{"mkfs.fat", "--offset", std::to_string(first)};
    arguments.insert(arguments.end(), options.begin(), options.end());
    // mkfs.fat takes its offset in sectors but its size in blocks of 1 KB, hence the halving:
    // 40000 sectors are passed as 20000. An odd count leaves the last sector unused.
    arguments.insert(arguments.end(), {path, std::to_string(count / 2)});
    tool(std::move(arguments));
}

}  // namespace

void make_floppy(const std::string& path, unsigned kib) { tool({"mkfs.fat", "-C", path, std::to_string(kib)}); }

std::vector<std::uint64_t> make_hard_disk(const std::string& path, const std::vector<Partition>& partitions,
                                          const std::vector<std::string>& mkfs_options) {
    // The image ends with the partition that reaches furthest, whatever their order in the table.
    std::uint64_t end = 0;
    for (const Partition& p : partitions) end = std::max<std::uint64_t>(end, p.first + p.count);
    // This has to come first, as write_sector and mkfs.fat's --offset both work on an existing
    // file.
    tool({"truncate", "-s", std::to_string(end * sector_size), path});
    write_sector(path, 0, table_sector(partitions));
    std::vector<std::uint64_t> offsets;
    for (const Partition& p : partitions) {
        if (is_fat_type(p.type)) {
            format_at(path, p.first, p.count, mkfs_options);
            offsets.push_back(std::uint64_t{p.first} * sector_size);
        }
        if (p.type == 0x05 && p.logical_type != 0) {
            // The extended partition's first sector holds a second table, whose entry counts from
            // that sector. With first 2048 and count 20000, the logical partition starts at sector
            // 2111, has 19937 sectors, and its offset is 1080832. The count must be greater than
            // 63, as the subtraction is unsigned.
            write_sector(path, p.first, table_sector({{p.logical_type, 63, p.count - 63, 0}}));
            if (is_fat_type(p.logical_type)) {
                format_at(path, p.first + 63, p.count - 63, mkfs_options);
                offsets.push_back((std::uint64_t{p.first} + 63) * sector_size);
            }
        }
    }
    return offsets;
}

std::string at_offset(const std::string& image, std::uint64_t offset) {
    return image + "@@" + std::to_string(offset);
}

void put_file(const std::string& image, const std::string& path, const kvxsample::Bytes& bytes) {
    // Starts behind the leading slash, so "/DOS/SUB/X.COM" makes /DOS and then /DOS/SUB, parents
    // first. A directory that could not be made shows up when mcopy fails below.
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        // mmd takes its name as it is; it fails when the directory exists.
        tool({"mmd", "-D", "s", "-i", image, "::" + path.substr(0, slash)}, {}, true);
    tool({"mcopy", "-o", "-i", image, "-", in_image(path)}, bytes);  // -o: over an existing one
}

kvxsample::Bytes get_file(const std::string& image, const std::string& path) {
    // Target "-" sends the file to standard output, which tool() returns byte for byte.
    const std::string bytes = tool({"mcopy", "-i", image, in_image(path), "-"});
    return {bytes.begin(), bytes.end()};
}

core::Fd lock_as_an_emulator(const std::string& image) {
    core::Fd file(::open(image.c_str(), O_RDWR | O_CLOEXEC));
    // Zeroed because an OFD lock requires l_pid to be 0.
    struct flock region{};
    region.l_type = F_RDLCK;
    region.l_whence = SEEK_SET;
    region.l_start = 200;
    region.l_len = 1;
    // An OFD lock belongs to this open file, not to the process, so it conflicts even with locks
    // the test process takes through another descriptor, and closing such a descriptor does not
    // drop it. The caller must keep the returned handle for as long as the lock is needed.
    if (!file.valid() || ::fcntl(file.get(), F_OFD_SETLK, &region) != 0)
        throw std::runtime_error("cannot lock " + image);
    return file;
}

void set_fat12_entry(const std::string& image, std::uint32_t cluster, std::uint16_t value) {
    const core::Fd file(::open(image.c_str(), O_RDWR | O_CLOEXEC));
    std::array<std::uint8_t, sector_size> boot{};
    if (!file.valid() || ::pread(file.get(), boot.data(), boot.size(), 0) != static_cast<ssize_t>(boot.size()))
        throw std::runtime_error("cannot read " + image);
    const auto u16 = [&](std::size_t at) { return static_cast<std::uint32_t>(boot[at] | boot[at + 1] << 8); };
    const std::uint32_t bytes_per_sector = u16(11), reserved = u16(14), fats = boot[16], per_fat = u16(22);
    for (std::uint32_t fat = 0; fat < fats; ++fat) {
        // An entry takes 12 bits, so entry n starts at byte n * 3 / 2, rounded down. With one
        // reserved sector and 9 sectors per FAT, the second FAT starts at byte 5120, and entry 3
        // lies 4 bytes into it.
        const auto at = static_cast<off_t>((reserved + fat * per_fat) * bytes_per_sector + cluster * 3 / 2);
        std::array<std::uint8_t, 2> word{};
        if (::pread(file.get(), word.data(), 2, at) != 2) throw std::runtime_error("cannot read the FAT of " + image);
        std::uint32_t old = word[0] | word[1] << 8;
        // The two bytes also hold half a byte of a neighbouring entry, which must survive. An odd
        // entry has the upper 12 bits, an even one the lower 12: value FF8 for entry 3 turns the
        // word into FF8x, for entry 2 into xFF8, x being kept.
        old = cluster % 2 == 1 ? (old & 0x000F) | (std::uint32_t{value} << 4) : (old & 0xF000) | (value & 0x0FFFu);
        word = {static_cast<std::uint8_t>(old & 0xFF), static_cast<std::uint8_t>(old >> 8)};
        if (::pwrite(file.get(), word.data(), 2, at) != 2) throw std::runtime_error("cannot write the FAT of " + image);
    }
}

void set_root_first_cluster(const std::string& image, const std::string& short_name, std::uint16_t cluster) {
    const core::Fd file(::open(image.c_str(), O_RDWR | O_CLOEXEC));
    std::array<std::uint8_t, sector_size> boot{};
    if (!file.valid() || ::pread(file.get(), boot.data(), boot.size(), 0) != static_cast<ssize_t>(boot.size()))
        throw std::runtime_error("cannot read " + image);
    const auto u16 = [&](std::size_t at) { return static_cast<std::uint32_t>(boot[at] | boot[at + 1] << 8); };
    // In FAT12 and FAT16 the root directory follows the last FAT directly. FAT32 keeps it in
    // clusters and gives 0 root entries here, so such an image ends in the exception below.
    const off_t root = static_cast<off_t>((u16(14) + boot[16] * u16(22)) * u16(11));
    std::vector<std::uint8_t> entries(std::size_t{u16(17)} * 32);
    if (::pread(file.get(), entries.data(), entries.size(), root) != static_cast<ssize_t>(entries.size()))
        throw std::runtime_error("cannot read the root directory of " + image);
    for (std::size_t at = 0; at + 32 <= entries.size(); at += 32) {
        // Compares only as many bytes as `short_name` has, so it should be the full 11 characters,
        // blanks included; the first match is the one changed.
        if (!std::equal(short_name.begin(), short_name.end(), entries.begin() + static_cast<std::ptrdiff_t>(at))) continue;
        const std::array<std::uint8_t, 2> word{static_cast<std::uint8_t>(cluster), static_cast<std::uint8_t>(cluster >> 8)};
        // Bytes 26 and 27 of an entry hold the first cluster; the chain in the FAT is left alone.
        if (::pwrite(file.get(), word.data(), 2, root + static_cast<off_t>(at + 26)) != 2)
            throw std::runtime_error("cannot write the root directory of " + image);
        return;
    }
    throw std::runtime_error(short_name + " is not in the root directory of " + image);
}

std::uint32_t first_cluster_of(const std::string& image, const std::string& path) {
    const std::string listing = tool({"mshowfat", "-i", image, "::" + path});
    const std::size_t open = listing.find('<');
    if (open == std::string::npos) throw std::runtime_error("no chain for " + path + ": " + listing);
    // stoul stops at the first character that is no digit, so a chain shown as "<5-8>" gives 5.
    return static_cast<std::uint32_t>(std::stoul(listing.substr(open + 1)));
}

std::string tool_output(std::vector<std::string> arguments) { return tool(std::move(arguments)); }

std::vector<std::string> list_image(const std::string& image) {
    const std::string listing = tool({"mdir", "-b", "-a", "-/", "-i", image, "::/"});
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < listing.size();) {
        // The min turns "no newline found" into the end of the text, so a last line without one is
        // kept and the loop still ends.
        const std::size_t end = std::min(listing.find('\n', start), listing.size());
        lines.push_back(listing.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

}  // namespace kvxtest
