#include "core/file_names.hpp"

#include <dirent.h>

#include <algorithm>
#include <cstdint>
#include <memory>

#include "screen/console.hpp"

namespace core {

bool same_ignoring_case(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        return screen::fold_upper(static_cast<std::uint8_t>(x)) == screen::fold_upper(static_cast<std::uint8_t>(y));
    });
}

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
