// screen/terminal_attrs: PC attribute bytes as terminal colours and styles.
//
// A PC attribute holds the foreground in bits 0-3 (bit 3 the bright form),
// the background in bits 4-6 and blink in bit 7, colours in the PC's order
// (1 blue, 2 green, 3 cyan, 4 red, 5 magenta, 6 brown, 7 light grey). The
// terminal's (ANSI) order trades bits 0 and 2: red is 1 and blue 4.
#pragma once

#include <cstdint>

namespace screen {

enum class ColorMode : std::uint8_t {
    none,     // no colours (or NO_COLOR): intensity is bold, a background is reverse video
    eight,    // 8 colours: the bright forms are bold
    sixteen,  // 16 colours: every PC colour as it is
};

struct CellStyle {
    int foreground = -1;  // terminal colour 0..15 (ANSI order); -1 without colours
    int background = -1;  // terminal colour 0..7; -1 without colours
    bool bold = false;
    bool reverse = false;
    bool blink = false;
    bool operator==(const CellStyle&) const = default;
};

CellStyle map_attribute(std::uint8_t attribute, ColorMode mode);

}  // namespace screen
