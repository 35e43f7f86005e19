// notation/string_check: the slips a printer string's notation lets through.
//
// A notation text can parse and still not hold what its writer meant: "1B E"
// is ESC 0E, not ESC E; 27 is the apostrophe, not ESC; "\e" in quotes is a
// backslash and an e. With a printer family known, so is an escape the family
// does not know, a sequence cut off by the string's end, and a PCL sequence
// left open by a lower-case last letter. Each warning names the character it
// concerns and says, in one line, what was stored and what to write instead.
// A warning refuses nothing: the bytes stay as the notation says. No I/O.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "notation/printer_codes.hpp"

namespace notation {

struct StringWarning {
    std::size_t position = 0;  // index, from 0, of the character of the text it concerns
    std::string text;          // one line, without a line feed
};

// The warnings for the notation `text`, in the order of their characters;
// none for a text that does not parse. With `family`, also those of the
// family's decoding of its bytes.
std::vector<StringWarning> check_printer_string(std::string_view text, std::optional<Family> family);

}  // namespace notation
