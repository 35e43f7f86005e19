// core/file_names: names compared the way the program's files are looked up.
//
// KVX.COM and definition files were named on a file system without letter
// case; here a name is taken as typed, else as the same name in another case.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace core {

// The entry of `directory` whose name equals `name` ignoring case, the first
// in byte order when there are several (so an all-upper-case one before
// others); nullopt when there is none or the directory cannot be read.
std::optional<std::string> entry_ignoring_case(const std::string& directory, std::string_view name);

// `length` characters drawn evenly from `alphabet` (at most 256 of them), for
// a temporary name that must not be guessed or repeated: from the kernel's
// random source, or the clock and process number where it gives nothing.
std::string random_characters(std::string_view alphabet, std::size_t length);

}  // namespace core
