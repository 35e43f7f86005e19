/*
 * Works out where the printer definition files lie from the path of the running executable, lists
 * them sorted by name and matches a given name against that list. A failure on the way gives an
 * empty string or list instead of a fault, so a caller sees only that there is no library. Reading
 * a file's tags stands apart: it goes through the ordinary load, into settings that are then
 * thrown away.
 */
#include "app/printer_library.hpp"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <memory>

#include "core/text.hpp"
#include "notation/definition_file.hpp"

namespace app {

namespace {

constexpr std::string_view extension = ".KVX";

}  // namespace

// readlink adds no closing null, so the text is taken by the length returned: "/usr/bin/kvxcfg"
// gives "/usr/bin".
std::string executable_folder() {
    std::array<char, 4096> path{};
    const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (length <= 0) return {};
    const std::string_view self(path.data(), static_cast<std::size_t>(length));
    const std::size_t slash = self.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(self.substr(0, slash));
}

namespace {

// stat follows symbolic links, so a link to a folder counts as one.
bool is_folder(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool is_file(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// "EPS10" for "EPS10.KVX" (any case); empty for a name that is no library file.
std::string library_name(std::string_view file_name) {
    // A bare ".KVX" is refused, and the subtraction below cannot wrap round.
    if (file_name.size() <= extension.size()) return {};
    const std::string_view stem = file_name.substr(0, file_name.size() - extension.size());
    if (!core::same_ignoring_case(file_name.substr(stem.size()), extension)) return {};
    return std::string(stem);
}

}  // namespace

std::string printer_library_folder() {
    const std::string folder = executable_folder();
    if (folder.empty()) return {};
    // "/usr/bin" gives "/usr"; the installed place is tried first and wins when both exist.
    const std::string parent = folder.substr(0, folder.rfind('/'));
    for (const std::string& candidate : {parent + "/share/kvxcfg/printers", folder + "/printers"})
        if (is_folder(candidate)) return candidate;
    return {};
}

std::vector<LibraryFile> printer_library() {
    std::vector<LibraryFile> library;
    const std::string folder = printer_library_folder();
    if (folder.empty()) return library;
    const std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(folder.c_str()), ::closedir);
    if (!listing) return library;
    while (const dirent* entry = ::readdir(listing.get())) {
        std::string name = library_name(entry->d_name);
        const std::string path = folder + "/" + entry->d_name;
        if (name.empty() || !is_file(path)) continue;
        library.push_back(LibraryFile{std::move(name), path});
    }
    // readdir promises no order. With EPS10.KVX and eps10.kvx both there, capitals sort first, so
    // find_printer settles on EPS10.
    std::sort(library.begin(), library.end(),
              [](const LibraryFile& a, const LibraryFile& b) { return a.name < b.name; });
    return library;
}

// The pointer leads into the caller's list and lasts only as long as that does; null when nothing
// matches.
const LibraryFile* find_printer(std::span<const LibraryFile> library, std::string_view name) {
    for (const LibraryFile& file : library)
        if (core::same_ignoring_case(file.name, name) ||
            core::same_ignoring_case(file.name + std::string(extension), name))
            return &file;
    return nullptr;
}

std::string printer_names(std::span<const LibraryFile> library) {
    std::string names;
    for (const LibraryFile& file : library) names += (names.empty() ? "" : ", ") + file.name;
    return names;
}

// `why` is written only on a fault that has lines: it gets the last one, without line feed and
// "kvxcfg: ", then the system's error text if there is an error number.
notation::DefinitionTags read_definition_tags(const std::string& path, std::string* why) {
    notation::DefinitionFile opened;
    core::Settings scratch;
    std::optional<core::Fault> fault = notation::open_definition_file(path, opened);
    if (!fault) fault = notation::apply_definition_file(opened, scratch);
    if (!fault) return opened.tags;
    if (why && !fault->lines.empty()) {
        std::string_view last = fault->lines.back().text;
        if (last.ends_with('\n')) last.remove_suffix(1);
        if (last.starts_with("kvxcfg: ")) last.remove_prefix(8);
        *why = std::string(last);
        if (fault->error_number != 0) *why += ": " + std::string(std::strerror(fault->error_number));
    }
    return {};
}

}  // namespace app
