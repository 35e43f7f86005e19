// core/image_replace: the new file goes to mcopy through an unnamed file in
// memory, and comes back through another, compared a piece at a time, so
// that the save holds no second copy of it.

#include "core/image_replace.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "core/image_check.hpp"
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

// The new file under its temporary name. A message with status 0 is a
// failure too: mcopy does not always tell a short write by its status.
std::optional<ImageError> write_temporary(const FileSystem& fs, const ImageName& name, const std::string& temp,
                                          std::span<const std::uint8_t> bytes) {
    const Fd source = memory_file(bytes);
    if (!source.valid()) {
        const int error = errno;
        return ImageError{ImageFault::write_failed,
                          "kvxcfg: cannot write " + image_name_text(name) + ": " + std::strerror(error), {}, error};
    }
    const ProgramResult copied = run_mtools("mcopy", fs, never_overwrite({"/dev/fd/4", drive_path(temp)}), source);
    if (!succeeded(copied) || !copied.errors.empty())
        return command_fault(ImageFault::write_failed, copied, "mcopy", "cannot write", name);
    return std::nullopt;
}

// The three names of a save: the file's own, the new file's temporary one
// and the old file's backup name, in the file's folder.
struct SaveNames {
    const FileSystem& fs;
    const ImageName& name;
    std::string temp;
    std::string backup;
};

// Which of the three names the folder holds, as a listing shows it now.
struct SeenNames {
    bool file = false;
    bool temp = false;
    bool backup = false;
};

// mdir lists the folder; where it cannot, the folder is read from the image
// itself (core/image_check), so that a step is never judged unseen.
SeenNames look(const SaveNames& names) {
    std::vector<std::string> entries;
    if (list(names.fs, names.name, parent_of(names.name.path), false, entries)) {
        const VolumeCheck check = check_file_system(names.fs);
        const auto has = [&](const std::string& path) { return find_entry(check, path) != nullptr; };
        return {has(names.name.path), has(names.temp), has(names.backup)};
    }
    const auto has = [&](const std::string& path) {
        return std::ranges::any_of(entries, [&](const std::string& entry) { return same_ignoring_case(entry, path); });
    };
    return {has(names.name.path), has(names.temp), has(names.backup)};
}

void rename_in_image(const SaveNames& names, const std::string& from, const std::string& to) {
    if (!succeeded(run_mtools("mren", names.fs, never_overwrite({drive_path(from), drive_path(to)})))) {
        // What the folder shows next is what counts.
    }
}

// After a step that did not do what it said: a file under the file's name
// again, the old one (from its backup name) or, failing that, the new one;
// the new file's temporary name removed once the file has its name. What
// cannot be done is left for the reason line to tell.
void restore(const SaveNames& names, SeenNames seen) {
    if (!seen.file && seen.backup) {
        rename_in_image(names, names.backup, names.name.path);
        seen = look(names);
    }
    if (!seen.file && seen.temp) {
        rename_in_image(names, names.temp, names.name.path);
        seen = look(names);
    }
    if (seen.file && seen.temp) remove_name(names.fs, names.temp);
}

// The reason line of a rename that failed, or whose report and outcome differ.
ImageError rename_fault(const SaveNames& names, const ProgramResult& result, bool done, const std::string& from,
                        const std::string& to) {
    const std::string renaming = std::string(leaf_of(from)) + " to " + std::string(leaf_of(to));
    if (!done && !succeeded(result))
        return command_fault(ImageFault::write_failed, result, "mren", "cannot write", names.name);
    const std::string head = "kvxcfg: cannot write " + image_name_text(names.name) + ": ";
    if (done)
        return {ImageFault::write_failed,
                head + "mren reported a failure renaming " + renaming + " (" +
                    mtools_reason(result, "mren", names.name.image) + "), but the folder shows it renamed",
                {}, 0};
    return {ImageFault::write_failed,
            head + "mren reported renaming " + renaming + ", but the folder does not show it", {}, 0};
}

// One rename of the swap, judged by the listing after it: `done` says what
// the folder must show. On any difference the file gets its name back.
std::optional<ImageError> rename_step(const SaveNames& names, const std::string& from, const std::string& to,
                                      bool (*done)(const SeenNames&)) {
    const ProgramResult result = run_mtools("mren", names.fs, never_overwrite({drive_path(from), drive_path(to)}));
    const SeenNames seen = look(names);
    const bool seen_done = done(seen);
    if (seen_done && succeeded(result)) return std::nullopt;
    restore(names, seen);
    return rename_fault(names, result, seen_done, from, to);
}

// The old file to its backup name, judged by the folder's listing.
std::optional<ImageError> rename_away(const SaveNames& names) {
    return rename_step(names, names.name.path, names.backup,
                       [](const SeenNames& seen) { return !seen.file && seen.backup; });
}

