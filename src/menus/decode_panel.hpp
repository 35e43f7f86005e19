// menus/decode_panel: what the bytes of a printer string mean, shown by the
// slot editor in place of its help panel.
//
// F2 shows the panel on rows 10 to 23 below the field (the help panel's cells
// are kept and come back with the next F2); F3 moves to the next printer
// family. Row 10 names the family, each row below it one piece of the
// decoded text (bytes, mnemonic, meaning), the last row how many more there
// are when they do not fit. While the text does not parse, the panel says
// where. The family is the run's (notation/decode_family): F3 moves it on
// for the rest of the run.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "notation/decode_family.hpp"
#include "screen/grid.hpp"

namespace menus {

constexpr int panel_top = 10;
constexpr int panel_bottom = 23;
constexpr int panel_left = 2;
constexpr int panel_width = 78;

// One edit's panel.
struct DecodePanel {
    bool shown = false;  // F2 pressed an odd number of times
    // The cells the panel covers, as they stood when F2 showed it.
    std::array<screen::Cell, (panel_bottom - panel_top + 1) * panel_width> covered{};
};

// F2 and F3 (which moves `decoding` to the next family): true when the key
// was the panel's.
bool panel_key(DecodePanel& panel, notation::Decoding& decoding, std::uint16_t key);
// The panel for `text` decoded for `decoding`, when shown; the cursor is
// left where it was.
void draw_panel(const DecodePanel& panel, const notation::Decoding& decoding, std::string_view text);

}  // namespace menus
