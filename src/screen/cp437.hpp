// screen/cp437: the PC character set (code page 437) and Unicode.
//
// Every byte 0..255 of the screen is a character of the PC: 1..31 and 127 are
// the PC's small pictures (smileys, card suits, arrows, the house), 128..255
// accented letters, Greek letters, box drawing and blocks. 0 is the empty
// character and shows as a blank.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace screen {

// The Unicode character of a PC character; 0 stays U+0000.
char32_t cp437_to_unicode(std::uint8_t byte);
// The PC character of a Unicode character, if the PC has it.
std::optional<std::uint8_t> unicode_to_cp437(char32_t ch);
// A printable ASCII character that looks most like the PC character, for a
// terminal that cannot show its glyph (0 gives a blank).
char cp437_ascii_substitute(std::uint8_t byte);
// `ch` appended to `out` in UTF-8.
void append_utf8(std::string& out, char32_t ch);

}  // namespace screen
