#include "app/printer_library.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "core/text.hpp"
#include "notation/definition_file.hpp"

namespace app {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view extension = ".KVX";

// The folder that holds the running executable.
fs::path executable_folder() {
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::path() : self.parent_path();
}

bool is_folder(const fs::path& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

// "EPS10" for "EPS10.KVX" (any case); empty for a name that is no library file.
std::string library_name(const std::string& file_name) {
    if (file_name.size() <= extension.size()) return {};
    const std::string_view stem(file_name.data(), file_name.size() - extension.size());
    if (!core::same_ignoring_case(std::string_view(file_name).substr(stem.size()), extension)) return {};
    return std::string(stem);
}

std::string_view trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

std::string printer_library_folder() {
    const fs::path folder = executable_folder();
    if (folder.empty()) return {};
    for (const fs::path& candidate : {folder.parent_path() / "share" / "kvxcfg" / "printers", folder / "printers"})
        if (is_folder(candidate)) return candidate.string();
    return {};
}

std::vector<LibraryFile> printer_library() {
    std::vector<LibraryFile> library;
    const std::string folder = printer_library_folder();
    if (folder.empty()) return library;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        std::string name = library_name(entry.path().filename().string());
        if (name.empty() || !entry.is_regular_file(error)) continue;
        LibraryFile file{std::move(name), entry.path().string(), {}};
        file.tags = read_definition_tags(file.path);
        library.push_back(std::move(file));
    }
    std::sort(library.begin(), library.end(),
              [](const LibraryFile& a, const LibraryFile& b) { return a.name < b.name; });
    return library;
}

const LibraryFile* find_printer(std::span<const LibraryFile> library, std::string_view name) {
    for (const LibraryFile& file : library)
        if (core::same_ignoring_case(file.name, name) || core::same_ignoring_case(file.name + std::string(extension), name))
            return &file;
    return nullptr;
}

std::string printer_names(std::span<const LibraryFile> library) {
    std::string names;
    for (const LibraryFile& file : library) names += (names.empty() ? "" : ", ") + file.name;
    return names;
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
    notation::LineReader reader;
    reader.read = [fd = opened.file.get()](std::span<char> into) {
        for (;;) {
            const ssize_t got = ::read(fd, into.data(), into.size());
            if (got >= 0 || errno != EINTR) return static_cast<std::ptrdiff_t>(got);
        }
    };
    std::string line;
    while (notation::read_definition_line(reader, line) == notation::ReadStatus::line) {
        if (!line.empty() && line.back() == '\n') line.pop_back();
        if (auto family = definition_tag(line, "family"); family && tags.family.empty()) tags.family = *family;
        if (auto title = definition_tag(line, "title"); title && tags.title.empty()) tags.title = *title;
    }
    return tags;
}

}  // namespace app
