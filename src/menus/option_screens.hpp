// menus/option_screens: the three screens that change Kalvex's settings in
// memory. Each loops on its menu until its return item (or Esc).
#pragma once

#include "core/resident_layout.hpp"
#include "core/settings.hpp"
#include "notation/decode_family.hpp"

namespace menus {

// The printer string screens' F2 panels decode for `decoding`.
void edit_print_strings(core::Settings& settings, notation::Decoding& decoding);
void edit_alt_strings(core::Settings& settings, notation::Decoding& decoding);
void edit_options(core::ResidentHeader& header);

}  // namespace menus
