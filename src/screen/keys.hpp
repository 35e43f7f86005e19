// screen/keys: the PC keys by name, as the console hands them over.
//
// A PC key code is scan code * 256 + character. A key that types a character
// (the letters, Enter, Esc, Backspace, the Ctrl letters) comes as that
// character alone, scan code 0; a key without one (the cursor and function
// keys, Alt with a key) has character 0 and its scan code. The terminal
// (screen/terminal_keys) turns what the terminal sends into these codes, and
// every reader of keys (the line editor, the menus, the run, the tests) names
// them from here.
#pragma once

#include <cstdint>

namespace screen {

// A key as read, and whether it came as part of a paste: a terminal in
// bracketed paste mode marks pasted text, which arrives as its characters.
struct ConsoleKey {
    std::uint16_t code = 0;  // scan code in the high byte, character low
    bool pasted = false;
};

namespace key {

// The code of a key without a character, from its scan code (0..255).
constexpr std::uint16_t scan(int code) { return static_cast<std::uint16_t>(code << 8); }
// The code of a key that types `ch`.
constexpr std::uint16_t of_char(char ch) { return static_cast<std::uint8_t>(ch); }
// The parts of a code: its character (0 for a key without one), its scan code.
constexpr std::uint8_t char_of(std::uint16_t code) { return static_cast<std::uint8_t>(code & 0xFF); }
constexpr std::uint8_t scan_of(std::uint16_t code) { return static_cast<std::uint8_t>(code >> 8); }

// Keys that type a character.
constexpr std::uint16_t ctrl_c = 3;
constexpr std::uint16_t backspace = 8;  // also Ctrl-H, and DEL from the terminal
constexpr std::uint16_t tab = 9;
constexpr std::uint16_t enter = 13;
constexpr std::uint16_t ctrl_y = 25;
constexpr std::uint16_t esc = 27;

// The cursor keys and the editing keys above them.
constexpr std::uint16_t home = scan(71);
constexpr std::uint16_t up = scan(72);
constexpr std::uint16_t page_up = scan(73);
constexpr std::uint16_t left = scan(75);
constexpr std::uint16_t right = scan(77);
constexpr std::uint16_t end = scan(79);
constexpr std::uint16_t down = scan(80);
constexpr std::uint16_t page_down = scan(81);
constexpr std::uint16_t ins = scan(82);
constexpr std::uint16_t del = scan(83);
constexpr std::uint16_t ctrl_left = scan(115);
constexpr std::uint16_t ctrl_right = scan(116);
constexpr std::uint16_t shift_tab = scan(15);

// The function keys: F1 to F10 have scan codes 59 to 68, F11 and F12 133 and 134.
constexpr std::uint16_t f1 = scan(59);
constexpr std::uint16_t f2 = scan(60);
constexpr std::uint16_t f3 = scan(61);
constexpr std::uint16_t f4 = scan(62);
constexpr std::uint16_t f5 = scan(63);
constexpr std::uint16_t f6 = scan(64);
constexpr std::uint16_t f7 = scan(65);
constexpr std::uint16_t f8 = scan(66);
constexpr std::uint16_t f9 = scan(67);
constexpr std::uint16_t f10 = scan(68);
constexpr std::uint16_t f11 = scan(133);
constexpr std::uint16_t f12 = scan(134);

}  // namespace key

}  // namespace screen
