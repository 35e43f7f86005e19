// core/disk_image: the file is found among the entries that the whole file
// system check reads (through mdir's listings where the check finds damage)
// and read through mcopy.

#include "core/disk_image.hpp"

#include <fcntl.h>

#include <algorithm>

#include "core/image_check.hpp"
#include "core/killed_save.hpp"
#include "core/mtools.hpp"
#include "core/text.hpp"

namespace core {

namespace {

std::ptrdiff_t depth_of(const std::string& path) { return std::ranges::count(path, '/'); }

// Shallower paths first; paths of one depth keep the order they came in (an
// insertion sort: an image holds a few copies of KVX.COM at most).
void sort_by_depth(std::vector<std::string>& paths) {
    for (std::size_t i = 1; i < paths.size(); ++i)
        for (std::size_t j = i; j > 0 && depth_of(paths[j]) < depth_of(paths[j - 1]); --j)
            std::swap(paths[j], paths[j - 1]);
}

// The entries of `directory` (with `recursive`, of the whole tree below it)
// in the form mdir -b lists them ("/DOS/KVX.COM", a folder's ending in "/"):
// from the check where it found the file system sound and every name is
// ASCII (so that mtools, in whatever locale, names them alike), else from
// mdir itself.
std::optional<ImageError> entries_of(const FileSystem& fs, const ImageName& name, const VolumeCheck& check,
                                     std::string_view directory, bool recursive, std::vector<std::string>& paths) {
    const auto ascii = [](const VolumeEntry& entry) {
        return std::ranges::none_of(entry.path, [](char ch) { return static_cast<unsigned char>(ch) >= 0x80; });
    };
    if (check.fault || !std::ranges::all_of(check.entries, ascii)) return list(fs, name, directory, recursive, paths);
    paths.clear();
    for (const VolumeEntry& entry : check.entries)
        if (lies_in(entry.path, directory, recursive)) paths.push_back(entry.directory ? entry.path + "/" : entry.path);
    return std::nullopt;
}

// KVX.COM in any letter case anywhere in the file system, shallower first;
// `paths` the listing it was found in.
std::optional<ImageError> find_resident(const FileSystem& fs, const ImageName& name, const VolumeCheck& check,
                                        std::vector<std::string>& paths, std::vector<std::string>& found) {
    if (std::optional<ImageError> error = entries_of(fs, name, check, "/", true, paths)) return error;
    found.clear();
    for (const std::string& path : paths) {
        if (!is_directory_entry(path) && same_ignoring_case(leaf_of(path), resident_file_name)) found.push_back(path);
    }
    sort_by_depth(found);
    return std::nullopt;
}

// The file at `path` (in any letter case) as its directory lists it;
// `paths` that listing.
std::optional<ImageError> find_path(const FileSystem& fs, const ImageName& name, const VolumeCheck& check,
                                    const std::string& path, std::vector<std::string>& paths,
                                    std::vector<std::string>& found) {
    if (std::optional<ImageError> error = entries_of(fs, name, check, parent_of(path), false, paths)) return error;
    found.clear();
    // The folders as named, the file's own name as stored.
    for (const std::string& entry : paths) {
        if (!is_directory_entry(entry) && same_ignoring_case(entry, path))
            found.push_back(joined(parent_of(path), leaf_of(entry)));
    }
    return std::nullopt;
}

std::optional<ImageError> not_found(const ImageName& name) {
    const std::string what = name.path.empty() ? std::string(resident_file_name) : name.path;
    return ImageError{ImageFault::not_found, "kvxcfg: no " + what + " in the disk image " + name.image, {}, 0};
}

ImageError several_found(const ImageName& name, std::vector<std::string> paths) {
    return {ImageFault::several,
            "kvxcfg: the disk image " + name.image + " holds more than one " + std::string(resident_file_name) +
                "; name one with -f:",
            std::move(paths), 0};
}

}  // namespace

std::optional<ImageError> locate_in_image(ImageName& name) {
    Fd file;
    std::vector<FileSystem> systems;
    if (std::optional<ImageError> error = open_image(name.image, O_RDONLY, file)) return error;
    if (std::optional<ImageError> error = file_systems_of(file.get(), name, systems)) return error;
    std::vector<ImageName> matches;
    std::vector<std::string> listed;  // the listing the one match was found in
    std::vector<VolumeCheck> checks;  // of each file system
    for (const FileSystem& fs : systems) {
        const ImageName in_system{name.image, fs.offset, name.path};
        const VolumeCheck& check = checks.emplace_back(check_file_system(fs));
        std::vector<std::string> paths, found;
        std::optional<ImageError> error = name.path.empty() ? find_resident(fs, in_system, check, paths, found)
                                                            : find_path(fs, in_system, check, name.path, paths, found);
        if (error) return error;
        if (!found.empty()) listed = std::move(paths);
        for (std::string& path : found) matches.push_back({name.image, fs.offset, std::move(path)});
    }
    if (matches.empty()) {
        for (const FileSystem& fs : systems)
            if (std::optional<ImageError> error = find_killed_saves(fs, {name.image, fs.offset, name.path}, matches))
                return error;
    } else if (matches.size() == 1) {
        ImageName& match = matches.front();
        for (std::size_t i = 0; i < systems.size(); ++i)
            if (systems[i].offset == match.offset) match.checked = std::make_shared<const VolumeCheck>(std::move(checks[i]));
        match.killed = killed_save_among(file_system_of(file.get(), match), listed, match.path);
    }
    if (matches.empty()) {
        // A file system that cannot be searched whole (a folder that leads
        // back into itself) is told as what it is, not as no KVX.COM.
        for (std::size_t i = 0; i < systems.size(); ++i)
            if (checks[i].fault) return damaged_file_system({name.image, systems[i].offset, {}}, *checks[i].fault);
        return not_found(name);
    }
    if (matches.size() > 1) {
        std::vector<std::string> texts;
        for (const ImageName& match : matches) texts.push_back(image_name_text(match));
        return several_found(name, std::move(texts));
    }
    name = matches.front();
    return std::nullopt;
}

namespace {

// The size the directory entry of the file gives: the check's, else (the
// check stopped before the entry, or names it otherwise) mdir's. A listing
// that fails or does not parse is its own fault: without the size the bytes
// read cannot be known to be the whole file.
std::optional<ImageError> entry_size(const FileSystem& fs, const ImageName& file, const VolumeCheck& check,
                                     std::uint64_t& size) {
    if (const VolumeEntry* entry = find_entry(check, file.path)) {
        size = entry->size;
        return std::nullopt;
    }
    const ProgramResult listed = run_mtools("mdir", fs, {"-a", drive_path(file.path)});
    if (!succeeded(listed)) return command_fault(ImageFault::list_failed, listed, "mdir", "cannot list", file);
    const std::optional<std::uint64_t> parsed = parse_listed_size(listed.output);
    if (!parsed) return unknown_listing("mdir", file);
    size = *parsed;
    return std::nullopt;
}

// The bytes mcopy gave are the whole file: as many as its directory entry
// says, read along a chain that the check found sound. A damage of the file
// itself (a chain that loops, say, reads as many bytes, some twice) or a
// short read is refused in the check's words; the damage of another entry
// leaves the file readable and is only told.
std::optional<ImageError> check_whole(const FileSystem& fs, const ImageName& name, const VolumeCheck& check,
                                      std::uint64_t read, std::string& warning) {
    ImageName file = name;
    file.path = stored_path(name);
    if (check.fault) warning = damage_warning(name, *check.fault);
    const VolumeEntry* entry = find_entry(check, file.path);
    if (check.fault && entry != nullptr && find_entry(check, check.fault->path) == entry)
        return damaged_file_system(name, *check.fault);
    std::uint64_t size = 0;
    if (std::optional<ImageError> error = entry_size(fs, file, check, size))
        return check.fault ? damaged_file_system(name, *check.fault) : *error;
    if (size == read) return std::nullopt;
    if (check.fault) return damaged_file_system(name, *check.fault);
    return ImageError{ImageFault::damaged,
                      "kvxcfg: " + image_name_text(file) + ": mcopy gave " + std::to_string(read) + " of its " +
                          std::to_string(size) + " bytes: the image is damaged: repair the file system (fsck.fat) first",
                      {}, 0};
}

}  // namespace

std::optional<ImageError> read_from_image(const ImageName& name, std::vector<std::uint8_t>& bytes, std::string& warning) {
    warning.clear();
    Fd file;
    if (std::optional<ImageError> error = open_image(name.image, O_RDONLY, file)) return error;
    const FileSystem fs = file_system_of(file.get(), name);
    const ProgramResult result = run_mtools("mcopy", fs, {drive_path(stored_path(name)), "-"});
    if (result.output_cut)
        return ImageError{ImageFault::too_large,
                          "kvxcfg: " + image_name_text(name) + " is larger than " +
                              std::to_string(mtools_output_limit >> 20) + " MB",
                          {}, 0};
    std::optional<VolumeCheck> own;
    const VolumeCheck& check = name.checked ? *name.checked : own.emplace(check_file_system(fs));
    if (!succeeded(result)) {
        // A damaged file system is told in the check's words, not in mcopy's.
        if (check.fault && !start_fault(result)) return damaged_file_system(name, *check.fault);
        return command_fault(ImageFault::read_failed, result, "mcopy", "cannot read", name);
    }
    if (std::optional<ImageError> error = check_whole(fs, name, check, result.output.size(), warning)) return error;
    bytes.assign(result.output.begin(), result.output.end());
    return std::nullopt;
}

}  // namespace core
