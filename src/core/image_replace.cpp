// core/image_replace: the new file goes to mcopy through an unnamed file in
// memory, and comes back through another, compared a piece at a time, so
// that the save holds no second copy of it.

#include "core/image_replace.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "core/image_chain.hpp"
#include "core/image_lock.hpp"
#include "core/killed_save.hpp"
#include "core/mtools.hpp"
#include "core/text.hpp"

namespace core {

namespace {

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
    const ProgramResult copied = run_mtools("mcopy", fs, never_overwrite({"/dev/fd/4", drive_path(temp)}), source);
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
    const ProgramResult away = run_mtools("mren", fs, never_overwrite({drive_path(name.path), drive_path(backup)}));
    if (!succeeded(away)) return command_fault(ImageFault::write_failed, away, "mren", "cannot write", name);
    const ProgramResult in = run_mtools("mren", fs, never_overwrite({drive_path(temp), drive_path(name.path)}));
    if (!succeeded(in)) {
        if (!succeeded(run_mtools("mren", fs, never_overwrite({drive_path(backup), drive_path(name.path)})))) {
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
    return parse_attributes(result.output).value_or(std::string());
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

std::optional<ImageError> image_file_holds(const ImageName& name, std::span<const std::uint8_t> bytes, bool& same) {
    same = false;
    Fd file;
    if (std::optional<ImageError> error = open_image(name.image, O_RDONLY, file)) return error;
    const ProgramResult result = read_back_file({file.get(), name.offset}, stored_path(name), bytes, same);
    if (!succeeded(result)) return command_fault(ImageFault::read_failed, result, "mcopy", "cannot read", name);
    return std::nullopt;
}

std::optional<ImageError> write_to_image(const ImageName& name, std::span<const std::uint8_t> bytes) {
    std::optional<ImageLock> own;
    if (std::optional<ImageError> error = lock_image(name.image, own)) return error;
    const ImageLock& lock = *held_lock_of(name.image);
    if (std::optional<ImageError> error = still_at_its_name(lock)) return error;
    const FileSystem fs{lock.fd(), name.offset};
    const std::string attributes = attributes_of(fs, name);
    // DOS itself would not open a read-only file for writing.
    if (attributes.find('R') != std::string::npos)
        return ImageError{ImageFault::write_failed,
                          "kvxcfg: " + image_name_text(name) + " is read-only (DOS read-only attribute)", {}, 0};
    if (std::optional<ImageError> error = check_file_chain(fs, name)) return error;
    const std::string directory = parent_of(name.path);
    std::vector<std::string> entries;
    if (std::optional<ImageError> error = list(fs, name, directory, false, entries)) return error;
    const std::string temp = joined(directory, free_save_name(entries, temporary_extension, {}));
    const std::string backup = joined(directory, free_save_name(entries, old_extension, leaf_of(temp)));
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
