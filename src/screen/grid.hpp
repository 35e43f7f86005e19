// screen/grid: the program's own screen, 80 x 25 cells with one cursor.
//
// Every console and screen operation acts on this model; the terminal only
// mirrors it (screen/terminal). Positions are (column, row), both from 1.
// A cell holds a byte of the PC character set (code page 437) and a PC
// attribute byte: bits 0-3 foreground, bits 4-6 background, bit 7 blink.
#pragma once

#include <array>
#include <cstdint>

namespace screen {

constexpr int screen_columns = 80;
constexpr int screen_rows = 25;

struct Cell {
    std::uint8_t ch = ' ';   // code page 437 character
    std::uint8_t attr = 7;   // PC attribute byte
    bool operator==(const Cell&) const = default;
};

struct Grid {
    std::array<Cell, screen_columns * screen_rows> cells{};
    int column = 1;               // cursor column, 1..80 (81 only after a write into column 80)
    int row = 1;                  // cursor row, 1..25
    std::uint8_t attribute = 7;   // current console attribute
};

// The shape the terminal gives the cursor, where it can: the line editor
// shows insert and overwrite mode.
enum class CursorShape : std::uint8_t {
    normal,     // the user's own
    insert,     // underline
    overwrite,  // block
};

// The one screen of the run.
Grid& grid();

// Index of (column, row) into Grid::cells, for column and row from 1. Cells
// run on across rows: column 81 of a row is column 1 of the next.
constexpr std::size_t cell_index(int column, int row) {
    return static_cast<std::size_t>((row - 1) * screen_columns + (column - 1));
}
constexpr bool on_screen(int column, int row) {
    return column >= 1 && column <= screen_columns && row >= 1 && row <= screen_rows;
}

// The cell at (column, row); a position off the screen gives a default cell.
Cell cell_at(int column, int row);

// Stores one cell; cells past (80, 25) are dropped, so a run of consecutive
// cells goes on at column 1 of the next row and stops at the screen's end.
void store_cell(int column, int row, std::uint8_t ch, std::uint8_t attr);

// Moves rows 2..25 up one row and blanks row 25 in `attr`.
void scroll_up(std::uint8_t attr);

}  // namespace screen
