/*
 * Splits a PC attribute byte into foreground, background and blink, then expresses them in what
 * the colour mode offers, keeping no state between calls.
 */
#include "screen/terminal_attrs.hpp"

namespace screen {

namespace {

// A PC colour 0..7 in the terminal's order: bits 0 (blue) and 2 (red) trade places.
int ansi_color(int pc) { return (pc & 2) | ((pc & 1) << 2) | ((pc & 4) >> 2); }

}  // namespace

CellStyle map_attribute(std::uint8_t attribute, ColorMode mode) {
    const int foreground = attribute & 0x0F;
    const int background = (attribute >> 4) & 0x07;
    CellStyle style;
    style.blink = (attribute & 0x80) != 0;
    switch (mode) {
    case ColorMode::sixteen:
        // Bit 3 stays out of the swap: 0x1E has foreground 14, whose low bits 6 become 3, giving
        // 11 on background 4.
        style.foreground = ansi_color(foreground & 7) | (foreground & 8);
        style.background = ansi_color(background);
        break;
    case ColorMode::eight:
        style.foreground = ansi_color(foreground & 7);
        style.background = ansi_color(background);
        style.bold = (foreground & 8) != 0;
        break;
    case ColorMode::none:
        style.bold = (foreground & 8) != 0;
        // Both colours stay -1 here, so all backgrounds but black look alike.
        style.reverse = background != 0;
        break;
    }
    return style;
}

}  // namespace screen
