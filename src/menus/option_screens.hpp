// menus/option_screens: the three screens that change Kalvex's settings in
// memory. Each loops on its menu until its return item (or Esc).
#pragma once

#include "core/resident_file.hpp"
#include "core/string_table.hpp"

namespace menus {

void edit_print_strings(core::ResidentHeader& header, core::SlotTexts& texts, core::StringArea& area);
void edit_alt_strings(core::ResidentHeader& header, core::SlotTexts& texts, core::StringArea& area);
void edit_options(core::ResidentHeader& header);

}  // namespace menus
