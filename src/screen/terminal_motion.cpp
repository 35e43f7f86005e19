// screen/terminal_motion: cheaper cursor motion than curses picks by itself.
//
// Curses never moves the cursor down with a terminal's cud1 when that is a
// line feed (the tty may turn it into CR LF); it moves with VPA instead
// (ESC [ n d, 4 to 5 bytes) for every row of a blanked or redrawn column. On
// terminals of the ANSI family a vertical tab (0x0B) moves down exactly like
// a line feed and is left alone by the tty. So the loaded description's cud1
// is turned into a vertical tab: one byte, the cost curses has already
// measured for it, so its motion planning stays right.
#include "screen/terminal_motion.hpp"

#include <cstring>

namespace screen::terminal {

namespace {

// The terminal description's own string, or null.
char* capability(const char* name) {
    char* value = ::tigetstr(name);
    return value == reinterpret_cast<char*>(-1) ? nullptr : value;
}

}  // namespace

void prefer_vertical_tab_for_cursor_down() {
    char* cursor_down = capability("cud1");
    const char* cursor_address = capability("cup");
    if (cursor_down == nullptr || std::strcmp(cursor_down, "\n") != 0) return;
    if (cursor_address == nullptr || std::strncmp(cursor_address, "\033[", 2) != 0) return;
    // The string is the loaded description's own copy (curses hands out its
    // pointer), so the change reaches curses' motion planner and lasts only
    // for this run.
    cursor_down[0] = '\v';
}

}  // namespace screen::terminal
