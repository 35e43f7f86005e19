// screen/terminal_keys: terminal input decoded into PC key codes.
//
// A PC key code is scan code * 256 + character; keys without a character
// (cursor and function keys) have character 0. Curses delivers either a key
// code (KEY_UP, KEY_F(7), ...) for a sequence it recognised, or a typed
// character; the two are translated apart because their values overlap.
#pragma once

#include <cstdint>
#include <optional>

namespace screen {

// Key codes of our own, bound at start-up to the sequences that terminals
// send for Ctrl-Left and Ctrl-Right (curses has no name for them).
constexpr int terminal_key_ctrl_left = 0x2000;
constexpr int terminal_key_ctrl_right = 0x2001;

// A curses key code; nullopt for a key the PC program has no use for.
std::optional<std::uint16_t> translate_key(int curses_key);
// A typed character (Unicode): ASCII as it is, DEL and BS as Backspace,
// others as their PC character; nullopt when the PC has no such character.
std::optional<std::uint16_t> translate_char(char32_t ch);
// Esc followed at once by `ch`: the Alt key with that key of the keyboard.
std::optional<std::uint16_t> translate_alt(char32_t ch);

}  // namespace screen
