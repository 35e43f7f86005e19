#include "app/printer_library.hpp"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>

#include "core/text.hpp"
#include "notation/definition_file.hpp"

namespace app {

namespace {

constexpr std::string_view extension = ".KVX";

// The folder that holds the running executable; empty when it is not known.
std::string executable_folder() {
    std::array<char, 4096> path{};
    const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (length <= 0) return {};
    const std::string_view self(path.data(), static_cast<std::size_t>(length));
    const std::size_t slash = self.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(self.substr(0, slash));
}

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
    if (file_name.size() <= extension.size()) return {};
    const std::string_view stem = file_name.substr(0, file_name.size() - extension.size());
    if (!core::same_ignoring_case(file_name.substr(stem.size()), extension)) return {};
    return std::string(stem);
}

std::string_view trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

std::string printer_library_folder() {
    const std::string folder = executable_folder();
    if (folder.empty()) return {};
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
        library.push_back(LibraryFile{std::move(name), path, read_definition_tags(path)});
    }
    std::sort(library.begin(), library.end(),
              [](const LibraryFile& a, const LibraryFile& b) { return a.name < b.name; });
    return library;
}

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

notation::Family decoding_family(std::optional<notation::Family> given,
                                 const std::optional<std::string>& definition_file, std::string& note) {
    if (given) return *given;
    const std::string named = definition_file ? read_definition_tags(*definition_file).family : std::string();
    if (const std::optional<notation::Family> family = notation::find_family(named)) return *family;
    note =
        "kvxcfg: " +
        (named.empty() ? std::string("no printer family named") : "the printer family '" + named + "' is not known") +
        ": decoded as ascii; choose one with --family NAME (" + notation::family_keys() + ")\n";
    return notation::Family::ascii;
}

std::optional<std::string> definition_tag(std::string_view line, std::string_view name) {
    if (line.empty() || line.front() != '*') return std::nullopt;
    const std::string_view rest = trimmed(line.substr(1));
    if (rest.size() <= name.size() || !core::same_ignoring_case(rest.substr(0, name.size()), name) ||
        rest[name.size()] != ':')
        return std::nullopt;
    return std::string(trimmed(rest.substr(name.size() + 1)));
}

DefinitionTags read_definition_tags(std::string_view name) {
    DefinitionTags tags;
    notation::DefinitionFile opened;
    if (notation::open_definition_file(name, opened)) return tags;
    // The load has read the file already: a pipe or a device is not read twice.
    struct stat status {};
    if (::fstat(opened.file.get(), &status) != 0 || !S_ISREG(status.st_mode)) return tags;
    notation::LineReader reader;
    notation::read_from_file(reader, opened.file.get());
    while (notation::read_definition_line(reader) == notation::ReadStatus::line) {
        const std::string_view line = reader.text;
        if (auto family = definition_tag(line, "family"); family && tags.family.empty()) tags.family = *family;
        if (auto title = definition_tag(line, "title"); title && tags.title.empty()) tags.title = *title;
    }
    return tags;
}

}  // namespace app
