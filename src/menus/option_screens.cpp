#include "menus/option_screens.hpp"

namespace menus {

void edit_print_strings(core::ResidentHeader&, core::SlotTexts&, core::StringArea&) {}
void edit_alt_strings(core::ResidentHeader&, core::SlotTexts&, core::StringArea&) {}
void edit_options(core::ResidentHeader&) {}

}  // namespace menus
