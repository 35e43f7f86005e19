#include "menus/field_editors.hpp"

namespace menus {

void show_help(std::string_view, int) {}
std::uint8_t ask_yes_no(std::uint8_t value) { return value; }
int ask_number(int, std::string_view, int value, int, int, int, int) { return value; }
void edit_slot(int, int, core::StringSlot, core::ResidentHeader&, core::StringArea&, core::SlotTexts&) {}

}  // namespace menus
