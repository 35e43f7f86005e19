#include "menus/menu.hpp"

#include "screen/console.hpp"

namespace menus {

char select_key(int, int high) { (void)screen::console_read_char(); return high < 10 ? static_cast<char>('0' + high) : static_cast<char>('A' + high - 10); }
char main_menu() { return select_key(1, 5); }
char strings_menu() { return select_key(1, 4); }
char alt_menu() { return select_key(0, 11); }
char options_menu() { return select_key(1, 7); }

}  // namespace menus
