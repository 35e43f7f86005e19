#include "screen/terminal_keys.hpp"

#include <array>
#include <cwchar>
#include <string_view>

#include "screen/cp437.hpp"
#include "screen/terminal_curses.hpp"

namespace screen {

namespace {

constexpr std::uint16_t scan(int code) { return static_cast<std::uint16_t>(code << 8); }

struct KeyMap {
    int curses;          // curses key code
    std::uint16_t pc;    // scan << 8 | char
};

constexpr std::array key_map{
    KeyMap{KEY_HOME, scan(71)},   KeyMap{KEY_UP, scan(72)},    KeyMap{KEY_PPAGE, scan(73)},
    KeyMap{KEY_LEFT, scan(75)},   KeyMap{KEY_RIGHT, scan(77)}, KeyMap{KEY_END, scan(79)},
    KeyMap{KEY_DOWN, scan(80)},   KeyMap{KEY_NPAGE, scan(81)}, KeyMap{KEY_IC, scan(82)},
    KeyMap{KEY_DC, scan(83)},
    // The keypad's corners, as terminals in keypad mode send them.
    KeyMap{KEY_A1, scan(71)},     KeyMap{KEY_A3, scan(73)},    KeyMap{KEY_C1, scan(79)},
    KeyMap{KEY_C3, scan(81)},
    // The editing keypad of VT220-style terminals (vt220, rxvt): Find and Select.
    KeyMap{KEY_FIND, scan(71)},   KeyMap{KEY_SELECT, scan(79)},
    // Shifted forms (xterm, tmux, rxvt), as the PC keyboard gives them: the key itself.
    KeyMap{KEY_SHOME, scan(71)},  KeyMap{KEY_SPREVIOUS, scan(73)}, KeyMap{KEY_SLEFT, scan(75)},
    KeyMap{KEY_SRIGHT, scan(77)}, KeyMap{KEY_SEND, scan(79)},     KeyMap{KEY_SNEXT, scan(81)},
    KeyMap{KEY_SIC, scan(82)},    KeyMap{KEY_SDC, scan(83)},
    KeyMap{terminal_key_ctrl_left, scan(115)}, KeyMap{terminal_key_ctrl_right, scan(116)},
    KeyMap{KEY_F(1), scan(59)},   KeyMap{KEY_F(2), scan(60)},  KeyMap{KEY_F(3), scan(61)},
    KeyMap{KEY_F(4), scan(62)},   KeyMap{KEY_F(5), scan(63)},  KeyMap{KEY_F(6), scan(64)},
    KeyMap{KEY_F(7), scan(65)},   KeyMap{KEY_F(8), scan(66)},  KeyMap{KEY_F(9), scan(67)},
    KeyMap{KEY_F(10), scan(68)},  KeyMap{KEY_F(11), scan(133)}, KeyMap{KEY_F(12), scan(134)},
    KeyMap{KEY_BTAB, scan(15)},   // Shift-Tab
    KeyMap{KEY_BACKSPACE, 8},     // terminals differ: this, DEL or BS (translate_char)
    KeyMap{KEY_ENTER, 13},        // the keypad's Enter
};

// The PC keyboard's rows: Alt with the n-th key of a row gives scan code first + n.
struct KeyRow {
    std::string_view keys;
    int first;
};
constexpr std::array key_rows{
    KeyRow{"1234567890-=", 120}, KeyRow{"qwertyuiop", 16}, KeyRow{"asdfghjkl", 30}, KeyRow{"zxcvbnm", 44},
};

}  // namespace

std::optional<std::uint16_t> translate_key(int curses_key) {
    for (const KeyMap& entry : key_map)
        if (entry.curses == curses_key) return entry.pc;
    return std::nullopt;
}

std::optional<std::uint16_t> translate_char(char32_t ch) {
    if (ch == 0x7F || ch == 0x08) return 8;
    if (ch == 0) return std::nullopt;
    if (ch < 0x80) return static_cast<std::uint16_t>(ch);
    const std::optional<std::uint8_t> byte = unicode_to_cp437(ch);
    if (!byte) return std::nullopt;
    return *byte;
}

TypedChar decode_typed(std::string_view bytes) {
    wchar_t wide = 0;
    std::mbstate_t state{};
    const std::size_t n = std::mbrtowc(&wide, bytes.data(), bytes.size(), &state);
    if (n == static_cast<std::size_t>(-2)) return TypedChar{TypedChar::Kind::incomplete, 0, 0};
    if (n == static_cast<std::size_t>(-1) || bytes.empty()) return TypedChar{TypedChar::Kind::invalid, 0, 0};
    return TypedChar{TypedChar::Kind::character, static_cast<char32_t>(wide), n == 0 ? 1 : n};
}

std::optional<std::uint16_t> translate_alt(char32_t ch) {
    if (ch >= 'A' && ch <= 'Z') ch += 'a' - 'A';
    for (const KeyRow& row : key_rows)
        for (std::size_t i = 0; i < row.keys.size(); ++i)
            if (static_cast<char32_t>(row.keys[i]) == ch) return scan(row.first + static_cast<int>(i));
    return std::nullopt;
}

}  // namespace screen
