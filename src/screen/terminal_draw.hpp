// screen/terminal_draw: the screen model drawn through curses.
//
// The screen model is the truth and curses only mirrors it. draw() hands
// curses just the cells that look different from what it was given last
// (`shown`; a blank counts only by its background, see blank_attribute), so
// a screen drawn again unchanged sends nothing but a cursor move. Every PC
// character is shown as its code page 437 glyph, or as an ASCII look-alike
// where the locale cannot show that glyph: no byte of the screen ever reaches
// the terminal as it is.
//
// The 80 x 25 screen stands in the middle of a larger terminal, the surround
// blank in the terminal's default colours. On a terminal of 24 rows, rows 1
// to 24 are shown and row 25, which holds only the version line, is laid
// over the bottom border: its non-blank cells replace the border's. A
// terminal smaller than 80 x 24 shows a notice instead.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "screen/grid.hpp"
#include "screen/terminal_attrs.hpp"
#include "screen/terminal_curses.hpp"

namespace screen::terminal {

// Curses attributes and colour pair of one PC attribute byte.
struct Style {
    attr_t attrs = A_NORMAL;
    short pair = 0;
    bool ready = false;  // made on first use
};

constexpr std::size_t cell_count = screen_columns * screen_rows;

// The screen as drawn on the open curses screen.
struct View {
    ColorMode colors = ColorMode::none;
    std::array<wchar_t, 256> glyphs{};      // what each PC character shows as
    std::array<Style, 256> styles{};        // per PC attribute byte
    std::array<short, 16 * 8> pairs{};      // pair of foreground * 8 + background; -1 = none yet
    int next_pair = 1;                      // next free colour pair
    std::array<Cell, cell_count> latest{};  // the cells to show
    int cursor_column = 1;                  // their cursor, 1..80
    int cursor_row = 1;                     // 1..25
    std::array<Cell, cell_count> shown{};   // the cells as curses holds them (as_shown)
    bool shown_valid = false;               // false: curses holds something else
    bool surround = false;                  // the terminal is larger than the screen

    // Where the screen stands on the terminal.
    bool too_small = false;                 // the terminal is under 80 x 24
    int rows_shown = screen_rows;           // 25, or 24 with row 25 over the border
    int top = 0;                            // terminal row of screen row 1, from 0
    int left = 0;                           // terminal column of screen column 1, from 0
};

// Colours, glyphs and place for a curses screen just started.
void prepare_view(View& view);
// Gives curses the cells of `latest` that it does not show yet (or the
// notice), places the cursor and updates the terminal.
void draw(View& view);
// After a change of size, or when the terminal's content is unknown: clears
// it and draws all.
void draw_whole(View& view);
// Rows 1..rows of the grid as the glyphs they showed, trailing blanks cut,
// each ending in a line feed: for the normal screen after leaving.
std::string kept_text(const View& view, const Grid& grid, int rows);

}  // namespace screen::terminal
