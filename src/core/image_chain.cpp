// core/image_chain: mshowfat and mdir give the file's first cluster and
// size and the first clusters of all other entries; core/fat_chain follows
// the chain in the FAT.

#include "core/image_chain.hpp"

#include <algorithm>

#include "core/mtools.hpp"
#include "core/text.hpp"

namespace core {

namespace {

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
            const std::optional<std::uint32_t> first = parse_first_cluster(line);
            if (first && *first != 0) firsts.push_back(*first);
        }
    }
    return std::nullopt;
}

}  // namespace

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
    const std::optional<std::uint32_t> first = parse_first_cluster(shown.output);
    const std::optional<std::uint64_t> size = parse_listed_size(entry.output);
    if (!first || !size) {
        error = unknown_listing(first ? "mdir" : "mshowfat", name);
        return std::nullopt;
    }
    return check_chain(fs.fd, fs.offset.value_or(0), *first, *size, others);
}

ImageError damaged_chain(const ImageName& name, const ChainCheck& check) {
    return {ImageFault::damaged,
            "kvxcfg: " + image_name_text(name) + ": the file system is damaged, " + chain_fault_text(check) +
                " (fsck.fat can repair it); nothing was written",
            {}, 0};
}

std::optional<ImageError> check_file_chain(const FileSystem& fs, const ImageName& name) {
    ImageError error;
    const std::optional<ChainCheck> check = chain_of(fs, name, error);
    if (!check) return error;
    if (check->fault == ChainFault::none) return std::nullopt;
    return damaged_chain(name, *check);
}

}  // namespace core
