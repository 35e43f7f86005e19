#include "core/file_names.hpp"

#include <dirent.h>

#include <memory>

#include "core/text.hpp"

namespace core {

std::optional<std::string> entry_ignoring_case(const std::string& directory, std::string_view name) {
    const auto close_dir = [](DIR* d) { ::closedir(d); };
    const std::unique_ptr<DIR, decltype(close_dir)> dir(::opendir(directory.c_str()), close_dir);
    if (!dir) return std::nullopt;
    std::optional<std::string> first;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view entry_name = entry->d_name;
        if (same_ignoring_case(entry_name, name) && (!first || entry_name < *first)) first = std::string(entry_name);
    }
    return first;
}

}  // namespace core
