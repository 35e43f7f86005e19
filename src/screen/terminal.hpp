// screen/terminal: the real terminal behind the screen model (ncursesw).
//
// The terminal front end, the only one that talks to curses: this session
// (modes, signals, input), the drawing (terminal_draw), which shows the cells
// of the model as their code page 437 glyphs with the PC attributes mapped
// onto the terminal's colours, and the decoding of input into PC key codes
// (terminal_input, terminal_keys).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "screen/grid.hpp"
#include "screen/keys.hpp"

namespace screen::terminal {

// Opens the full screen. Returns false, having opened nothing, when standard
// input or output is not a terminal, or TERM names no terminal that can show
// the screen. While it is open, every signal whose default action ends the
// process (SIGTERM, SIGINT, SIGQUIT, SIGUSR1, SIGALRM, ...) gives the
// terminal back and ends the process as it would have; SIGHUP ends the
// input; SIGTSTP gives the terminal back and stops, and SIGCONT (after any
// stop) takes the full screen again and draws it whole.
bool open();
// Why the last open() failed: one line for the user, without a line feed.
std::string_view open_failure();
// Sends the cells that changed since the last call, places the cursor and
// gives it `shape` where the terminal can.
void present(const Grid& grid, CursorShape shape);
// The next key as a PC key code, marked when it is part of a paste; nullopt
// once input has ended or hung up, or when the user leaves the notice that
// the terminal is too small (Esc, Ctrl-C).
std::optional<ConsoleKey> read_key();
// Gives the terminal back (modes, cursor, colours). With keep_rows > 0 the
// text of rows 1..keep_rows of `grid` is written to the normal screen after
// leaving, so that it stays visible above the shell prompt. Harmless twice.
void close(const Grid& grid, int keep_rows);
// For an end that leaves no time for close() (std::terminate): the
// terminal's modes, cursor, colours and normal screen back at once, as a
// fatal signal gives them back. Safe in a signal handler; nothing when the
// full screen is not open or has been given back already.
void give_back_at_once();

}  // namespace screen::terminal
