// screen/output: texts, blanks and the frame on the 80 x 25 screen.
//
// Two output modes, chosen once by the first write_at of the run from the
// environment variable BIOS: "YES" in any letter case selects console output
// (through the console, moving the cursor); anything else direct output
// (cells stored into the screen model, the cursor left where it is).
//
// Screen layout after draw_frame: borders on rows 1 and 24, the title on row
// 2, the heading on row 3, a separator on row 4, the work area in columns
// 2-79 of rows 5-23 and the version line on row 25.
#pragma once

#include <cstdint>
#include <string_view>

namespace screen {

constexpr std::uint8_t editor_attr = 10;  // text inside the line editor's window
constexpr std::uint8_t blank_attr = 7;    // every blanked area

// The attribute of all program text: 10 (light green on black) for the whole
// run, 7 only on the closing screen.
std::uint8_t text_attr();
void set_text_attr(std::uint8_t attribute);

// Forgets the output mode and sets text_attr back to 10 (a new run).
void output_reset();

void write_at(int column, int row, std::string_view text, std::uint8_t attribute);
void put_text(std::string_view text);      // at the cursor; cursor just behind it
// put_text in another attribute (the line editor's text).
void put_text_in(std::string_view text, std::uint8_t attribute);
void put_char(std::uint8_t ch);
void put_line(std::string_view text);      // at the cursor; cursor to column 1 of the next row
void put_centered(std::string_view text);  // centred on the cursor's row
void draw_frame();
void clear_work_area();
void show_heading(std::string_view text);

// Video services: the cursor stays where it is unless the name says otherwise.
// The cursor is the console's (console_column, console_row read it).
void blank_window(int left, int top, int right, int bottom, std::uint8_t attribute);
// Places the cursor without a check, unlike console_goto: after put_line on
// row 25 it stands on row 26, off the screen, until it is placed again.
void place_cursor(int column, int row);
void write_char_repeat(std::uint8_t ch, int count, std::uint8_t attribute);
int move_to_column(int column);  // returns the column the cursor had

// Each character of `text` into consecutive cells from (column, row) on; the cursor stays.
void direct_write(int column, int row, std::string_view text, std::uint8_t attribute);

}  // namespace screen
