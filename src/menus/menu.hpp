// menus/menu: the four menus and their selection prompt.
//
// A menu blanks the work area, draws its items and returns the character of
// the item chosen ("1", "A", ...); Esc always chooses the last item.
#pragma once

namespace menus {

// "Select <low> - <high>" on row 22; waits for a digit or letter whose value
// (0-9, A=10 .. Z=35) lies in low..high, or Esc, which gives the high character.
char select_key(int low, int high);

char main_menu();     // "1".."5"
// The main menu as main_menu draws it, its prompt included, without waiting
// for a key.
void draw_main_menu();
char strings_menu();  // "1".."4"
char alt_menu();      // "0".."9", "A", "B"
char options_menu();  // "1".."7"

}  // namespace menus
