#include "screen/terminal_keys.hpp"

#include <array>
#include <cwchar>
#include <string_view>

#include "screen/cp437.hpp"
#include "screen/terminal_curses.hpp"

namespace screen {

namespace {

using key::scan;

// ---- the key map: curses key codes as PC keys ---------------------------------

struct KeyMap {
    int curses;          // curses key code
    std::uint16_t pc;    // the PC key (screen/keys)
};

constexpr std::array key_map{
    KeyMap{KEY_HOME, key::home},   KeyMap{KEY_UP, key::up},     KeyMap{KEY_PPAGE, key::page_up},
    KeyMap{KEY_LEFT, key::left},   KeyMap{KEY_RIGHT, key::right}, KeyMap{KEY_END, key::end},
    KeyMap{KEY_DOWN, key::down},   KeyMap{KEY_NPAGE, key::page_down}, KeyMap{KEY_IC, key::ins},
    KeyMap{KEY_DC, key::del},
    // The keypad's corners, as terminals in keypad mode send them.
    KeyMap{KEY_A1, key::home},     KeyMap{KEY_A3, key::page_up}, KeyMap{KEY_C1, key::end},
    KeyMap{KEY_C3, key::page_down},
    // The editing keypad of VT220-style terminals (vt220, rxvt): Find and Select.
    KeyMap{KEY_FIND, key::home},   KeyMap{KEY_SELECT, key::end},
    // Shifted forms (xterm, tmux, rxvt), as the PC keyboard gives them: the key itself.
    KeyMap{KEY_SHOME, key::home},  KeyMap{KEY_SPREVIOUS, key::page_up}, KeyMap{KEY_SLEFT, key::left},
    KeyMap{KEY_SRIGHT, key::right}, KeyMap{KEY_SEND, key::end},     KeyMap{KEY_SNEXT, key::page_down},
    KeyMap{KEY_SIC, key::ins},     KeyMap{KEY_SDC, key::del},
    KeyMap{terminal_key_ctrl_left, key::ctrl_left}, KeyMap{terminal_key_ctrl_right, key::ctrl_right},
    KeyMap{KEY_F(1), key::f1},     KeyMap{KEY_F(2), key::f2},    KeyMap{KEY_F(3), key::f3},
    KeyMap{KEY_F(4), key::f4},     KeyMap{KEY_F(5), key::f5},    KeyMap{KEY_F(6), key::f6},
    KeyMap{KEY_F(7), key::f7},     KeyMap{KEY_F(8), key::f8},    KeyMap{KEY_F(9), key::f9},
    KeyMap{KEY_F(10), key::f10},   KeyMap{KEY_F(11), key::f11},  KeyMap{KEY_F(12), key::f12},
    KeyMap{KEY_BTAB, key::shift_tab},
    KeyMap{KEY_BACKSPACE, key::backspace},  // terminals differ: this, DEL or BS (translate_char)
    KeyMap{KEY_ENTER, key::enter},          // the keypad's Enter
};

// ---- the key bindings: sequences that curses is taught at start-up -------------

// Sequences bound to keys beyond what terminfo tells. `replace` takes a
// sequence over from another binding (Ctrl with the arrows has no curses
// name, so whatever code curses gave it is of no use to us).
struct KeyBinding {
    const char* capability;  // terminfo name of the sequence, or null
    const char* sequence;    // the sequence itself when there is no capability
    int code;
    bool replace;
};

constexpr std::array key_bindings{
    KeyBinding{"kLFT5", nullptr, terminal_key_ctrl_left, true},
    KeyBinding{nullptr, "\033[1;5D", terminal_key_ctrl_left, true},   // xterm
    KeyBinding{nullptr, "\033[5D", terminal_key_ctrl_left, true},     // older xterm, screen
    KeyBinding{nullptr, "\033Od", terminal_key_ctrl_left, true},      // rxvt
    KeyBinding{"kRIT5", nullptr, terminal_key_ctrl_right, true},
    KeyBinding{nullptr, "\033[1;5C", terminal_key_ctrl_right, true},
    KeyBinding{nullptr, "\033[5C", terminal_key_ctrl_right, true},
    KeyBinding{nullptr, "\033Oc", terminal_key_ctrl_right, true},
    KeyBinding{nullptr, "\033[1~", KEY_HOME, false},  // VT220 style
    KeyBinding{nullptr, "\033[7~", KEY_HOME, false},  // rxvt
    KeyBinding{nullptr, "\033[H", KEY_HOME, false},   // cursor keys in normal mode
    KeyBinding{nullptr, "\033OH", KEY_HOME, false},   // and in application mode
    KeyBinding{nullptr, "\033[4~", KEY_END, false},
    KeyBinding{nullptr, "\033[8~", KEY_END, false},
    KeyBinding{nullptr, "\033[F", KEY_END, false},
    KeyBinding{nullptr, "\033OF", KEY_END, false},
    // The VT220 editing keys and function keys, which many terminals send
    // under a TERM (vt100) whose description lacks them.
    KeyBinding{nullptr, "\033[2~", KEY_IC, false},
    KeyBinding{nullptr, "\033[3~", KEY_DC, false},
    KeyBinding{nullptr, "\033[5~", KEY_PPAGE, false},
    KeyBinding{nullptr, "\033[6~", KEY_NPAGE, false},
    KeyBinding{nullptr, "\033[15~", KEY_F(5), false},
    KeyBinding{nullptr, "\033[17~", KEY_F(6), false},
    KeyBinding{nullptr, "\033[18~", KEY_F(7), false},
    KeyBinding{nullptr, "\033[19~", KEY_F(8), false},
    KeyBinding{nullptr, "\033[20~", KEY_F(9), false},
    KeyBinding{nullptr, "\033[21~", KEY_F(10), false},
    // The keypad's arrows in application mode (xterm, rxvt), which curses
    // knows only by their extended names.
    KeyBinding{"ka2", nullptr, KEY_UP, true},
    KeyBinding{"kb1", nullptr, KEY_LEFT, true},
    KeyBinding{"kb3", nullptr, KEY_RIGHT, true},
    KeyBinding{"kc2", nullptr, KEY_DOWN, true},
};

// ---- Alt ----------------------------------------------------------------------

// The PC keyboard's rows: Alt with the n-th key of a row gives scan code first + n.
struct KeyRow {
    std::string_view keys;
    int first;
};
constexpr std::array key_rows{
    KeyRow{"1234567890-=", 120}, KeyRow{"qwertyuiop", 16}, KeyRow{"asdfghjkl", 30}, KeyRow{"zxcvbnm", 44},
};

}  // namespace

void bind_keys() {
    for (const KeyBinding& binding : key_bindings) {
        const char* sequence = binding.sequence;
        if (binding.capability != nullptr) {
            if (!has_capability(binding.capability)) continue;
            sequence = ::tigetstr(binding.capability);
        }
        const int bound = ::key_defined(sequence);
        if (bound == binding.code || bound < 0) continue;  // ours already, or a prefix of longer keys
        if (bound > 0) {
            if (!binding.replace) continue;
            ::define_key(sequence, 0);
        }
        ::define_key(sequence, binding.code);
    }
}

std::optional<std::uint16_t> translate_key(int curses_key) {
    for (const KeyMap& entry : key_map)
        if (entry.curses == curses_key) return entry.pc;
    return std::nullopt;
}

std::optional<std::uint16_t> translate_char(char32_t ch) {
    if (ch == 0x7F || ch == 0x08) return key::backspace;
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
