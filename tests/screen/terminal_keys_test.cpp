// Curses key codes, typed characters and Alt with a key as PC keys.
#include "screen/terminal_keys.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "screen/keys.hpp"
#include "screen/terminal_curses.hpp"
#include "support/in_locale.hpp"

namespace {

using kvxtest::InLocale;
using screen::key::scan;

TEST(TerminalKeys, TranslatesCursesKeys) {
    const struct { int in; std::uint16_t out; } cases[] = {
        {KEY_HOME, scan(71)}, {KEY_UP, scan(72)}, {KEY_PPAGE, scan(73)}, {KEY_LEFT, scan(75)},
        {KEY_RIGHT, scan(77)}, {KEY_END, scan(79)}, {KEY_DOWN, scan(80)}, {KEY_NPAGE, scan(81)},
        {KEY_IC, scan(82)}, {KEY_DC, scan(83)},
        {screen::terminal_key_ctrl_left, scan(115)}, {screen::terminal_key_ctrl_right, scan(116)},
        {KEY_F(1), scan(59)}, {KEY_F(7), scan(65)}, {KEY_F(8), scan(66)}, {KEY_F(10), scan(68)},
        {KEY_F(11), scan(133)}, {KEY_F(12), scan(134)},
        {KEY_BACKSPACE, 8}, {KEY_ENTER, 13},
        // VT220's Find and Select, and the shifted keys, as the keys themselves.
        {KEY_FIND, scan(71)}, {KEY_SELECT, scan(79)}, {KEY_SHOME, scan(71)}, {KEY_SEND, scan(79)},
        {KEY_SLEFT, scan(75)}, {KEY_SRIGHT, scan(77)}, {KEY_SIC, scan(82)}, {KEY_SDC, scan(83)},
        {KEY_SPREVIOUS, scan(73)}, {KEY_SNEXT, scan(81)},
    };
    for (const auto& c : cases) EXPECT_EQ(screen::translate_key(c.in), c.out) << "in=" << c.in;
}

TEST(TerminalKeys, UnknownKeysAreSkipped) {
    for (int in : {KEY_MOUSE, KEY_F(13), KEY_F(24), KEY_PRINT, KEY_B2})
        EXPECT_EQ(screen::translate_key(in), std::nullopt) << "in=" << in;
}

TEST(TerminalKeys, TranslatesCharacters) {
    const struct { char32_t in; std::optional<std::uint16_t> out; } cases[] = {
        // Backspace arrives in two forms besides KEY_BACKSPACE.
        {0x7F, 8}, {0x08, 8},
        {13, 13}, {27, 27}, {9, 9}, {1, 1}, {3, 3}, {25, 25}, {26, 26},  // Enter, Esc, Tab, Ctrl-A, C, Y, Z
        {U'a', 'a'}, {U'Z', 'Z'}, {U' ', ' '}, {U'"', '"'}, {U'~', '~'},
        // Typed in UTF-8: the PC character where there is one, else nothing.
        {U'é', 0x82}, {U'ß', 0xE1}, {U'╔', 0xC9}, {U'£', 0x9C},
        {U'€', std::nullopt}, {U'ã', std::nullopt}, {U'\u0085', std::nullopt}, {0, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(screen::translate_char(c.in), c.out) << "in=U+" << std::hex << unsigned(c.in);
}

TEST(TerminalKeys, TypedBytesDecodeInTheLocale) {
    using Kind = screen::TypedChar::Kind;
    const struct {
        const char* locale;
        std::string_view bytes;
        Kind kind;
        char32_t ch;
        std::size_t length;
    } cases[] = {
        {"C.UTF-8", "a", Kind::character, U'a', 1},
        {"C.UTF-8", "\xC3\xA9", Kind::character, U'é', 2},
        {"C.UTF-8", "\xE2\x95", Kind::incomplete, 0, 0},   // wants a third byte
        {"C.UTF-8", "\xE9", Kind::incomplete, 0, 0},         // é from a Latin-1 terminal: a lead byte,
        {"C.UTF-8", "\xE9X", Kind::invalid, 0, 0},           // until the next byte shows otherwise
        {"C.UTF-8", "\xC3(", Kind::invalid, 0, 0},
        {"C.UTF-8", "\x80", Kind::invalid, 0, 0},
        {"C", "a", Kind::character, U'a', 1},
        {"C", "\xC3", Kind::invalid, 0, 0},                  // no byte above 127 in the C locale
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + std::string(c.bytes));
        const InLocale locale(c.locale);
        const screen::TypedChar typed = screen::decode_typed(c.bytes);
        EXPECT_EQ(typed.kind, c.kind);
        if (c.kind != Kind::character) continue;
        EXPECT_EQ(typed.ch, c.ch);
        EXPECT_EQ(typed.length, c.length);
    }
}

TEST(TerminalKeys, AltWithAKeyGivesItsScanCode) {
    const struct { char32_t in; std::optional<std::uint16_t> out; } cases[] = {
        {U'q', scan(16)}, {U'p', scan(25)}, {U'a', scan(30)}, {U'A', scan(30)}, {U'l', scan(38)},
        {U'z', scan(44)}, {U'm', scan(50)}, {U'1', scan(120)}, {U'0', scan(129)}, {U'=', scan(131)},
        {U'[', std::nullopt}, {U'é', std::nullopt}, {U' ', std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(screen::translate_alt(c.in), c.out) << "in=U+" << std::hex << unsigned(c.in);
}

}  // namespace
