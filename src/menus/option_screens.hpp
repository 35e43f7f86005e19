// menus/option_screens: the three screens that change Kalvex's settings in
// memory. Each loops on its menu until its return item (or Esc).
#pragma once

#include "core/resident_layout.hpp"
#include "core/settings.hpp"

namespace menus {

void edit_print_strings(core::Settings& settings);
void edit_alt_strings(core::Settings& settings);
void edit_options(core::ResidentHeader& header);

}  // namespace menus
