// The pure parts of the terminal front end: key decoding, the input decoder
// fed as curses feeds it, and attributes.
#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "screen/safe_text.hpp"
#include "screen/terminal_attrs.hpp"
#include "screen/terminal_curses.hpp"
#include "screen/terminal_input.hpp"
#include "screen/terminal_keys.hpp"
#include "screen/terminal_text.hpp"

namespace {

using screen::CellStyle;
using screen::ColorMode;

constexpr std::uint16_t scan(int code) { return static_cast<std::uint16_t>(code << 8); }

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

// LC_CTYPE set to a locale for one test, and put back.
class InLocale {
public:
    explicit InLocale(const char* name) : saved_(std::setlocale(LC_CTYPE, nullptr)) { std::setlocale(LC_CTYPE, name); }
    ~InLocale() { std::setlocale(LC_CTYPE, saved_.c_str()); }
    InLocale(const InLocale&) = delete;
    InLocale& operator=(const InLocale&) = delete;

private:
    std::string saved_;
};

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

// A text from outside goes out as typed where the locale can read and show
// it; other bytes, and characters that would act on the terminal, as PC glyphs.
TEST(SafeText, OutsideTextGoesOutInTheLocalesEncoding) {
    const InLocale locale("C.UTF-8");
    const struct {
        std::string_view in, out;
    } cases[] = {
        {"DÉFS.KVX", "DÉFS.KVX"},
        {"D\xC9" "FS.KVX", "D╔FS.KVX"},        // not UTF-8: the byte's glyph
        {"A\x1b[2J", "A←[2J"},
        {"\xC2\x85", "┬à"},                    // U+0085 is a control: both bytes as glyphs
        {"漢.KVX", "漢.KVX"},
        {"a\rb\x7f\x9b" "c\n", "a♪b⌂¢c\n"},  // CR, DEL, a lone C1 byte; the line feed stands
        {"\x1b]0;T\x07", "←]0;T•"},
    };
    for (const auto& c : cases) EXPECT_EQ(screen::safe_text(c.in), c.out) << c.in;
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

// ---- the input decoder --------------------------------------------------------

// An input as the terminal session hands it to the decoder: a byte, a curses
// key code, or `quiet` (nothing came within input_wait_ms).
constexpr int quiet = -1;
// A decoded key: its code, and whether it was pasted.
using Keys = std::vector<std::pair<std::uint16_t, bool>>;

Keys decode_all(screen::InputDecoder& decoder, const std::vector<int>& inputs) {
    std::vector<screen::ConsoleKey> keys;
    for (int input : inputs) {
        if (input == quiet) {
            screen::decode_quiet(decoder, keys);
        } else {
            screen::decode_input(decoder, input, keys);
        }
    }
    Keys out;
    for (const screen::ConsoleKey& key : keys) out.emplace_back(key.code, key.pasted);
    return out;
}

std::vector<int> bytes(std::string_view text) {
    std::vector<int> inputs;
    for (char c : text) inputs.push_back(static_cast<unsigned char>(c));
    return inputs;
}

std::vector<int> operator+(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(TerminalInput, BytesAndKeyCodesBecomePcKeys) {
    const InLocale locale("C.UTF-8");
    const int paste_start = screen::terminal_key_paste_start, paste_end = screen::terminal_key_paste_end;
    const struct {
        const char* what;
        std::vector<int> inputs;
        Keys keys;
    } cases[] = {
        {"a typed character", bytes("a"), {{'a', false}}},
        {"Backspace as DEL", bytes("\x7f"), {{8, false}}},
        {"a key curses recognised", {KEY_F(7), KEY_MOUSE, KEY_UP}, {{scan(65), false}, {scan(72), false}}},
        {"Esc alone, once nothing follows", bytes("\x1b") + std::vector{quiet}, {{27, false}}},
        {"Esc with a key of the rows is Alt", bytes("\x1bx\x1bX\x1b" "1"),
         {{scan(45), false}, {scan(45), false}, {scan(120), false}}},
        {"Esc twice", bytes("\x1b\x1b") + std::vector{quiet}, {{27, false}, {27, false}}},
        {"Esc, then a key without an Alt form", bytes("\x1b\r\x1b") + std::vector{KEY_UP},
         {{27, false}, {13, false}, {27, false}, {scan(72), false}}},
        {"an unknown control sequence is skipped", bytes("\x1b[1;5Qa"), {{'a', false}}},
        {"an unknown sequence ends at a byte that cannot belong to it", bytes("\x1b[1\x03"), {{3, false}}},
        {"an unknown sequence cut short by a pause", bytes("\x1b[2") + std::vector{quiet} + bytes("b"),
         {{'b', false}}},
        {"ESC O takes one byte more", bytes("\x1bOx\x1bO1"), {{'1', false}}},
        {"UTF-8 as the PC character", bytes("\xc3\xa9"), {{0x82, false}}},
        {"a character the PC lacks makes no key", bytes("\xe2\x82\xac" "a"), {{'a', false}}},
        {"a Latin-1 byte, and the byte after it counts again", bytes("\xe9X"), {{0xE9, false}, {'X', false}}},
        {"a lead byte that nothing follows", bytes("\xe9") + std::vector{quiet}, {{0xE9, false}}},
        {"an unfinished character before a key code", bytes("\xe2\x95") + std::vector{KEY_UP},
         {{0xE2, false}, {0x95, false}, {scan(72), false}}},
        {"an Esc after a lead byte is still Esc", bytes("\xc3\x1b") + std::vector{quiet},
         {{0xC3, false}, {27, false}}},
        {"pasted text is marked, an Esc in it the character",
         std::vector{paste_start} + bytes("a\x1b" "b\r") + std::vector{paste_end} + bytes("c"),
         {{'a', true}, {27, true}, {'b', true}, {13, true}, {'c', false}}},
        {"a paste ends after a pause without its end mark",
         std::vector{paste_start} + bytes("a") + std::vector{quiet} + bytes("b"), {{'a', true}, {'b', false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        screen::InputDecoder decoder;
        EXPECT_EQ(decode_all(decoder, c.inputs), c.keys);
        EXPECT_FALSE(screen::input_pending(decoder));
    }
}

// What the decoder waits for decides how long: for ever between keys, no
// more than what has come already after an Esc (curses has waited for a
// sequence then), the escape delay inside a character or sequence, the
// paste pause inside a paste.
TEST(TerminalInput, WaitsAsLongAsWhatItHoldsNeeds) {
    const InLocale locale("C.UTF-8");
    const struct {
        std::vector<int> inputs;
        int wait_ms;
        bool pending;
    } cases[] = {
        {{}, -1, false},
        {bytes("a"), -1, false},
        {bytes("\x1b"), 0, true},
        {bytes("\x1b["), screen::escape_delay_ms, true},
        {bytes("\x1bO"), screen::escape_delay_ms, true},
        {bytes("\xe2\x95"), screen::escape_delay_ms, true},
        {{screen::terminal_key_paste_start}, screen::paste_pause_ms, false},
        {std::vector{screen::terminal_key_paste_start} + bytes("\xc3"), screen::escape_delay_ms, true},
    };
    for (const auto& c : cases) {
        screen::InputDecoder decoder;
        decode_all(decoder, c.inputs);
        EXPECT_EQ(screen::input_wait_ms(decoder), c.wait_ms) << c.inputs.size();
        EXPECT_EQ(screen::input_pending(decoder), c.pending) << c.inputs.size();
    }
}

CellStyle style(int fg, int bg, bool bold = false, bool reverse = false, bool blink = false) {
    return CellStyle{fg, bg, bold, reverse, blink};
}

TEST(TerminalAttrs, SixteenColoursShowEveryPcColour) {
    const struct { std::uint8_t attr; CellStyle out; } cases[] = {
        {0x07, style(7, 0)},   // light grey on black
        {0x0A, style(10, 0)},  // light green: the program's text
        {0x01, style(4, 0)},   // PC blue is terminal blue (4), PC red (4) is terminal red (1)
        {0x04, style(1, 0)},
        {0x03, style(6, 0)},   // PC cyan and brown trade places too
        {0x06, style(3, 0)},
        {0x0E, style(11, 0)},  // yellow: bright brown
        {0x1F, style(15, 4)},  // white on blue
        {0x40, style(0, 1)},   // black on red
        {0x70, style(0, 7)},
        {0x9C, style(9, 4, false, false, true)},  // blink bit
    };
    for (const auto& c : cases)
        EXPECT_EQ(screen::map_attribute(c.attr, ColorMode::sixteen), c.out) << "attr=" << int(c.attr);
}

TEST(TerminalAttrs, EightColoursShowBrightFormsBold) {
    const struct { std::uint8_t attr; CellStyle out; } cases[] = {
        {0x07, style(7, 0)}, {0x0A, style(2, 0, true)}, {0x0C, style(1, 0, true)},
        {0x1E, style(3, 4, true)}, {0x06, style(3, 0)}, {0xF1, style(4, 7, false, false, true)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(screen::map_attribute(c.attr, ColorMode::eight), c.out) << "attr=" << int(c.attr);
}

TEST(TerminalAttrs, WithoutColoursIntensityIsBoldAndABackgroundReverse) {
    const struct { std::uint8_t attr; CellStyle out; } cases[] = {
        {0x07, style(-1, -1)},
        {0x0A, style(-1, -1, true)},
        {0x70, style(-1, -1, false, true)},
        {0x1F, style(-1, -1, true, true)},
        {0x87, style(-1, -1, false, false, true)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(screen::map_attribute(c.attr, ColorMode::none), c.out) << "attr=" << int(c.attr);
}

TEST(TerminalAttrs, BlanksOnBlackAreShownInTheTextAttribute) {
    const struct { std::uint8_t attr, out; } cases[] = {
        {0x07, 0x0A},  // the blanked areas: light grey on black
        {0x0A, 0x0A},
        {0x8C, 0x0A},  // blink and foreground cannot be seen on a blank
        {0x17, 0x17},  // another background stays as it is
        {0x70, 0x70},
    };
    for (const auto& c : cases) EXPECT_EQ(screen::blank_attribute(c.attr, 0x0A), c.out) << "attr=" << int(c.attr);
}

TEST(TerminalAttrs, ABlankLooksTheSameInTheAttributeItIsShownIn) {
    // Whatever a blank is shown in, the terminal gives it the same background.
    for (ColorMode mode : {ColorMode::sixteen, ColorMode::eight, ColorMode::none}) {
        for (int attr = 0; attr < 256; ++attr) {
            const auto a = static_cast<std::uint8_t>(attr);
            const CellStyle before = screen::map_attribute(a, mode);
            const CellStyle after = screen::map_attribute(screen::blank_attribute(a, 0x0A), mode);
            EXPECT_EQ(after.background, before.background) << "attr=" << attr;
            EXPECT_EQ(after.reverse, before.reverse) << "attr=" << attr;
        }
    }
}

}  // namespace
