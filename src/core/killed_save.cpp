// core/killed_save: the names a save makes, recognised in a directory's
// listing; the clean-up checks each name's chain before it touches it.

#include "core/killed_save.hpp"

#include <algorithm>

#include "core/file_names.hpp"
#include "core/image_chain.hpp"
#include "core/image_lock.hpp"
#include "core/mtools.hpp"
#include "core/text.hpp"

namespace core {

namespace {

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

// The names a killed save left, for a line: "KVX0A1B2.OLD, KVX3C4D5.TMP".
std::string left_names(const KilledSave& killed) {
    std::string names;
    for (const std::string& path : killed.names) names += (names.empty() ? "" : ", ") + std::string(leaf_of(path));
    return names;
}

}  // namespace

bool is_save_name(std::string_view leaf, std::string_view extension) {
    if (leaf.size() != 12 || !same_ignoring_case(leaf.substr(0, 3), "KVX") || leaf[8] != '.' ||
        !same_ignoring_case(leaf.substr(9), extension))
        return false;
    return std::all_of(leaf.begin() + 3, leaf.begin() + 8, [](char ch) {
        const char upper = fold_upper(ch);
        return (upper >= '0' && upper <= '9') || (upper >= 'A' && upper <= 'Z');
    });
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

std::optional<ImageError> look_for_killed_save(const FileSystem& fs, ImageName& name) {
    std::vector<std::string> entries;
    if (std::optional<ImageError> error = list(fs, name, parent_of(name.path), false, entries)) return error;
    name.killed = killed_save_among(entries, name.path);
    return std::nullopt;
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
        std::vector<std::string> in_directory;
        for (const std::string& entry : entries)
            if (parent_of(entry) == directory) in_directory.push_back(entry);
        match.killed = killed_save_among(in_directory, path);
        found.push_back(std::move(match));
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
    const FileSystem fs{lock->fd(), name.offset};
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
            run_mtools("mren", fs, never_overwrite({drive_path(name.killed.old_file), drive_path(name.path)}));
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

}  // namespace core
