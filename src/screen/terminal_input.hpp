// screen/terminal_input: terminal input decoded into PC keys.
//
// Input arrives as curses hands it over: a byte (0..255), or a key code (over
// 0xFF: KEY_UP, KEY_F(7), the paste marks of terminal_keys, ...) for a key
// sequence that curses recognised. The decoder turns it into PC keys. It
// holds no terminal: the terminal session feeds it each input, and tells it
// when nothing more came within the time it asked for (input_wait_ms).
//
// Esc alone is Esc; Esc followed at once by a key of the keyboard's rows is
// Alt with that key. The rest of an escape sequence that curses did not
// recognise is skipped. Bytes are decoded in the locale's encoding; a byte
// that starts no character of the locale is the PC character of that code (as
// a Latin-1 or DOS terminal meant it), and the bytes after it count again.
// Between the marks of a bracketed paste every key comes out marked as
// pasted, and an Esc is the character; a paste ends at its end mark or after
// a pause of paste_pause_ms.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "screen/keys.hpp"

namespace screen {

// A lone Esc answers after this long; so does a character or a key sequence
// left unfinished.
constexpr int escape_delay_ms = 25;
// A paste whose end mark has not come after this pause has ended.
constexpr int paste_pause_ms = 1000;

struct InputDecoder {
    enum class Stage : std::uint8_t {
        idle,              // between keys
        escape,            // Esc has come: what follows at once decides
        control_sequence,  // ESC [ that curses did not know, up to its final byte
        single_shift,      // ESC O that curses did not know: one byte more
        character,         // the first bytes of a character (`bytes`)
    };
    Stage stage = Stage::idle;
    std::string bytes;
    bool in_paste = false;  // between the paste marks
};

// The keys an input completes are appended to `keys`, in order.
void decode_input(InputDecoder& decoder, int input, std::vector<ConsoleKey>& keys);
// Nothing came within input_wait_ms: an Esc is Esc, an unfinished character
// its first byte (and what followed it counts again), a paste has ended.
void decode_quiet(InputDecoder& decoder, std::vector<ConsoleKey>& keys);
// How long to wait for the next input before decode_quiet; -1 for ever.
int input_wait_ms(const InputDecoder& decoder);
// True while the decoder waits for the rest of an Esc, a sequence or a
// character: a wait that only input or its time-out may end.
bool input_pending(const InputDecoder& decoder);

}  // namespace screen
