// core/file_names: names compared the way the program's files are looked up.
//
// KVX.COM and definition files were named on a file system without letter
// case; here a name is taken as typed, else as the same name in another case.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace core {

// The entry of `directory` whose name equals `name` ignoring case, the first
// in byte order when there are several (so an all-upper-case one before
// others); nullopt when there is none or the directory cannot be read.
std::optional<std::string> entry_ignoring_case(const std::string& directory, std::string_view name);

}  // namespace core