// The new file to the file's name, judged by reading it back under that
// name: the bytes written found there show the rename and the file whole
// at once (`in_place`, even when mren said it failed). Otherwise the old
// file gets its name back and the save fails.
std::optional<ImageError> rename_in(const SaveNames& names, std::span<const std::uint8_t> bytes, bool& in_place) {
    const std::string& path = names.name.path;
    const ProgramResult result = run_mtools("mren", names.fs, never_overwrite({drive_path(names.temp), drive_path(path)}));
    bool same = false;
    const ProgramResult read = read_back_file(names.fs, path, bytes, same);
    in_place = same;
    if (same && succeeded(result)) return std::nullopt;
    // The new file stands whole under its name, though mren said it failed:
    // the save is finished as any other, and the run tells why it does not
    // trust it.
    if (same) return rename_fault(names, result, true, names.temp, path);
    const SeenNames seen = look(names);
    if (seen.file && !seen.temp) {
        // The new file has the file's name but did not read back as
        // written: it goes back to its temporary name and the old file gets
        // its name back; only then is the new one removed (by restore), so
        // that no step leaves the folder without a file under its name.
        rename_in_image(names, path, names.temp);
        restore(names, look(names));
        if (!succeeded(read)) return command_fault(ImageFault::verify_failed, read, "mcopy", "cannot read back", names.name);
        return ImageError{ImageFault::verify_failed,
                          "kvxcfg: cannot write " + image_name_text(names.name) +
                              ": the file read back from the image differs from what was written",
                          {}, 0};
    }
    restore(names, seen);
    return rename_fault(names, result, false, names.temp, path);
}

// The DOS attributes of the file (mattrib's letters A, S, H, R in front of
// its name). Without them the save could neither keep a hidden file hidden
// nor tell a read-only one, so a mattrib that fails or lists another form
// refuses it, before anything is written.
std::optional<ImageError> attributes_of(const FileSystem& fs, const ImageName& name, std::string& attributes) {
    const ProgramResult result = run_mtools("mattrib", fs, {drive_path(name.path)});
    if (!succeeded(result)) return command_fault(ImageFault::read_failed, result, "mattrib", "cannot read", name);
    std::optional<std::string> letters = parse_attributes(result.output);
    if (!letters) return unknown_listing("mattrib", name);
    attributes = std::move(*letters);
    return std::nullopt;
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

// The names of the file's folder, long and short, as the check read them.
std::vector<std::string> names_in_folder(const VolumeCheck& check, const std::string& folder) {
    std::vector<std::string> names;
    for (const VolumeEntry& entry : check.entries) {
        if (!same_ignoring_case(parent_of(entry.path), folder)) continue;
        names.push_back(entry.path);
        names.push_back(entry.short_path);
    }
    return names;
}

}  // namespace

std::optional<ImageError> image_file_holds(const ImageName& name, std::span<const std::uint8_t> bytes, bool& same) {
    same = false;
    Fd file;
    if (std::optional<ImageError> error = open_image(name.image, O_RDONLY, file)) return error;
    const ProgramResult result = read_back_file(file_system_of(file.get(), name), stored_path(name), bytes, same);
    if (!succeeded(result)) return command_fault(ImageFault::read_failed, result, "mcopy", "cannot read", name);
    return std::nullopt;
}

std::optional<ImageError> write_to_image(const ImageName& name, std::span<const std::uint8_t> bytes) {
    std::optional<ImageLock> own;
    if (std::optional<ImageError> error = lock_image(name.image, own)) return error;
    const ImageLock& lock = *held_lock_of(name.image);
    if (std::optional<ImageError> error = still_at_its_name(lock)) return error;
    const FileSystem fs = file_system_of(lock.fd(), name);
    // Nothing is written into a file system that is not sound throughout.
    const VolumeCheck check = check_file_system(fs);
    if (check.fault) return damaged_file_system(name, *check.fault);
    std::string attributes;
    if (std::optional<ImageError> error = attributes_of(fs, name, attributes)) return error;
    // DOS itself would not open a read-only file for writing.
    if (attributes.find('R') != std::string::npos)
        return ImageError{ImageFault::write_failed,
                          "kvxcfg: " + image_name_text(name) + " is read-only (DOS read-only attribute)", {}, 0};
    const std::string directory = parent_of(name.path);
    const std::vector<std::string> entries = names_in_folder(check, directory);
    const std::string temp = joined(directory, free_save_name(entries, temporary_extension, {}));
    const SaveNames names{fs, name, temp, joined(directory, free_save_name(entries, old_extension, leaf_of(temp)))};
    if (std::optional<ImageError> error = write_temporary(fs, name, temp, bytes)) {
        remove_name(fs, temp);
        return error;
    }
    if (std::optional<ImageError> error = rename_away(names)) return error;
    bool in_place = false;
    const std::optional<ImageError> renamed = rename_in(names, bytes, in_place);
    if (!in_place) return renamed;
    // The new file stands under its name: it gets the old one's attributes,
    // the backup name goes, and success is told only once the image holds
    // the new file for good.
    copy_attributes(fs, name, attributes);
    remove_name(fs, names.backup);
    if (::fsync(lock.fd()) != 0) {
        const int error = errno;
        return ImageError{ImageFault::write_failed,
                          "kvxcfg: cannot write " + image_name_text(name) + ": " + std::strerror(error), {}, error};
    }
    return renamed;
}

}  // namespace core
