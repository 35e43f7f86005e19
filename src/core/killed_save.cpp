// core/killed_save: the names a save makes, recognised in a directory's
// listing and their files read and checked as the load checks KVX.COM; the
// clean-up writes only into a file system found sound.

#include "core/killed_save.hpp"

#include <algorithm>

#include "core/file_names.hpp"
#include "core/image_check.hpp"
#include "core/image_lock.hpp"
#include "core/mtools.hpp"
#include "core/resident_layout.hpp"
#include "core/text.hpp"

namespace core {

namespace {

// The file at `path` is one that the load would take for a KVX.COM.
bool holds_a_resident_file(const FileSystem& fs, const std::string& path) {
    const ProgramResult read = run_mtools("mcopy", fs, {drive_path(path), "-"});
    if (!succeeded(read) || read.output_cut) return false;
    ResidentHeader header;
    StringArea area{};
    const std::vector<std::uint8_t> bytes(read.output.begin(), read.output.end());
    return decode_resident(bytes, header, area).fault == LoadFault::none;
}

// The same names, in whatever letter case the two listings gave them.
bool same_killed_save(const KilledSave& a, const KilledSave& b) {
    return std::ranges::equal(a.names, b.names, same_ignoring_case) && same_ignoring_case(a.old_file, b.old_file);
}

// The names a killed save left, for a line: "KVX0A1B2.OLD, KVX3C4D5.TMP".
std::string left_names(const KilledSave& killed) {
    std::string names;
    for (const std::string& path : killed.names) names += (names.empty() ? "" : ", ") + std::string(leaf_of(path));
    return names;
}

}  // namespace

bool is_save_name(std::string_view leaf, std::string_view extension) {
    if (leaf.size() != 12 || !leaf.starts_with("KVX") || leaf[8] != '.' || leaf.substr(9) != extension) return false;
    return std::all_of(leaf.begin() + 3, leaf.begin() + 8,
                       [](char ch) { return (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z'); });
}

std::string free_save_name(const std::vector<std::string>& entries, std::string_view extension, std::string_view other) {
    constexpr std::string_view digits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    for (;;) {
        std::string name = "KVX" + random_characters(digits, 5) + "." + std::string(extension);
        const bool taken = std::ranges::any_of(entries, [&](const std::string& entry) {
            return same_ignoring_case(leaf_of(entry), name) || same_ignoring_case(leaf_of(entry), name + "/");
        });
        if (!taken && name != other) return name;
    }
}

KilledSave killed_save_among(const FileSystem& fs, const std::vector<std::string>& entries, const std::string& path) {
    const std::string directory = parent_of(path);
    bool present = false;
    std::vector<std::string> temporaries, olds;
    for (const std::string& entry : entries) {
        if (is_directory_entry(entry) || !same_ignoring_case(parent_of(entry), directory)) continue;
        if (same_ignoring_case(entry, path)) present = true;
        const std::string_view leaf = leaf_of(entry);
        if (is_save_name(leaf, temporary_extension)) temporaries.push_back(entry);
        if (is_save_name(leaf, old_extension)) olds.push_back(entry);
    }
    // The backup counts only where the file is missing (killed between the
    // two renames); beside the file a .OLD name may be the user's own copy.
    if (present) olds.clear();
    if (temporaries.size() > 1 || olds.size() > 1 || (!present && olds.empty())) return {};
    KilledSave killed;
    for (const std::vector<std::string>* names : {&olds, &temporaries}) {
        for (const std::string& name : *names) {
            if (!holds_a_resident_file(fs, name)) return {};
            killed.names.push_back(name);
        }
    }
    if (!present) killed.old_file = olds.front();
    return killed;
}

std::optional<ImageError> find_killed_saves(const FileSystem& fs, const ImageName& name, std::vector<ImageName>& found) {
    std::vector<std::string> entries;
    const std::string top = name.path.empty() ? "/" : parent_of(name.path);
    if (std::optional<ImageError> error = list(fs, name, top, name.path.empty(), entries)) return error;
    std::vector<std::string> directories;
    for (const std::string& entry : entries)
        if (!is_directory_entry(entry) && is_save_name(leaf_of(entry), old_extension)) directories.push_back(parent_of(entry));
    for (const std::string& directory : directories) {
        const std::string path = name.path.empty() ? joined(directory, resident_file_name) : name.path;
        if (std::ranges::any_of(found, [&](const ImageName& other) { return other.path == path; })) continue;
        ImageName match{name.image, fs.offset, path};
        match.killed = killed_save_among(fs, entries, path);
        if (!match.killed.old_file.empty()) found.push_back(std::move(match));
    }
    return std::nullopt;
}

const std::string& stored_path(const ImageName& name) {
    return name.killed.old_file.empty() ? name.path : name.killed.old_file;
}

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
    const ImageLock* lock = held_lock_of(name.image);
    if (!lock) return ImageError{ImageFault::in_use, "kvxcfg: " + name.image + " is not locked", {}, 0};
    const FileSystem fs = file_system_of(lock->fd(), name);
    // Removing or renaming a name writes into the file system: a damaged
    // one is refused before anything is done, as a save is.
    const VolumeCheck check = check_file_system(fs);
    if (check.fault) return damaged_file_system(name, *check.fault);
    // What the load noted was seen before the lock was taken: the folder is
    // read again under it, and only names that are still in a state a killed
    // save leaves, holding what the load would take for a KVX.COM, are touched.
    std::vector<std::string> listed;
    if (std::optional<ImageError> error = list(fs, name, parent_of(name.path), false, listed)) return error;
    const KilledSave now = killed_save_among(fs, listed, name.path);
    if (!same_killed_save(now, name.killed)) {
        ImageName file = name;
        file.path = stored_path(name);
        return ImageError{ImageFault::write_failed,
                          "kvxcfg: " + image_name_text(file) +
                              ": the names a killed save left beside it have changed since kvxcfg read them; "
                              "nothing was touched",
                          {}, 0};
    }
    const std::string names = left_names(name.killed);
    if (!name.killed.old_file.empty()) {
        const ProgramResult back =
            run_mtools("mren", fs, never_overwrite({drive_path(name.killed.old_file), drive_path(name.path)}));
        std::vector<std::string> entries;
        if (std::optional<ImageError> error = list(fs, name, parent_of(name.path), false, entries)) return error;
        const bool seen = std::ranges::any_of(entries, [&](const std::string& entry) { return same_ignoring_case(entry, name.path); });
        // What the listing shows counts, not what mren said: only a file
        // back under its name lets the rest go.
        if (!seen) {
            if (!succeeded(back)) return command_fault(ImageFault::write_failed, back, "mren", "cannot put back", name);
            return ImageError{ImageFault::write_failed,
                              "kvxcfg: cannot put back " + image_name_text(name) + ": mren reported renaming " +
                                  std::string(leaf_of(name.killed.old_file)) + ", but the folder does not show it",
                              {}, 0};
        }
    }
    for (const std::string& path : name.killed.names)
        if (path != name.killed.old_file) remove_name(fs, path);
    said = "kvxcfg: " + image_name_text(name) + ": a save that was killed left " + names +
           (name.killed.old_file.empty() ? (name.killed.names.size() == 1 ? "; removed it" : "; removed them")
                                          : "; put the old file back from " +
                                                std::string(leaf_of(name.killed.old_file)) + " and removed the rest");
    name.killed = {};
    name.checked.reset();  // the file system has changed since it was checked
    return std::nullopt;
}

}  // namespace core
