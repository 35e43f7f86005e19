// screen/terminal_text: PC text for the terminal outside the full screen.
//
// Before the full screen opens and after it is left, the program's texts go
// to the terminal as plain output. Every PC character then shows as its code
// page 437 glyph, encoded for the locale (LC_CTYPE from the environment), or
// as an ASCII look-alike where the locale cannot show that glyph in one cell;
// so no byte of the program's texts can drive the terminal (texts from
// outside go through screen/safe_text).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace screen {

// What each PC character shows as on this terminal (0 as a blank).
const std::array<wchar_t, 256>& terminal_glyphs();

// `text` with every character but the line feed as its glyph, in the
// locale's encoding.
std::string terminal_text(std::string_view text);

// All of `text` to the descriptor (again after an interrupted write); false,
// with errno set, when it can take no more.
bool write_all(int fd, std::string_view text);

}  // namespace screen
