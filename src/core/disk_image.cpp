// core/disk_image: everything inside a FAT file system is left to mtools'
// commands (mdir, mcopy, mren, mdel), each given the image as /dev/fd/3,
// optionally followed by @@OFFSET; where the file systems are is read from
// the image itself (core/partition_table).
//
// Paths inside the image are handed to mtools with its pattern characters
// (* ? [ ] and the backslash) escaped, so a name is never taken as a pattern
// that could match other files.

#include "core/disk_image.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "core/fat_chain.hpp"
#include "core/file_names.hpp"
#include "core/partition_table.hpp"
#include "core/process.hpp"
#include "core/text.hpp"

namespace core {

namespace {

constexpr std::string_view resident_name = "KVX.COM";
constexpr std::size_t read_limit = 64 << 20;  // bytes of one file read into memory

// ---- the mtools commands ---------------------------------------------------

// Whatever the user's mtools configuration says (configuration files, and
// MTOOLS_ variables that override them), the commands see the same file
// system the same way: no configuration file but the system's, no drive
// letters (the image is given with -i), names shown as they are stored, and
// no refusal of an image whose geometry looks unusual.
std::vector<std::string> mtools_environment() {
    std::vector<std::string> variables;
    for (std::string& variable : current_environment()) {
        if (!variable.starts_with("MTOOLS") && !variable.starts_with("HOME=")) variables.push_back(std::move(variable));
    }
    for (const char* fixed : {"HOME=/dev/null", "MTOOLSRC=/dev/null", "MTOOLS_SKIP_CHECK=1", "MTOOLS_LOWER_CASE=0",
                              "MTOOLS_NO_VFAT=0", "MTOOLS_FAT_COMPATIBILITY=0", "MTOOLS_DOTTED_DIR=0"})
        variables.emplace_back(fixed);
    return variables;
}

// One file system of an open image: the descriptor and where it starts.
struct FileSystem {
    int fd = -1;
    std::optional<std::uint64_t> offset;  // none: from the image's first byte
};

// `source`, when valid, is given to the command as /dev/fd/4.
ProgramResult run_mtools(std::string command, const FileSystem& fs, std::vector<std::string> arguments,
                         const Fd& source = Fd()) {
    std::string drive = "/dev/fd/3";
    if (fs.offset) drive += "@@" + std::to_string(*fs.offset);
    ProgramRun run;
    run.arguments = {std::move(command), "-i", std::move(drive)};
    run.arguments.insert(run.arguments.end(), arguments.begin(), arguments.end());
    run.environment = mtools_environment();
    run.shared_fds = {fs.fd};
    if (source.valid()) run.shared_fds.push_back(source.get());
    run.output_limit = read_limit;
    return run_program(run);
}

bool succeeded(const ProgramResult& result) { return result.start_error == 0 && result.status == 0; }

// A path inside the file system as an mtools argument.
std::string drive_path(std::string_view path) {
    std::string argument = "::";
    for (const char ch : path) {
        if (std::string_view("*?[]\\").find(ch) != std::string_view::npos) argument.push_back('\\');
        argument.push_back(ch);
    }
    return argument;
}

// What a failed command said, in one line: the first line of its messages,
// without the command's name in front and with the image's own name for
// the descriptor it was given.
std::string mtools_reason(const ProgramResult& result, const std::string& command, const std::string& image) {
    if (result.start_error != 0) return command + ": " + std::strerror(result.start_error);
    std::string_view messages = result.errors;
    while (!messages.empty() && (messages.front() == '\n' || messages.front() == '\r')) messages.remove_prefix(1);
    std::string line(messages.substr(0, messages.find('\n')));
    if (line.starts_with(command + ": ")) line.erase(0, command.size() + 2);
    for (std::size_t at = line.find("/dev/fd/3"); at != std::string::npos; at = line.find("/dev/fd/3", at))
        line.replace(at, 9, image);
    std::erase_if(line, [](char ch) { return static_cast<unsigned char>(ch) < 0x20; });
    if (line.empty()) line = command + " ended with status " + std::to_string(result.status);
    return line;
}

std::optional<ImageError> start_fault(const ProgramResult& result) {
    if (result.start_error != ENOENT) return std::nullopt;
    return ImageError{ImageFault::no_mtools, "kvxcfg: disk images need mtools (Debian package mtools)", {}, ENOENT};
}

// A failed command as an ImageError: `doing` and the file, then the reason.
ImageError command_fault(ImageFault fault, const ProgramResult& result, const std::string& command,
                         const std::string& doing, const ImageName& name) {
    if (std::optional<ImageError> missing = start_fault(result)) return *missing;
    return {fault, "kvxcfg: " + doing + " " + image_name_text(name) + ": " + mtools_reason(result, command, name.image),
            {}, result.start_error};
}

// ---- opening the image -----------------------------------------------------

// Opens the image file (a regular file or a block device). O_NONBLOCK: a
// FIFO under that name does not wait for a writer before it is refused.
std::optional<ImageError> open_image(const std::string& image, int mode, Fd& file) {
    file = Fd(::open(image.c_str(), mode | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat st{};
    if (!file.valid() || ::fstat(file.get(), &st) != 0) {
        const int error = errno;
        const std::string doing = mode == O_RDONLY ? "cannot open " : "cannot write ";
        return ImageError{ImageFault::unreadable, "kvxcfg: " + doing + image + ": " + std::strerror(error), {}, error};
    }
    // Without any write permission bit the image is read-only for every
    // user, a privileged one included, as KVX.COM in a folder is.
    if (mode != O_RDONLY && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return ImageError{ImageFault::unreadable, "kvxcfg: " + image + " is read-only (no write permission)", {}, 0};
    if (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode)) return std::nullopt;
    return ImageError{ImageFault::not_image_file,
                      "kvxcfg: " + image + " is " + std::string(file_kind(st.st_mode)) + ", not a disk image", {}, 0};
}

// The file systems to look at: the one named, or all there are.
std::optional<ImageError> file_systems_of(int fd, const ImageName& name, std::vector<FileSystem>& systems) {
    if (name.offset) {
        systems = {{fd, name.offset}};
        return std::nullopt;
    }
    const std::vector<FatFileSystem> found = fat_file_systems(fd);
    if (found.empty())
        return ImageError{ImageFault::no_file_system,
                          "kvxcfg: " + name.image +
                              " holds neither a FAT file system nor a partition table with a FAT partition",
                          {}, 0};
    systems.clear();
    for (const FatFileSystem& system : found)
        systems.push_back({fd, system.offset == 0 ? std::nullopt : std::optional(system.offset)});
    return std::nullopt;
}

// ---- listings --------------------------------------------------------------

// The entries of `directory` ("/" or "/DOS"; with `recursive` those of the
// whole tree below it) that `mdir -b` lists, hidden ones too, as paths
// ("/DOS/KVX.COM"; a directory ends with "/"). mdir fails on a tree without a single file:
// when the root itself can be listed, that is taken as no entries.
std::optional<ImageError> list(const FileSystem& fs, const ImageName& name, std::string_view directory,
                               bool recursive, std::vector<std::string>& paths) {
    std::vector<std::string> arguments{"-b", "-a"};
    if (recursive) arguments.emplace_back("-/");
    arguments.push_back(drive_path(directory == "/" ? "/" : std::string(directory) + "/"));
    const ProgramResult result = run_mtools("mdir", fs, arguments);
    paths.clear();
    if (!succeeded(result)) {
        if (std::optional<ImageError> missing = start_fault(result)) return missing;
        const ProgramResult root = run_mtools("mdir", fs, {"-a", "::/"});
        if (succeeded(root)) return std::nullopt;
        ImageName image = name;
        image.path.clear();
        return command_fault(ImageFault::read_failed, root, "mdir", "cannot read", image);
    }
    std::string_view rest = result.output;
    while (!rest.empty()) {
        const std::string_view line = rest.substr(0, rest.find('\n'));
        rest.remove_prefix(std::min(rest.size(), line.size() + 1));
        if (line.starts_with("::/")) paths.emplace_back(line.substr(2));
    }
    return std::nullopt;
}

bool is_directory_entry(std::string_view path) { return path.ends_with('/'); }

std::string_view leaf_of(std::string_view path) { return path.substr(path.rfind('/') + 1); }

std::string parent_of(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == 0 ? "/" : std::string(path.substr(0, slash));
}

std::string joined(const std::string& directory, std::string_view leaf) {
    return (directory == "/" ? "" : directory) + "/" + std::string(leaf);
}

std::ptrdiff_t depth_of(const std::string& path) { return std::ranges::count(path, '/'); }

// Shallower paths first; paths of one depth keep the order they came in (an
// insertion sort: an image holds a few copies of KVX.COM at most).
void sort_by_depth(std::vector<std::string>& paths) {
    for (std::size_t i = 1; i < paths.size(); ++i)
        for (std::size_t j = i; j > 0 && depth_of(paths[j]) < depth_of(paths[j - 1]); --j)
            std::swap(paths[j], paths[j - 1]);
}

// KVX.COM in any letter case anywhere in the file system, shallower first.
std::optional<ImageError> find_resident(const FileSystem& fs, const ImageName& name, std::vector<std::string>& found) {
    std::vector<std::string> paths;
    if (std::optional<ImageError> error = list(fs, name, "/", true, paths)) return error;
    found.clear();
    for (const std::string& path : paths) {
        if (!is_directory_entry(path) && same_ignoring_case(leaf_of(path), resident_name)) found.push_back(path);
    }
    sort_by_depth(found);
    return std::nullopt;
}

// The file at `path` (in any letter case) as its directory lists it.
std::optional<ImageError> find_path(const FileSystem& fs, const ImageName& name, const std::string& path,
                                    std::vector<std::string>& found) {
    std::vector<std::string> paths;
    if (std::optional<ImageError> error = list(fs, name, parent_of(path), false, paths)) return error;
    found.clear();
    for (const std::string& entry : paths) {
        if (!is_directory_entry(entry) && same_ignoring_case(entry, path)) found.push_back(entry);
    }
    return std::nullopt;
}

// ---- what a killed save left -----------------------------------------------

// The extensions of the names a save gives the new and the old file.
constexpr std::string_view temporary_extension = "TMP", old_extension = "OLD";

// KVXnnnnn.TMP or KVXnnnnn.OLD (n a digit or a capital letter), in any case.
bool is_save_name(std::string_view leaf, std::string_view extension) {
    if (leaf.size() != 12 || !same_ignoring_case(leaf.substr(0, 3), "KVX") || leaf[8] != '.' ||
        !same_ignoring_case(leaf.substr(9), extension))
        return false;
    return std::all_of(leaf.begin() + 3, leaf.begin() + 8, [](char ch) {
        const char upper = fold_upper(ch);
        return (upper >= '0' && upper <= '9') || (upper >= 'A' && upper <= 'Z');
    });
}

// What a killed save of the file at `path` left among `entries` of its directory.
KilledSave killed_save_among(const std::vector<std::string>& entries, const std::string& path) {
    KilledSave killed;
    const bool present = std::ranges::any_of(entries, [&](const std::string& entry) { return entry == path; });
    for (const std::string& entry : entries) {
        if (is_directory_entry(entry)) continue;
        const std::string_view leaf = leaf_of(entry);
        const bool old = is_save_name(leaf, old_extension);
        if (!old && !is_save_name(leaf, temporary_extension)) continue;
        killed.names.push_back(entry);
        if (old && !present && killed.old_file.empty()) killed.old_file = entry;
    }
    return killed;
}

// Fills in name.killed from the file's directory.
std::optional<ImageError> look_for_killed_save(const FileSystem& fs, ImageName& name) {
    std::vector<std::string> entries;
    if (std::optional<ImageError> error = list(fs, name, parent_of(name.path), false, entries)) return error;
    name.killed = killed_save_among(entries, name.path);
    return std::nullopt;
}

// Files that a killed save left only as KVXnnnnn.OLD, looked for where no
// file was found: `path` when it is given, else KVX.COM in each directory
// of the file system that holds such a name.
std::optional<ImageError> find_killed_saves(const FileSystem& fs, const ImageName& name, std::vector<ImageName>& found) {
    std::vector<std::string> entries;
    const std::string top = name.path.empty() ? "/" : parent_of(name.path);
    if (std::optional<ImageError> error = list(fs, name, top, name.path.empty(), entries)) return error;
    std::vector<std::string> directories;
    for (const std::string& entry : entries)
        if (!is_directory_entry(entry) && is_save_name(leaf_of(entry), old_extension)) directories.push_back(parent_of(entry));
    for (const std::string& directory : directories) {
        const std::string path = name.path.empty() ? joined(directory, resident_name) : name.path;
        if (std::ranges::any_of(found, [&](const ImageName& other) { return other.path == path; })) continue;
        ImageName match{name.image, fs.offset, path};
        std::vector<std::string> in_directory;
        for (const std::string& entry : entries)
            if (parent_of(entry) == directory) in_directory.push_back(entry);
        match.killed = killed_save_among(in_directory, path);
        found.push_back(std::move(match));
    }
    return std::nullopt;
}

std::optional<ImageError> not_found(const ImageName& name) {
    const std::string what = name.path.empty() ? std::string(resident_name) : name.path;
    return ImageError{ImageFault::not_found, "kvxcfg: no " + what + " in the disk image " + name.image, {}, 0};
}

ImageError several_found(const ImageName& name, std::vector<std::string> paths) {
    return {ImageFault::several,
            "kvxcfg: the disk image " + name.image + " holds more than one " + std::string(resident_name) +
                "; name one with -f:",
            std::move(paths), 0};
}

// ---- writing ---------------------------------------------------------------

// A name of the form KVXnnnnn.<extension> that no entry of the directory
// has, in any letter case, and that is not `other`.
std::string free_name(const std::vector<std::string>& entries, std::string_view extension, std::string_view other) {
    constexpr std::string_view digits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    for (;;) {
        std::string name = "KVX" + random_characters(digits, 5) + "." + std::string(extension);
        const bool taken = std::ranges::any_of(entries, [&](const std::string& entry) {
            return same_ignoring_case(leaf_of(entry), name) || same_ignoring_case(leaf_of(entry), name + "/");
        });
        if (!taken && name != other) return name;
    }
}

// Removes a temporary name of ours. A failure leaves it in the image; the
// fault being reported is the one that matters.
void remove_name(const FileSystem& fs, const std::string& path) {
    if (!succeeded(run_mtools("mdel", fs, {drive_path(path)}))) {
        // See above.
    }
}

// The option that makes mcopy and mren skip a name that exists (long or
// short) instead of asking, so they never overwrite a file.
const std::vector<std::string> never_overwrite{"-D", "s", "-D", "S"};

std::vector<std::string> with(std::vector<std::string> options, std::initializer_list<std::string> more) {
    options.insert(options.end(), more);
    return options;
}

// The bytes in an unnamed file in memory, which mcopy reads as a file of a
// known size: it then checks the free space before it writes (from a pipe
// it would stop at a full disk, leave part of the file and end with status 0).
Fd memory_file(std::span<const std::uint8_t> bytes) {
    Fd file(::memfd_create("kvxcfg-new-file", MFD_CLOEXEC));
    if (file.valid() && !write_fully_at(file.get(), bytes, 0)) return Fd();
    return file;
}

// True when the unnamed file `file` holds just `bytes`, read a piece at a time.
bool holds_just(const Fd& file, std::span<const std::uint8_t> bytes) {
    struct stat st{};
    if (::fstat(file.get(), &st) != 0 || static_cast<std::uint64_t>(st.st_size) != bytes.size()) return false;
    std::array<std::uint8_t, 64 * 1024> piece{};
    for (std::size_t at = 0; at < bytes.size(); at += piece.size()) {
        const std::size_t want = std::min(piece.size(), bytes.size() - at);
        const std::optional<std::size_t> got = read_fully_at(file.get(), std::span(piece).first(want), static_cast<off_t>(at));
        if (!got || *got != want || !std::ranges::equal(std::span(piece).first(want), bytes.subspan(at, want)))
            return false;
    }
    return true;
}

// Reads the file at `path` back out of the image and compares it with
// `bytes`. mcopy writes it into an unnamed file (as /dev/fd/4), not into a
// pipe, so that the save holds no second copy of the file in its memory.
// `same` tells whether it matched; the result is that of mcopy.
ProgramResult read_back_file(const FileSystem& fs, const std::string& path, std::span<const std::uint8_t> bytes,
                             bool& same) {
    same = false;
    const Fd into(::memfd_create("kvxcfg-read-back", MFD_CLOEXEC));
    if (!into.valid()) {
        ProgramResult failed;
        failed.start_error = errno;
        return failed;
    }
    ProgramResult result = run_mtools("mcopy", fs, {"-o", drive_path(path), "/dev/fd/4"}, into);
    same = succeeded(result) && holds_just(into, bytes);
    return result;
}

std::optional<ImageError> write_temporary(const FileSystem& fs, const ImageName& name, const std::string& temp,
                                          std::span<const std::uint8_t> bytes) {
    const Fd source = memory_file(bytes);
    if (!source.valid()) {
        const int error = errno;
        return ImageError{ImageFault::write_failed,
                          "kvxcfg: cannot write " + image_name_text(name) + ": " + std::strerror(error), {}, error};
    }
    const ProgramResult copied =
        run_mtools("mcopy", fs, with(never_overwrite, {"/dev/fd/4", drive_path(temp)}), source);
    // A message with status 0 is a failure too: mcopy does not always tell a short write by its status.
    if (!succeeded(copied) || !copied.errors.empty())
        return command_fault(ImageFault::write_failed, copied, "mcopy", "cannot write", name);
    bool same = false;
    const ProgramResult back = read_back_file(fs, temp, bytes, same);
    if (!succeeded(back)) return command_fault(ImageFault::verify_failed, back, "mcopy", "cannot read back", name);
    if (!same)
        return ImageError{ImageFault::verify_failed,
                          "kvxcfg: cannot write " + image_name_text(name) +
                              ": the file read back from the image differs from what was written",
                          {}, 0};
    return std::nullopt;
}

// The old file to `backup`, the new one from `temp` to its name. When the
// second rename fails the old file gets its name back.
std::optional<ImageError> swap_in(const FileSystem& fs, const ImageName& name, const std::string& temp,
                                  const std::string& backup) {
    const ProgramResult away = run_mtools("mren", fs, with(never_overwrite, {drive_path(name.path), drive_path(backup)}));
    if (!succeeded(away)) return command_fault(ImageFault::write_failed, away, "mren", "cannot write", name);
    const ProgramResult in = run_mtools("mren", fs, with(never_overwrite, {drive_path(temp), drive_path(name.path)}));
    if (!succeeded(in)) {
        if (!succeeded(run_mtools("mren", fs, with(never_overwrite, {drive_path(backup), drive_path(name.path)})))) {
            // Nothing more can be done from here: the reason below is told.
        }
        return command_fault(ImageFault::write_failed, in, "mren", "cannot write", name);
    }
    return std::nullopt;
}

// The DOS attributes of the file (mattrib's letters A, S, H, R in front of
// its name); empty when they cannot be read.
std::string attributes_of(const FileSystem& fs, const ImageName& name) {
    const ProgramResult result = run_mtools("mattrib", fs, {drive_path(name.path)});
    if (!succeeded(result)) return {};
    return result.output.substr(0, result.output.find("::"));
}

// Gives the new file the old one's hidden and system attributes (mcopy made
// it a plain archive file). A failure leaves it visible: it is saved.
void copy_attributes(const FileSystem& fs, const ImageName& name, std::string_view attributes) {
    std::vector<std::string> arguments;
    if (attributes.find('H') != std::string_view::npos) arguments.emplace_back("+h");
    if (attributes.find('S') != std::string_view::npos) arguments.emplace_back("+s");
    if (arguments.empty()) return;
    arguments.push_back(drive_path(name.path));
    if (!succeeded(run_mtools("mattrib", fs, arguments))) {
        // See above.
    }
}

// The first cluster of the file as mshowfat lists its chain ("::/KVX.COM
// <2-5> <9>"); 0 for an empty file, nullopt when there is no number.
std::optional<std::uint32_t> first_cluster(const std::string& listing) {
    const std::size_t open = listing.find('<');
    if (open == std::string::npos) return listing.find("empty file") != std::string::npos ? std::optional(0u) : std::nullopt;
    std::uint32_t cluster = 0;
    const char* begin = listing.data() + open + 1;
    const auto [end, error] = std::from_chars(begin, listing.data() + listing.size(), cluster);
    if (error != std::errc{} || end == begin) return std::nullopt;
    return cluster;
}

// The file's size as its directory entry holds it (mcopy reads no further
// than the chain goes): the number behind the 8.3 name and extension, which
// mdir writes in the line's first 12 columns.
std::optional<std::uint64_t> listed_size(const std::string& listing) {
    std::string_view rest = listing;
    while (!rest.empty()) {
        const std::string_view line = rest.substr(0, rest.find('\n'));
        rest.remove_prefix(std::min(rest.size(), line.size() + 1));
        if (line.size() <= 12 || line.front() == ' ') continue;
        std::string_view field = line.substr(12);
        while (!field.empty() && field.front() == ' ') field.remove_prefix(1);
        std::uint64_t size = 0;
        const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), size);
        if (error == std::errc{} && end != field.data()) return size;
    }
    return std::nullopt;
}

// The first cluster of every entry of the file system but `name` (files and
// directories alike), from mshowfat calls over the whole tree. A line
// without a number (an empty file) gives none; mshowfat lists a damaged
// chain as far as it goes and tells the damage apart, which is no fault here.
std::optional<ImageError> other_first_clusters(const FileSystem& fs, const ImageName& name,
                                               std::vector<std::uint32_t>& firsts) {
    std::vector<std::string> paths;
    if (std::optional<ImageError> error = list(fs, name, "/", true, paths)) return error;
    std::vector<std::string> arguments;
    for (std::string& path : paths) {
        if (is_directory_entry(path)) path.pop_back();
        if (!same_ignoring_case(path, name.path)) arguments.push_back(drive_path(path));
    }
    firsts.clear();
    // A few hundred paths a call, so that no tree is too large for one command line.
    constexpr std::size_t per_call = 500;
    for (std::size_t from = 0; from < arguments.size(); from += per_call) {
        const auto begin = arguments.begin() + static_cast<std::ptrdiff_t>(from);
        const ProgramResult shown = run_mtools(
            "mshowfat", fs, {begin, begin + static_cast<std::ptrdiff_t>(std::min(per_call, arguments.size() - from))});
        if (shown.start_error != 0 || (shown.status != 0 && shown.output.empty()))
            return command_fault(ImageFault::read_failed, shown, "mshowfat", "cannot read", name);
        std::string_view rest = shown.output;
        while (!rest.empty()) {
            const std::string_view line = rest.substr(0, rest.find('\n'));
            rest.remove_prefix(std::min(rest.size(), line.size() + 1));
            const std::optional<std::uint32_t> first = first_cluster(std::string(line));
            if (first && *first != 0) firsts.push_back(*first);
        }
    }
    return std::nullopt;
}

// The file's cluster chain checked in the FAT itself (core/fat_chain) against
// its directory entry's size and the first clusters of every other entry.
std::optional<ChainCheck> chain_of(const FileSystem& fs, const ImageName& name, ImageError& error) {
    const ProgramResult shown = run_mtools("mshowfat", fs, {drive_path(name.path)});
    if (!succeeded(shown)) {
        error = command_fault(ImageFault::read_failed, shown, "mshowfat", "cannot read", name);
        return std::nullopt;
    }
    const ProgramResult entry = run_mtools("mdir", fs, {"-a", drive_path(name.path)});
    if (!succeeded(entry)) {
        error = command_fault(ImageFault::read_failed, entry, "mdir", "cannot read", name);
        return std::nullopt;
    }
    std::vector<std::uint32_t> others;
    if (std::optional<ImageError> failed = other_first_clusters(fs, name, others)) {
        error = *failed;
        return std::nullopt;
    }
    const std::optional<std::uint32_t> first = first_cluster(shown.output);
    const std::optional<std::uint64_t> size = listed_size(entry.output);
    return first && size ? check_chain(fs.fd, fs.offset.value_or(0), *first, *size, others)
                         : ChainCheck{ChainFault::no_boot_sector};
}

ImageError damaged_chain(const ImageName& name, const ChainCheck& check) {
    return {ImageFault::damaged,
            "kvxcfg: " + image_name_text(name) + ": the file system is damaged, " + chain_fault_text(check) +
                " (fsck.fat can repair it); nothing was written",
            {}, 0};
}

// A damaged chain of the file is refused before anything is written.
std::optional<ImageError> check_file_chain(const FileSystem& fs, const ImageName& name) {
    ImageError error;
    const std::optional<ChainCheck> check = chain_of(fs, name, error);
    if (!check) return error;
    if (check->fault == ChainFault::none) return std::nullopt;
    return damaged_chain(name, *check);
}

// After the save: the directory lists the file and the file reads back as
// written, through mtools as the next run will read it. An 8.3 name that was
// stored in lower case is listed in upper case now.
std::optional<ImageError> read_back(const FileSystem& fs, const ImageName& name, std::span<const std::uint8_t> bytes) {
    std::vector<std::string> entries;
    if (std::optional<ImageError> error = list(fs, name, parent_of(name.path), false, entries)) return error;
    const bool listed =
        std::ranges::any_of(entries, [&](const std::string& entry) { return same_ignoring_case(entry, name.path); });
    bool same = false;
    if (listed) read_back_file(fs, name.path, bytes, same);
    if (same) return std::nullopt;
    return ImageError{ImageFault::verify_failed,
                      "kvxcfg: cannot read back " + image_name_text(name) +
                          " after the save: the image may need fsck.fat",
                      {}, 0};
}

}  // namespace

// ---- names -----------------------------------------------------------------

namespace {

bool file_exists(std::string_view path) {
    struct stat st{};
    return ::lstat(std::string(path).c_str(), &st) == 0;
}

// The offset at the end of `image` (IMAGE@@OFFSET), taken off it; none when
// the whole names a file, or what follows @@ is not a number.
std::optional<std::uint64_t> take_offset(std::string_view& image) {
    const std::size_t at = image.rfind("@@");
    if (at == std::string_view::npos || at + 2 == image.size() || file_exists(image)) return std::nullopt;
    const std::string_view digits = image.substr(at + 2);
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
    image = image.substr(0, at);
    return value;
}

}  // namespace

bool names_file_in_image(std::string_view text) { return text.find("::") != std::string_view::npos && !file_exists(text); }

std::optional<ImageError> parse_image_name(std::string_view text, ImageName& name) {
    const std::size_t separator = file_exists(text) ? std::string_view::npos : text.rfind("::");
    std::string_view image = text.substr(0, separator);
    std::string path;
    if (separator != std::string_view::npos) {
        path = std::string(text.substr(separator + 2));
        std::ranges::replace(path, '\\', '/');
        if (!path.starts_with('/')) path.insert(0, "/");
        const bool bad = path == "/" || path.ends_with('/') || std::ranges::any_of(path, [](char ch) {
            return static_cast<unsigned char>(ch) < 0x20 || std::string_view("\"*:<>?|").find(ch) != std::string_view::npos;
        });
        if (bad)
            return ImageError{ImageFault::bad_name,
                              "kvxcfg: " + std::string(text) + " names no file that a DOS disk image can hold", {}, 0};
    }
    const std::optional<std::uint64_t> offset = take_offset(image);
    if (image.empty())
        return ImageError{ImageFault::bad_name, "kvxcfg: " + std::string(text) + " names no disk image", {}, 0};
    name = {std::string(image), offset, std::move(path)};
    return std::nullopt;
}

std::string image_name_text(const ImageName& name) {
    std::string text = name.image;
    if (name.offset) text += "@@" + std::to_string(*name.offset);
    if (!name.path.empty()) text += "::" + name.path;
    return text;
}

Fault image_fault(const ImageError& error) {
    Fault fault{FaultKind::image_unusable, {}, error.paths.empty() ? std::string() : error.paths.front(),
                error.error_number};
    if (error.fault == ImageFault::not_found)
        fault = fault_with_row(FaultKind::resident_missing, "Cannot find KVX.COM.  Access to this file is required.");
    if (error.fault == ImageFault::several) fault.kind = FaultKind::resident_ambiguous;
    fault.lines.push_back({Stream::error, error.line + "\n"});
    for (const std::string& path : error.paths) fault.lines.push_back({Stream::error, "  " + path + "\n"});
    return fault;
}

// ---- finding and reading ---------------------------------------------------

std::optional<ImageError> locate_in_image(ImageName& name) {
    Fd file;
    std::vector<FileSystem> systems;
    if (std::optional<ImageError> error = open_image(name.image, O_RDONLY, file)) return error;
    if (std::optional<ImageError> error = file_systems_of(file.get(), name, systems)) return error;
    std::vector<ImageName> matches;
    for (const FileSystem& fs : systems) {
        const ImageName in_system{name.image, fs.offset, name.path};
        std::vector<std::string> found;
        std::optional<ImageError> error = name.path.empty() ? find_resident(fs, in_system, found)
                                                            : find_path(fs, in_system, name.path, found);
        if (error) return error;
        for (std::string& path : found) matches.push_back({name.image, fs.offset, std::move(path)});
    }
    if (matches.empty()) {
        for (const FileSystem& fs : systems)
            if (std::optional<ImageError> error = find_killed_saves(fs, {name.image, fs.offset, name.path}, matches))
                return error;
    } else if (matches.size() == 1) {
        const ImageName& match = matches.front();
        if (std::optional<ImageError> error = look_for_killed_save({file.get(), match.offset}, matches.front()))
            return error;
    }
    if (matches.empty()) return not_found(name);
    if (matches.size() > 1) {
        std::vector<std::string> texts;
        for (const ImageName& match : matches) texts.push_back(image_name_text(match));
        return several_found(name, std::move(texts));
    }
    name = matches.front();
    return std::nullopt;
}

namespace {

// The name the file stands under in the image: its own, or the .OLD name of
// a killed save when that is all there is.
const std::string& stored_path(const ImageName& name) {
    return name.killed.old_file.empty() ? name.path : name.killed.old_file;
}

}  // namespace

std::optional<ImageError> read_from_image(const ImageName& name, std::vector<std::uint8_t>& bytes) {
    Fd file;
    if (std::optional<ImageError> error = open_image(name.image, O_RDONLY, file)) return error;
    const ProgramResult result = run_mtools("mcopy", {file.get(), name.offset}, {drive_path(stored_path(name)), "-"});
    if (result.output_cut)
        return ImageError{ImageFault::too_large,
                          "kvxcfg: " + image_name_text(name) + " is larger than " +
                              std::to_string(read_limit >> 20) + " MB",
                          {}, 0};
    if (!succeeded(result)) return command_fault(ImageFault::read_failed, result, "mcopy", "cannot read", name);
    bytes.assign(result.output.begin(), result.output.end());
    return std::nullopt;
}

std::optional<ImageError> image_file_holds(const ImageName& name, std::span<const std::uint8_t> bytes, bool& same) {
    same = false;
    Fd file;
    if (std::optional<ImageError> error = open_image(name.image, O_RDONLY, file)) return error;
    const ProgramResult result = read_back_file({file.get(), name.offset}, stored_path(name), bytes, same);
    if (!succeeded(result)) return command_fault(ImageFault::read_failed, result, "mcopy", "cannot read", name);
    return std::nullopt;
}

// ---- locking and writing ---------------------------------------------------

namespace {

// The latest lock this process holds (see ImageLock); the earlier ones are
// linked from it.
const ImageLock*& held_lock() {
    static const ImageLock* lock = nullptr;
    return lock;
}

bool held_for(const std::string& image) { return held_lock() && held_lock()->image() == image; }

}  // namespace

ImageLock::ImageLock(std::string image, Fd file)
    : image_(std::move(image)), file_(std::move(file)), previous_(held_lock()) {
    held_lock() = this;
}

ImageLock::~ImageLock() {
    if (held_lock() == this) held_lock() = previous_;
}

std::optional<ImageError> lock_image(const std::string& image, std::optional<ImageLock>& lock) {
    if (held_for(image)) return std::nullopt;
    Fd file;
    if (std::optional<ImageError> error = open_image(image, O_RDWR, file)) return error;
    struct flock whole{};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    // F_OFD_GETLK names the process of a POSIX lock; an OFD lock has none.
    const bool queried = ::fcntl(file.get(), F_OFD_GETLK, &whole) == 0;
    const bool held_elsewhere = queried && whole.l_type != F_UNLCK;
    const pid_t holder = held_elsewhere ? whole.l_pid : 0;
    whole = {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    // A lock of flock(2) is another kind, which the record locks neither see
    // nor conflict with: it is tried as well, and held too, so that both
    // kinds see this run's lock.
    const bool flocked = !held_elsewhere && ::flock(file.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    if (held_elsewhere || flocked ||
        (::fcntl(file.get(), F_OFD_SETLK, &whole) != 0 && (errno == EAGAIN || errno == EACCES))) {
        std::string line = "kvxcfg: " + image + " is in use: another program";
        if (holder > 0) line += " (process " + std::to_string(holder) + ")";
        line += " holds a lock on it, as a PC emulator does on its disk images";
        return ImageError{ImageFault::in_use, line, {}, EAGAIN};
    }
    // Any other failure: a file system without locks, used as it is.
    lock.emplace(image, std::move(file));
    return std::nullopt;
}

namespace {

// The names a killed save left, for a line: "KVX0A1B2.OLD, KVX3C4D5.TMP".
std::string left_names(const KilledSave& killed) {
    std::string names;
    for (const std::string& path : killed.names) names += (names.empty() ? "" : ", ") + std::string(leaf_of(path));
    return names;
}

}  // namespace

std::string killed_save_note(const ImageName& name) {
    if (name.killed.names.empty()) return {};
    const std::string names = left_names(name.killed);
    std::string line = "kvxcfg: " + image_name_text(name) + ": a save that was killed left " + names;
    if (!name.killed.old_file.empty())
        return line + "; read from " + std::string(leaf_of(name.killed.old_file)) +
               " (the old file), which the next run that saves puts back";
    return line + "; the next run that saves removes them";
}

std::optional<ImageError> clean_up_killed_save(ImageName& name, std::string& said) {
    said.clear();
    if (name.killed.names.empty()) return std::nullopt;
    if (!held_for(name.image)) return ImageError{ImageFault::in_use, "kvxcfg: " + name.image + " is not locked", {}, 0};
    const FileSystem fs{held_lock()->fd(), name.offset};
    // Removing a name over a chain that loops, leaves the file system or is
    // another's damages more than that name: such a chain is refused before
    // anything is done. A chain short of or past its size, or ending in a
    // free cluster, frees no other file's clusters (a save killed while
    // mcopy wrote may leave one); the old file, which becomes the file, must
    // be sound throughout, as the save checks it.
    for (const std::string& path : name.killed.names) {
        const ImageName left{name.image, name.offset, path};
        ImageError error;
        const std::optional<ChainCheck> check = chain_of(fs, left, error);
        if (!check) return error;
        const bool harmless = check->fault == ChainFault::none ||
                              (path != name.killed.old_file &&
                               (check->fault == ChainFault::wrong_length || check->fault == ChainFault::broken));
        if (!harmless) return damaged_chain(left, *check);
    }
    const std::string names = left_names(name.killed);
    if (!name.killed.old_file.empty()) {
        const ProgramResult back =
            run_mtools("mren", fs, with(never_overwrite, {drive_path(name.killed.old_file), drive_path(name.path)}));
        if (!succeeded(back)) return command_fault(ImageFault::write_failed, back, "mren", "cannot put back", name);
    }
    for (const std::string& path : name.killed.names)
        if (path != name.killed.old_file) remove_name(fs, path);
    said = "kvxcfg: " + image_name_text(name) + ": a save that was killed left " + names +
           (name.killed.old_file.empty() ? "; removed them"
                                          : "; put the old file back from " +
                                                std::string(leaf_of(name.killed.old_file)) + " and removed the rest");
    name.killed = {};
    return std::nullopt;
}

namespace {

// The locked image is still the file at its name: another program that put
// a new file there (a copy renamed over it) would otherwise get none of the
// save, which would go into the file it replaced.
std::optional<ImageError> still_at_its_name(const ImageLock& lock) {
    struct stat held{}, named{};
    if (::fstat(lock.fd(), &held) == 0 && ::stat(lock.image().c_str(), &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino)
        return std::nullopt;
    return ImageError{ImageFault::write_failed,
                      "kvxcfg: " + lock.image() + " was replaced by another file since kvxcfg read it", {}, 0};
}

}  // namespace

std::optional<ImageError> write_to_image(const ImageName& name, std::span<const std::uint8_t> bytes) {
    std::optional<ImageLock> own;
    if (std::optional<ImageError> error = lock_image(name.image, own)) return error;
    if (std::optional<ImageError> error = still_at_its_name(*held_lock())) return error;
    const FileSystem fs{held_lock()->fd(), name.offset};
    const std::string attributes = attributes_of(fs, name);
    // DOS itself would not open a read-only file for writing.
    if (attributes.find('R') != std::string::npos)
        return ImageError{ImageFault::write_failed,
                          "kvxcfg: " + image_name_text(name) + " is read-only (DOS read-only attribute)", {}, 0};
    if (std::optional<ImageError> error = check_file_chain(fs, name)) return error;
    const std::string directory = parent_of(name.path);
    std::vector<std::string> entries;
    if (std::optional<ImageError> error = list(fs, name, directory, false, entries))
        return error;
    const std::string temp = joined(directory, free_name(entries, "TMP", {}));
    const std::string backup = joined(directory, free_name(entries, "OLD", leaf_of(temp)));
    std::optional<ImageError> error = write_temporary(fs, name, temp, bytes);
    if (!error) error = swap_in(fs, name, temp, backup);
    if (error) {
        remove_name(fs, temp);
        return error;
    }
    remove_name(fs, backup);
    copy_attributes(fs, name, attributes);
    return read_back(fs, name, bytes);
}

}  // namespace core
