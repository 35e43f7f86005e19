// screen/terminal_curses: <curses.h> for this program.
//
// Curses declares its screen record as `struct screen` at global scope, which
// would clash with our namespace `screen`; it is renamed while curses.h is
// read (SCREEN stays usable: it is only ever handled by pointer). The
// function-like macros of curses (clear, erase, move, ...) are left out.
// Beside it, the one test whether the terminal's description holds a string.
#pragma once

#define NCURSES_NOMACROS
#define screen ncurses_screen
#include <curses.h>
#undef screen

// True when terminfo holds the string capability `name` and it is not empty.
inline bool has_capability(const char* name) {
    const char* value = ::tigetstr(name);
    return value != nullptr && value != reinterpret_cast<char*>(-1) && *value != '\0';
}
