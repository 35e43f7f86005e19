// core/mtools: the commands, their fixed environment, and the parsers of
// what they list.

#include "core/mtools.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "core/image_check.hpp"
#include "core/text.hpp"

namespace core {

// ---- running ---------------------------------------------------------------

// Whatever the user's mtools configuration says (configuration files, and
// MTOOLS_ variables that override them), the commands see the same file
// system the same way: no configuration file but the system's, no drive
// letters (the image is given with -i), names shown as they are stored, and
// no refusal of an image whose geometry looks unusual.
std::vector<std::string> mtools_environment() {
    std::vector<std::string> variables;
    // The loop may move each string out because the vector is a temporary that nothing else holds.
    // The equals sign in HOME= limits the match to that one variable, so a name such as HOMEDIR
    // passes through.
    for (std::string& variable : current_environment()) {
        if (!variable.starts_with("MTOOLS") && !variable.starts_with("HOME=")) variables.push_back(std::move(variable));
    }
    // Added only after the user's own values are filtered out, so none of these names stands twice
    // in the environment.
    for (const char* fixed : {"HOME=/dev/null", "MTOOLSRC=/dev/null", "MTOOLS_SKIP_CHECK=1", "MTOOLS_LOWER_CASE=0",
                              "MTOOLS_NO_VFAT=0", "MTOOLS_FAT_COMPATIBILITY=0", "MTOOLS_DOTTED_DIR=0"})
        variables.emplace_back(fixed);
    return variables;
}

ProgramResult run_mtools(std::string command, const FileSystem& fs, std::vector<std::string> arguments,
                         const Fd& source) {
    std::string drive = "/dev/fd/3";
    // A partition that starts at sector 63 has offset 63 * 512 = 32256 and becomes
    // /dev/fd/3@@32256.
    if (fs.offset) drive += "@@" + std::to_string(*fs.offset);
    ProgramRun run;
    run.arguments = {std::move(command), "-i", std::move(drive)};
    run.arguments.insert(run.arguments.end(), arguments.begin(), arguments.end());
    run.environment = mtools_environment();
    // The order matters: run_program hands these over as 3, 4 and so on, so the image must come
    // first to match the drive string, and the source then lands on 4.
    run.shared_fds = {fs.fd};
    if (source.valid()) run.shared_fds.push_back(source.get());
    run.output_limit = mtools_output_limit;
    return run_program(run);
}

// A run that never started keeps status -1 and one ended by a signal gets -1, so both count as
// failures.
bool succeeded(const ProgramResult& result) { return result.start_error == 0 && result.status == 0; }

std::string drive_path(std::string_view path) {
    std::string argument = "::";
    for (const char ch : path) {
        // The backslash is in the set too, since it is the escape itself. /A[1].TXT becomes
        // ::/A\[1\].TXT.
        if (std::string_view("*?[]\\").find(ch) != std::string_view::npos) argument.push_back('\\');
        argument.push_back(ch);
    }
    return argument;
}

std::vector<std::string> never_overwrite(std::initializer_list<std::string> arguments) {
    // The small s covers a clash with the primary name, the capital S one with the secondary name;
    // both go in front of the caller's arguments.
    std::vector<std::string> options{"-D", "s", "-D", "S"};
    options.insert(options.end(), arguments);
    return options;
}

std::string mtools_reason(const ProgramResult& result, const std::string& command, const std::string& image) {
    // A program that never ran has written no messages, so the reason comes from errno.
    if (result.start_error != 0) return command + ": " + std::strerror(result.start_error);
    std::string_view messages = result.errors;
    while (!messages.empty() && (messages.front() == '\n' || messages.front() == '\r')) messages.remove_prefix(1);
    std::string line(messages.substr(0, messages.find('\n')));
    if (line.starts_with(command + ": ")) line.erase(0, command.size() + 2);
    for (std::size_t at = line.find("/dev/fd/3"); at != std::string::npos; at = line.find("/dev/fd/3", at))
        line.replace(at, 9, image);
    // Done after the image name is put in, so control characters in that name go as well. Without
    // the cast, bytes from 0x80 up would be negative where char is signed, and accented letters
    // would be erased.
    std::erase_if(line, [](char ch) { return static_cast<unsigned char>(ch) < 0x20; });
    if (line.empty()) line = command + " ended with status " + std::to_string(result.status);
    return line;
}

std::optional<ImageError> start_fault(const ProgramResult& result) {
    // Other start errors give nullopt here and are worded by mtools_reason.
    if (result.start_error != ENOENT) return std::nullopt;
    return ImageError{ImageFault::no_mtools, "kvxcfg: disk images need mtools (Debian package mtools)", {}, ENOENT};
}

ImageError command_fault(ImageFault fault, const ProgramResult& result, const std::string& command,
                         const std::string& doing, const ImageName& name) {
    // A missing mtools takes the place of the caller's fault and wording, as it explains the
    // failure better.
    if (std::optional<ImageError> missing = start_fault(result)) return *missing;
    return {fault, "kvxcfg: " + doing + " " + image_name_text(name) + ": " + mtools_reason(result, command, name.image),
            {}, result.start_error};
}

ImageError unknown_listing(const std::string& command, const ImageName& name) {
    return {ImageFault::unknown_listing,
            "kvxcfg: cannot read " + image_name_text(name) + ": " + command +
                " listed it in a form kvxcfg does not know (is this the mtools of the system?)",
            {}, 0};
}

// ---- parsing ---------------------------------------------------------------

namespace {

// The next line of `rest` (without its line feed), taken off it.
std::string_view next_line(std::string_view& rest) {
    const std::string_view line = rest.substr(0, rest.find('\n'));
    // The last line may lack its line feed, and the minimum keeps the removal within the text: of
    // "ab\ncd" the first call takes 3 characters, the second min(2, 3) = 2.
    rest.remove_prefix(std::min(rest.size(), line.size() + 1));
    return line;
}

}  // namespace

std::optional<std::vector<std::string>> parse_bare_listing(std::string_view output) {
    std::vector<std::string> paths;
    while (!output.empty()) {
        const std::string_view line = next_line(output);
        if (line.empty()) continue;
        // One odd line rejects the whole listing, so a partial one is never passed on as complete.
        if (!line.starts_with("::/")) return std::nullopt;
        // Only the two colons go; the slash stays as the start of the path.
        paths.emplace_back(line.substr(2));
    }
    return paths;
}

std::optional<std::uint64_t> parse_listed_size(std::string_view output) {
    while (!output.empty()) {
        const std::string_view line = next_line(output);
        // Heading lines that start with a space are passed over here. One like "Directory for
        // ::/DOS" gets further, but its column 13 holds a letter, so the number parse fails and
        // the next line is tried.
        if (line.size() <= 12 || line.front() == ' ') continue;
        // The 12 columns are 8 for the name, a space and 3 for the extension; the blanks that
        // right-align the size follow.
        std::string_view field = line.substr(12);
        while (!field.empty() && field.front() == ' ') field.remove_prefix(1);
        std::uint64_t size = 0;
        const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), size);
        if (error == std::errc{} && end != field.data()) return size;
    }
    return std::nullopt;
}

