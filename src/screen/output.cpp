/*
 * Puts text, blanks and the program's frame on the 80 x 25 screen. Strings go through write_at,
 * which appends them to standard output before the full screen opens and afterwards stores cells
 * or calls the console, as the shared state's mode says. Blanks and repeated characters go into
 * the grid in either mode.
 */
#include "screen/output.hpp"

#include <cstdlib>
#include <string>

#include "core/text.hpp"
#include "screen/console.hpp"
#include "screen/grid.hpp"

namespace screen {

namespace {

enum class OutputMode : std::uint8_t { unchosen, direct, console };

struct OutputState {
    OutputMode mode = OutputMode::unchosen;
    std::uint8_t text_attr = 10;
};

// One screen, one output mode and text attribute for the run: every write of
// every screen reads them, and the run sets them back through output_reset.
OutputState state;

bool equals_yes(const char* value) { return value != nullptr && core::same_ignoring_case(value, "YES"); }

// The environment is read at the first write and the choice kept until output_reset; an unset BIOS
// gives direct.
void choose_mode() {
    if (state.mode != OutputMode::unchosen) return;
    state.mode = equals_yes(std::getenv("BIOS")) ? OutputMode::console : OutputMode::direct;
}

int text_length(std::string_view text) { return static_cast<int>(text.size()); }

// One border row: a corner, 78 fill characters, the other corner.
void draw_border_row(int row, std::uint8_t left, std::uint8_t fill, std::uint8_t right) {
    console_goto(1, row);
    put_char(left);
    // Fills columns 2 to 79 and leaves the cursor alone, so the right corner needs its own
    // console_goto.
    write_char_repeat(fill, 78, state.text_attr);
    console_goto(80, row);
    put_char(right);
}

}  // namespace

std::uint8_t text_attr() { return state.text_attr; }
void set_text_attr(std::uint8_t attribute) { state.text_attr = attribute; }
void output_reset() { state = OutputState{}; }

void write_at(int column, int row, std::string_view text, std::uint8_t attribute) {
    choose_mode();
    if (!console_full_screen()) {
        // Before the full screen opens, both modes append to standard output.
        console_write(text);
        return;
    }
    if (state.mode == OutputMode::direct) {
        direct_write(column, row, text, attribute);
        return;
    }
    console_goto(column, row);
    console_attribute(attribute);
    console_write(text);
}

void put_text(std::string_view text) { put_text_in(text, state.text_attr); }

void put_text_in(std::string_view text, std::uint8_t attribute) {
    const int c = console_column();
    const int r = console_row();
    // direct_write does not move the cursor, so it is moved here, after c and r are taken: four
    // characters from column 5 fill 5 to 8 and leave it at 9.
    move_to_column(c + text_length(text));
    write_at(c, r, text, attribute);
}

void put_char(std::uint8_t ch) {
    const char text[1] = {static_cast<char>(ch)};
    put_text(std::string_view(text, 1));
}

void put_line(std::string_view text) {
    const int c = console_column();
    const int r = console_row();
    write_at(c, r, text, state.text_attr);
    if (!console_full_screen()) {
        console_write("\n");
        return;
    }
    place_cursor(1, r + 1);
}

void put_centered(std::string_view text) {
    // Twelve characters start at 40 - 6 = 34. From 80 on the column falls below 1, console_goto
    // ignores it, and the text starts where the cursor stood.
    console_goto(40 - text_length(text) / 2, console_row());
    put_text(text);
}

void draw_frame() {
    console_clear();
    draw_border_row(1, 201, 205, 187);
    for (int row = 2; row <= 23; ++row) {
        console_goto(1, row);
        put_char(186);
        console_goto(80, row);
        put_char(186);
    }
    draw_border_row(24, 200, 205, 188);
    // Drawn after the sides, because its end pieces replace those the loop put into row 4.
    draw_border_row(4, 199, 196, 182);
    console_goto(1, 2);
    put_centered("Kalvex Setup");
    console_goto(1, 25);
    put_centered("Version 2.1");
    console_goto(2, 8);
}

void clear_work_area() { blank_window(2, 5, 79, 23, blank_attr); }

void show_heading(std::string_view text) {
    clear_work_area();
    blank_window(2, 3, 79, 3, blank_attr);
    console_goto(1, 3);
    put_centered(text);
}

void blank_window(int left, int top, int right, int bottom, std::uint8_t attribute) {
    // Both corners are included. Without the on_screen test, store_cell would carry column 81 into
    // the next row.
    for (int row = top; row <= bottom; ++row)
        for (int column = left; column <= right; ++column)
            if (on_screen(column, row)) store_cell(column, row, ' ', attribute);
}

void place_cursor(int column, int row) {
    grid().column = column;
    grid().row = row;
}

void write_char_repeat(std::uint8_t ch, int count, std::uint8_t attribute) {
    const int column = console_column();
    const int row = console_row();
    for (int i = 0; i < count; ++i) store_cell(column + i, row, ch, attribute);
}

int move_to_column(int column) {
    const int old = console_column();
    place_cursor(column, console_row());
    return old;
}

// A line feed is stored as a character here and starts no new row; text past column 80 runs on
// into the next row, and past the last cell it is dropped.
void direct_write(int column, int row, std::string_view text, std::uint8_t attribute) {
    for (std::size_t i = 0; i < text.size(); ++i)
        store_cell(column + static_cast<int>(i), row, static_cast<std::uint8_t>(text[i]), attribute);
}

}  // namespace screen
