// screen/terminal_keys: terminal input decoded into PC key codes.
//
// The PC keys are screen/keys'. Curses delivers either a key code (KEY_UP,
// KEY_F(7), ...) for a sequence it recognised, or a typed character; the two
// are translated apart because their values overlap. The key map (curses key
// codes as PC keys) and the key bindings (the sequences curses is taught
// beyond terminfo's, at start-up) stand side by side here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "screen/keys.hpp"

namespace screen {

// Key codes of our own, bound at start-up to the sequences that terminals
// send for Ctrl-Left and Ctrl-Right (curses has no name for them).
constexpr int terminal_key_ctrl_left = 0x2000;
constexpr int terminal_key_ctrl_right = 0x2001;
// Bound to the marks of bracketed paste around pasted text.
constexpr int terminal_key_paste_start = 0x2002;
constexpr int terminal_key_paste_end = 0x2003;

// Teaches the open curses screen the key bindings: the sequences that
// terminals send for Ctrl with the arrows, the VT220 editing and function
// keys, and the keypad in application mode.
void bind_keys();

// A curses key code; nullopt for a key the PC program has no use for.
std::optional<std::uint16_t> translate_key(int curses_key);
// A typed character (Unicode): ASCII as it is, DEL and BS as Backspace,
// others as their PC character; nullopt when the PC has no such character.
std::optional<std::uint16_t> translate_char(char32_t ch);
// The start of typed bytes decoded in the locale's encoding (LC_CTYPE).
struct TypedChar {
    enum class Kind : std::uint8_t {
        character,   // `ch`, from the first `length` bytes
        incomplete,  // the bytes begin a character: more are needed
        invalid,     // the first byte starts no character of the locale
    };
    Kind kind = Kind::invalid;
    char32_t ch = 0;
    std::size_t length = 0;
};
TypedChar decode_typed(std::string_view bytes);

// Esc followed at once by `ch`: the Alt key with that key of the keyboard.
std::optional<std::uint16_t> translate_alt(char32_t ch);

}  // namespace screen
