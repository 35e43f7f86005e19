// screen/curses_library: the curses library, loaded when the full screen opens.
//
// kvxcfg does not link curses: the modes that print and end (--show, --apply,
// --help, ...) then start without the dynamic loader mapping and relocating
// it. The terminal front end loads it on its first open() and reaches every
// curses function and variable through this record. Each entry has the type
// its declaration in <curses.h> gives it (decltype names no symbol); the
// variables come as pointers to the library's own.
#pragma once

#include <string>

#include "screen/terminal_curses.hpp"

namespace screen {

// The entries in the order of curses_entry_names (curses_library.cpp).
struct CursesLibrary {
    // Screens and modes.
    decltype(&::newterm) newterm;
    decltype(&::set_term) set_term;
    decltype(&::delscreen) delscreen;
    decltype(&::endwin) endwin;
    decltype(&::isendwin) isendwin;
    decltype(&::raw) raw;
    decltype(&::noecho) noecho;
    decltype(&::nonl) nonl;
    decltype(&::keypad) keypad;
    decltype(&::typeahead) typeahead;
    decltype(&::set_escdelay) set_escdelay;
    decltype(&::resize_term) resize_term;
    // Input.
    decltype(&::wgetch) wgetch;
    decltype(&::wtimeout) wtimeout;
    decltype(&::ungetch) ungetch;
    decltype(&::define_key) define_key;
    decltype(&::key_defined) key_defined;
    // Colours.
    decltype(&::has_colors) has_colors;
    decltype(&::start_color) start_color;
    decltype(&::use_default_colors) use_default_colors;
    decltype(&::assume_default_colors) assume_default_colors;
    decltype(&::init_pair) init_pair;
    // Output.
    decltype(&::setcchar) setcchar;
    decltype(&::mvwadd_wchnstr) mvwadd_wchnstr;
    decltype(&::mvwaddnstr) mvwaddnstr;
    decltype(&::wmove) wmove;
    decltype(&::werase) werase;
    decltype(&::clearok) clearok;
    decltype(&::wnoutrefresh) wnoutrefresh;
    decltype(&::doupdate) doupdate;
    // The terminal's description (terminfo).
    decltype(&::tigetstr) tigetstr;
    decltype(&::tiparm) tiparm;
    // Variables.
    WINDOW** stdscr;
    WINDOW** curscr;
    int* LINES;
    int* COLS;
    int* COLORS;
    int* COLOR_PAIRS;
};

// The library's entry points, loaded on the first call that succeeds and the
// same ever after; nullptr when the library or one of its entries cannot be
// loaded, with `failure` set to one line that names the library and says
// why (without a line feed).
const CursesLibrary* load_curses(std::string& failure);

}  // namespace screen
