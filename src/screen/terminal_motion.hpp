// screen/terminal_motion: tuning of curses' cursor motion for the terminal.
#pragma once

#include "screen/terminal_curses.hpp"

namespace screen::terminal {

// After the terminal's description has been loaded: on an ANSI terminal
// whose cursor-down is a line feed, curses moves down with a vertical tab
// instead (one byte where it would send ESC [ n d).
void prefer_vertical_tab_for_cursor_down();

}  // namespace screen::terminal
