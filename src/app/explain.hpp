// app/explain: what --explain writes under each definition line.
//
// One comment line a piece of the string, "*   1B 33 18   ESC 3 24   line
// spacing 24/216 inch"; a piece that needs more than 79 characters goes on in
// further comment lines. A text run's PC characters go out as standard
// output writes them, in the locale's encoding; a line stays within 79 bytes
// in that encoding too, so that the loader reads each as one comment line
// and the output stays a definition file.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "notation/printer_codes.hpp"

namespace app {

constexpr std::size_t max_comment_line = 79;  // characters and bytes of a decode comment line, its line feed left out

// The comment lines, each ended by a line feed, that decode `bytes` for `family`.
std::string explain_lines(std::span<const std::uint8_t> bytes, notation::Family family);

}  // namespace app