std::optional<std::string> parse_attributes(std::string_view output) {
    const std::size_t name = output.find("::");
    if (name == std::string_view::npos) return std::nullopt;
    // Blanks are kept, so a letter's column can still be told.
    return std::string(output.substr(0, name));
}

// ---- commands --------------------------------------------------------------

namespace {

// mdir fails on a folder (or with -/ a tree) without a single file: what the
// file system itself holds tells that apart from a damaged one (a folder
// that leads back into itself, say) and from a listing that failed.
std::optional<ImageError> failed_listing(const FileSystem& fs, const ImageName& name, std::string_view directory,
                                         bool recursive, const ProgramResult& result) {
    const VolumeCheck check = check_file_system(fs);
    if (check.fault) return damaged_file_system(name, *check.fault);
    const bool has_files = std::ranges::any_of(check.entries, [&](const VolumeEntry& entry) {
        // The caller may have given the folder by its long or its short name, so both paths of
        // each entry are tried.
        return !entry.directory && (lies_in(entry.path, directory, recursive) || lies_in(entry.short_path, directory, recursive));
    });
    // No fault means an empty listing: list has already cleared its paths.
    if (!has_files) return std::nullopt;
    // A copy, so that the message names the folder and not the file the listing is for.
    ImageName listed = name;
    listed.path = std::string(directory);
    return command_fault(ImageFault::list_failed, result, "mdir", "cannot list the folder", listed);
}

}  // namespace

std::optional<ImageError> list(const FileSystem& fs, const ImageName& name, std::string_view directory,
                               bool recursive, std::vector<std::string>& paths) {
    std::vector<std::string> arguments{"-b", "-a"};
    if (recursive) arguments.emplace_back("-/");
    // The root already ends in a slash, and adding another would give "//"; /DOS becomes ::/DOS/.
    arguments.push_back(drive_path(directory == "/" ? "/" : std::string(directory) + "/"));
    const ProgramResult result = run_mtools("mdir", fs, arguments);
    // Cleared before any return, so entries of an earlier call never survive a fault.
    paths.clear();
    if (!succeeded(result)) {
        // Asked first, because failed_listing would report an image without files as an empty
        // listing even if mdir had never run.
        if (std::optional<ImageError> missing = start_fault(result)) return missing;
        return failed_listing(fs, name, directory, recursive, result);
    }
    std::optional<std::vector<std::string>> listed = parse_bare_listing(result.output);
    if (!listed) return unknown_listing("mdir", name);
    paths = std::move(*listed);
    return std::nullopt;
}

void remove_name(const FileSystem& fs, const std::string& path) {
    if (!succeeded(run_mtools("mdel", fs, {drive_path(path)}))) {
        // See the header: the name stays, and the caller's fault is told.
    }
}

}  // namespace core
