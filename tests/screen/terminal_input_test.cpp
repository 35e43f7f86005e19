// The input decoder, fed bytes, curses key codes and time-outs as the
// terminal session feeds it.
#include "screen/terminal_input.hpp"

#include <gtest/gtest.h>

#include <string_view>
#include <utility>
#include <vector>

#include "screen/keys.hpp"
#include "screen/terminal_curses.hpp"
#include "screen/terminal_keys.hpp"
#include "support/in_locale.hpp"

namespace {

using kvxtest::InLocale;
using screen::key::scan;

// An input as the terminal session hands it to the decoder: a byte, a curses
// key code, or `quiet` (nothing came within input_wait_ms).
constexpr int quiet = -1;
// A decoded key: its code, and whether it was pasted.
using Keys = std::vector<std::pair<std::uint16_t, bool>>;

// The decoder keeps what it holds from one input to the next, so the inputs act as one stream, and
// a caller can look at its state afterwards.
Keys decode_all(screen::InputDecoder& decoder, const std::vector<int>& inputs) {
    std::vector<screen::ConsoleKey> keys;
    for (int input : inputs) {
        // A pause is an event of its own: it settles what the decoder still holds, such as a lone
        // Esc.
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
    // Where char is signed, 0xE9 would become -23, and 0xFF would become -1, the value of quiet.
    // The cast keeps bytes within 0 to 255.
    for (char c : text) inputs.push_back(static_cast<unsigned char>(c));
    return inputs;
}

// Lets a case string bytes, key codes and pauses together in the order they arrive.
std::vector<int> operator+(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A byte that may begin something longer is held until the next input decides. After Esc, 'x'
// makes Alt-X, while Enter has no Alt form and so gives two keys, 27 and 13. In the same way 0xE9
// may begin a UTF-8 character; 'X' shows that it does not, so 0xE9 becomes a key by itself and 'X'
// is decoded afresh.
TEST(TerminalInput, BytesAndKeyCodesBecomePcKeys) {
    // Which bytes form a character depends on the locale, so it must stay set while the cases run.
    const InLocale locale("C.UTF-8");
    const int paste_start = screen::terminal_key_paste_start, paste_end = screen::terminal_key_paste_end;
    const struct {
        const char* what;
        std::vector<int> inputs;
        // The flag matters for codes such as 27, which is the Esc key when typed but a mere
        // character inside a paste.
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
        // A new decoder for each case, so that an open paste or a held byte cannot reach the next
        // one.
        screen::InputDecoder decoder;
        EXPECT_EQ(decode_all(decoder, c.inputs), c.keys);
        // Each input list must end with everything settled, hence the pause after a final Esc or
        // lead byte.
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
        // -1 means no time limit, 0 means not to wait at all. An unfinished character inside a
        // paste uses the escape delay, not the paste pause.
        int wait_ms;
        // True while bytes are held undecided. An open paste alone does not count, although it
        // limits the wait.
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
        // The keys are of no interest here; the call only brings the decoder into the state to be
        // asked about.
        decode_all(decoder, c.inputs);
        EXPECT_EQ(screen::input_wait_ms(decoder), c.wait_ms) << c.inputs.size();
        EXPECT_EQ(screen::input_pending(decoder), c.pending) << c.inputs.size();
    }
}

}  // namespace
