// screen/console: the console of the run, the screen model and the keyboard.
//
// Two phases. Until the first console_clear the terminal stays as the shell
// left it (line phase): console_write and standard_output append to standard
// output in call order. The first console_clear opens the full screen
// (screen/terminal): from then on writes go into the screen model, and the
// changed cells are sent to the terminal before every key is read.
//
// Keys are PC key codes (screen/keys): scan code * 256 + character (0 for
// keys without one).
// The console also runs headless, for a run in-process: no terminal is opened, keys come from a
// source they supply, and line-phase output is captured in a string.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "screen/grid.hpp"
#include "screen/keys.hpp"

namespace screen {

// Every cell blank in the current attribute, cursor at (1, 1). The first call
// opens the full screen; when the terminal cannot give one it throws a
// core::Fault of kind terminal_unavailable that says why.
void console_clear();
// Places the cursor; a position off the screen leaves it unmoved.
void console_goto(int column, int row);
int console_column();  // 1..80 (81 right after a write into column 80)
int console_row();     // 1..25
void console_attribute(std::uint8_t attribute);
// Text from the cursor in the current attribute; the cursor ends behind it.
// Past column 80 it goes on at column 1 of the next row, past row 25 the
// screen scrolls up; a line feed moves one row down in the same column.
void console_write(std::string_view text);
// A key as read (screen/keys), and whether it came as part of a paste.
// Waits for a key or a pasted character without echo. When input has ended
// (end of file, hang-up, or the user left the notice of a terminal too small
// for the screen) it throws a core::Fault of kind input_ended, which the run
// reports.
ConsoleKey console_read_input();
// The character of the next typed key; a key without one gives 0, then its
// scan code at the next call. Pasted text is passed over, so a paste never
// chooses a menu item or answers a question. Callers compare characters
// through core::fold_upper (core/text).
std::uint8_t console_read_char();

// The shape the terminal's cursor takes from the next key read on, where the
// terminal can change it: the line editor shows insert and overwrite mode.
void console_cursor_shape(CursorShape shape);

// True once the full screen is open (and until it is left).
bool console_full_screen();
// Gives the terminal back as it was. With keep_screen_text the rows above the
// cursor stay readable on the normal screen (the closing texts after a normal
// end). Harmless when the full screen is not open, and when called twice.
void console_leave(bool keep_screen_text = false);

// Standard output: appended at once in the line phase; during the full
// screen it is held and written after the terminal has been given back.
void standard_output(std::string_view text);
// errno of the first write to standard output that failed (a full disk, a
// closed pipe), 0 while every write went through.
int standard_output_error();
// A text that holds something from outside (a name the user typed, a line
// of a file), made harmless by screen/safe_text. Otherwise as standard_output.
void standard_output_name(std::string_view text);
// Standard error, written straight through (captured when headless), made
// harmless by screen/safe_text: every text there may name a file or quote an
// argument.
void standard_error(std::string_view text);
// One row that holds something from outside, and the line feed that ends it,
// as standard_output_name and standard_error write a text; a line feed in the
// row (a file name may hold one) shows as its glyph, so the row stays one.
void standard_output_row(std::string_view row);
void standard_error_row(std::string_view row);
// The program's own bytes to standard error as they are (the CR LF of the
// termination row).
void standard_error_own(std::string_view bytes);

// ---- running without a terminal ---------------------------------------------
// The whole program runs in-process this way, keys from a caller's source and
// both streams into strings. A key source returns the next key, or nullopt
// once input has ended.
using KeySource = std::function<std::optional<std::uint16_t>()>;

// The same with pasted characters among the keys.
using InputSource = std::function<std::optional<ConsoleKey>()>;

struct HeadlessConsole {
    KeySource keys;              // where the console gets its keys
    std::string* output = nullptr;  // receives standard output (may be null)
    std::string* errors = nullptr;  // receives standard error (may be null)
    InputSource inputs;          // when set, used in place of `keys`
};
// Resets the screen model, the cursor, the phase and the pending scan code,
// and runs the console without a terminal from now on.
void console_start_headless(HeadlessConsole headless);
// Back to the real terminal and standard streams.
void console_stop_headless();

// Runs `draw` on a screen model of its own, headless and full-screen, with
// no keys and no output, and returns the screen it drew; the run's console,
// screen and cursor are as they were before, also when `draw` throws. The
// test print draws the main menu so, from the full screen as from a mode.
struct Grid;
Grid draw_aside(const std::function<void()>& draw);

}  // namespace screen
