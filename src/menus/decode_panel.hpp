// menus/decode_panel: what the bytes of a printer string mean, shown by the
// slot editor in place of its help panel.
//
// While the panel is closed, row 10 ends with the hint "F2: what the bytes
// mean". F2 shows the panel on rows 10 to 23 below the field (the help
// panel's cells, the hint's included, are kept and come back with the next
// F2); F3 moves to the next printer family; F4 writes the text as the
// shortest notation of its bytes; F5 shows the findings of the whole print
// (notation/print_findings) with the string as it now stands, and F5 again
// or F2 goes back to its bytes. Row 10 names the family; below it stand
// the check's warnings (rows marked "!"), then one piece of the decoded text
// a row (bytes, mnemonic, meaning), the last row how many more there are
// when they do not fit. While the text does not parse, the panel says where
// and why. The family is the run's (notation/decode_family): F3 moves it on
// for the rest of the run.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/settings.hpp"
#include "notation/decode_family.hpp"
#include "screen/grid.hpp"
#include "screen/line_editor.hpp"

namespace menus {

constexpr int panel_top = 10;
constexpr int panel_bottom = 23;
constexpr int panel_left = 2;
constexpr int panel_width = 78;

// One edit's panel.
struct DecodePanel {
    bool shown = false;  // F2 pressed an odd number of times
    // A typed character was refused because the field was full; it stays
    // said until a key changes `full_text`, the text it was refused from.
    bool full = false;
    std::string full_text;
    // F5: the findings of the whole print in place of the pieces, with the
    // string being edited (`slot` of `settings`) as it now stands.
    bool findings = false;
    const core::Settings* settings = nullptr;
    core::StringSlot slot = core::StringSlot::init;
    // The cells the panel covers, as they stood when F2 showed it.
    std::array<screen::Cell, (panel_bottom - panel_top + 1) * panel_width> covered{};
};

// Writes the hint to F2 at the right end of row 10, in the help panel's
// colour; the cursor is left where it was.
void draw_panel_hint();

// The panel's keys (F2, F3, F4) and the typed character that a full field
// refuses: true when the key was the panel's (the edit leaves it alone).
// F3 moves `decoding` to the next family; F4 rewrites the edit's text.
bool panel_key(DecodePanel& panel, notation::Decoding& decoding, std::uint16_t key, screen::LineEdit& edit);
// The panel for `text` decoded for `decoding`, when shown; the cursor is
// left where it was.
void draw_panel(DecodePanel& panel, const notation::Decoding& decoding, std::string_view text);

// F5's rows: the first names the print and the keys, the rest (at most 13)
// are the findings of the print `decoding.print` with the settings' strings
// and `text` in `slot`, or "No findings.".
std::vector<std::string> findings_rows(std::string_view text, const notation::Decoding& decoding,
                                       const core::Settings& settings, core::StringSlot slot);

// The rows below the family row (rows 11 to 23, at most 13), for `text`
// decoded for `family`, as draw_panel writes them; `field_full` adds the row
// that says the field is full.
std::vector<std::string> decode_rows(std::string_view text, notation::Family family, bool field_full);

}  // namespace menus
