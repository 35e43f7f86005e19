// menus/decode_panel: what the bytes of a printer string mean, shown by the
// slot editor in place of its help panel.
//
// F2 shows the panel on rows 10 to 23 below the field (the help panel's cells
// are kept and come back with the next F2); F3 moves to the next printer
// family. Row 10 names the family, each row below it one piece of the
// decoded text (bytes, mnemonic, meaning), the last row how many more there
// are when they do not fit. While the text does not parse, the panel says
// where. The family stays for the rest of the run.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "notation/printer_codes.hpp"
#include "screen/grid.hpp"

namespace menus {

constexpr int panel_top = 10;
constexpr int panel_bottom = 23;
constexpr int panel_left = 2;
constexpr int panel_width = 78;

// The family the panel shows, from start-up (--family or the definition
// file's family line, else ascii) to the end of the run.
void set_decode_family(notation::Family family);

// One edit's panel.
struct DecodePanel {
    bool shown = false;  // F2 pressed an odd number of times
    // The cells the panel covers, as they stood when F2 showed it.
    std::array<screen::Cell, (panel_bottom - panel_top + 1) * panel_width> covered{};
};

// F2 and F3: true when the key was the panel's.
bool panel_key(DecodePanel& panel, std::uint16_t key);
// The panel for `text`, when shown; the cursor is left where it was.
void draw_panel(const DecodePanel& panel, std::string_view text);

}  // namespace menus
