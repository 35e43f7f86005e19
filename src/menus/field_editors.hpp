// menus/field_editors: the help panel, YES/NO field, number field and the
// printer string (slot) editor of the option screens.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/settings.hpp"
#include "core/string_table.hpp"
#include "notation/decode_family.hpp"

namespace menus {

// The lines of `help_text` (each begun by "|"), the last one on row 23, each
// from `column`.
void show_help(std::string_view help_text, int column);

// Shows "YES" or "NO " at the cursor and reads Y, N, Enter or Esc: returns 1,
// 0, or `value` unchanged.
std::uint8_t ask_yes_no(std::uint8_t value);

// Writes the prompt at column 2 of `prompt_row` and edits the number behind
// it until a value from `low` to `high` is entered.
int ask_number(int prompt_row, std::string_view prompt, int value, int max_len, int width, int low, int high);

// Edits the text of `slot` at (column, row) until it parses, then stores it
// and its bytes in the settings. Its F2 panel decodes for `decoding`.
void edit_slot(int column, int row, core::StringSlot slot, core::Settings& settings, notation::Decoding& decoding);

}  // namespace menus
