/*
 * Checks that console output wraps at column 80, scrolls the screen at row 25, and that a line
 * feed moves down without returning to column 1.
 */
#include "screen/console.hpp"

#include "support/headless.hpp"

using namespace kvxtest;

namespace {

class Console : public Headless {};

TEST_F(Console, WriteWrapsAndScrolls) {
    screen::console_clear();
    // Only columns 79 and 80 are left, so "c" needs a new row below the last one.
    screen::console_goto(79, 25);
    screen::console_write("abc");
    EXPECT_EQ(cells_text(79, 24, 2), "ab") << "the screen scrolled up a row";
    EXPECT_EQ(cells_text(1, 25, 1), "c");
    EXPECT_EQ(screen::console_column(), 2);
    EXPECT_EQ(screen::console_row(), 25);
    screen::console_goto(5, 3);
    screen::console_write("x\ny");
    EXPECT_EQ(cell_at(5, 3).ch, 'x');
    EXPECT_EQ(cell_at(6, 4).ch, 'y') << "a line feed keeps the column";
}

}  // namespace
