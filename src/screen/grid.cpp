#include "screen/grid.hpp"

#include <algorithm>

namespace screen {

namespace {
// One screen for the run; program-wide, as the console and every screen draw into it.
Grid the_grid;
}

Grid& grid() { return the_grid; }

Cell cell_at(int column, int row) {
    if (!on_screen(column, row)) return Cell{};
    return the_grid.cells[cell_index(column, row)];
}

void store_cell(int column, int row, std::uint8_t ch, std::uint8_t attr) {
    if (row < 1 || column < 1) return;
    // Consecutive cells run on across rows, as in the PC's video memory.
    const std::size_t index = cell_index(column, row);
    if (index >= the_grid.cells.size()) return;
    the_grid.cells[index] = Cell{ch, attr};
}

void scroll_up(std::uint8_t attr) {
    auto& cells = the_grid.cells;
    std::copy(cells.begin() + screen_columns, cells.end(), cells.begin());
    std::fill(cells.end() - screen_columns, cells.end(), Cell{' ', attr});
}

}  // namespace screen
