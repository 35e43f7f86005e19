// notation/page_model: what a printer of a family does with a whole screen
// print, as pages of placed characters.
//
// A screen print is INIT, then each row's 80 bytes followed by LINE, then
// ENDP. The model plays it on the printer's state from the family's
// power-on state: each string is cut into pieces by the decoder
// (notation/printer_codes) and each piece does what its table entry's effect
// says (codes::Play), so the tables that explain a byte also play it. Text
// bytes are placed at the print position in the current pitch, style and
// character table.
//
// Positions are in inches from the paper's top left corner; a line's
// position is the top of its characters. Dot-matrix and daisywheel printers
// print on continuous paper of the paper's length, from the top of form,
// across the whole 8-inch line of a narrow carriage; a PCL printer prints on
// the logical page with a top margin of 1/2 inch and 6 lines less than the
// page holds. Bytes the model does not render (bit images, downloaded
// characters, raster data) and commands it does not follow are counted and
// named, never guessed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/settings.hpp"
#include "notation/printer_code_tables.hpp"
#include "notation/printer_family.hpp"

namespace notation {

constexpr std::size_t print_columns = 80;  // bytes a screen row sends
using ScreenRow = std::array<std::uint8_t, print_columns>;  // code page 437 bytes, 20-FF

enum class Paper : std::uint8_t { letter, a4 };
std::string_view paper_name(Paper paper);  // "Letter", "A4"

// The strings a print sends and what it prints.
struct PrintJob {
    std::span<const std::uint8_t> init, line, endp;
    std::span<const ScreenRow> rows;
    Family family = Family::ascii;
    Paper paper = Paper::letter;
};

// Where a byte of the print comes from.
enum class Source : std::uint8_t { power_on, init, row, line, endp };
struct Origin {
    Source source = Source::power_on;
    int row = 0;             // row and line: the screen row, from 0
    std::size_t byte = 0;    // init, line, endp: the byte's index in its string; row: the column, from 0
};
// "INIT", "LINE", "ENDP", "the screen" or "power-on".
std::string_view source_name(Source source);

// The look of a character as the printer makes it.
struct Style {
    bool bold = false;           // emphasized (dot-matrix: each dot twice, the second a little to the right)
    bool double_strike = false;  // each character twice, the second a little lower
    bool italic = false;
    bool underline = false;
    bool double_width = false;
    bool double_height = false;
    bool condensed = false;
    bool operator==(const Style&) const = default;
};

struct PlacedChar {
    double x = 0;       // inches from the paper's left edge to the character's left
    double y = 0;       // inches from the page's top edge to the line's top
    double width = 0;   // inches the character takes
    std::uint8_t byte = 0;   // as the print sends it
    std::uint8_t code = 0;   // the character printed: its position in `table`
    codes::CharTable table = codes::CharTable::pc437;
    Style style;
    double pitch = 10;       // characters per inch of the font, before condensed and double width
    double spacing = 1.0 / 6;  // inches of the line spacing the line was fed with
    int row = 0;             // the screen row, from 0
    int column = 0;          // the screen column, from 0
};

struct Page {
    std::vector<PlacedChar> chars;  // in the order printed
    double width = 8.5, height = 11;  // inches of the paper as it was printed: portrait or landscape
};

// Something of the print the model names without drawing it.
struct NotRendered {
    std::string what;     // "ESC K: graphics data", "bytes 80-9F taken as control codes"
    Origin origin;        // where it first came
    std::size_t count = 0;  // how many bytes (or characters) it covers
};

// What the model saw that a finding (notation/print_findings) speaks of.
struct PrintTraits {
    // Bytes 80-FF that printed from a table without the PC's box drawing
    // (or did not print): the first one, the table and how many.
    std::size_t off_table_count = 0;
    Origin off_table_first;
    std::uint8_t off_table_byte = 0;
    codes::CharTable off_table = codes::CharTable::pc437;
    Origin table_origin;  // where that table was chosen (power_on: the family's default)
    // Bytes 80-9F taken as control codes.
    std::size_t upper_controls_count = 0;
    Origin upper_controls_first;
    std::uint8_t upper_controls_byte = 0;
    // Rows that lose columns past the printable width by their own width (a
    // row that starts away from the left margin, LINE returning no
    // carriage, is a run-on row instead where it would fit from the margin).
    int lost_rows = 0;
    int lost_first_row = -1;     // the first such row, from 0
    int lost_first_column = 0;   // its first column that is lost, from 0
    double line_width = 8.0;     // inches of the printable line
    double lost_cpi = 10;        // the characters an inch of that row, double width left out
    // Double width made that row too wide (SO, up to the line's end, when `lost_one_line`).
    bool lost_double_width = false, lost_one_line = false;
    Origin pitch_origin;         // where the pitch (or the double width) of that row was set
    // The row that starts page 2, -1 when the print fits one page.
    int page_break_row = -1;
    int lines_per_page = 0;      // lines of the spacing in force that one page holds
    Origin spacing_origin;       // where the spacing in force at the break was set
    bool last_page_ejected = true;  // page printers: the last page with text was ejected
    // Rows printed on the line of the row before (no line feed) and rows that
    // start away from the left margin (no carriage return).
    int overprinted_rows = 0;
    int run_on_rows = 0;
};

// A state the print leaves behind that the next job inherits.
enum class Leftover : std::uint8_t { condensed, bold, double_strike, italic, underline, double_width, pitch, spacing };
struct LeftState {
    Leftover what = Leftover::condensed;
    std::string value;  // "condensed on", "12 cpi", "1/8 inch lines"
    Origin origin;      // the piece that set it
};

struct PageModel {
    Family family = Family::ascii;
    Paper paper = Paper::letter;
    double paper_width = 8.5, paper_height = 11;  // inches, portrait or landscape as the print ends
    double line_left = 0.25, line_width = 8.0;    // inches: where the printable line starts, and its width
    std::vector<Page> pages;                      // at least one
    std::vector<NotRendered> not_rendered;
    PrintTraits traits;
    std::vector<LeftState> left_over;             // after ENDP, against the power-on state
};

// The print of `rows` with the settings' INIT, LINE and ENDP; it refers to
// the settings and the rows, which must outlive it.
PrintJob print_job(const core::Settings& settings, std::span<const ScreenRow> rows, Family family, Paper paper);

// Plays the print.
PageModel model_print(const PrintJob& job);

// The print the string editor's F5 judges: the screen and the paper the run
// named (--screen, --paper), with the strings as they stand.
struct PrintTrial {
    std::vector<ScreenRow> rows;
    std::string screen_name = "menu";
    Paper paper = Paper::letter;
};

// The power-on state assumed for the family on the paper, as the pictures
// and the text view say it: "10 cpi, 1/6 inch lines, the italic table for 80-FF, ..."
std::string power_on_assumptions(Family family, Paper paper);
// A line spacing or distance in inches as a user reads it: a fraction in its
// lowest terms where a printer's unit gives one ("1/4 inch" for 54/216),
// else a decimal ("0.139 inch").
std::string inch_text(double inches);
// A pitch as a user reads it, to two decimals at most: "10 cpi", "17.14 cpi", "16.67 cpi".
std::string cpi_text(double cpi);
// The name of a character table: "the italic table", "Roman-8", ...
std::string_view table_name(codes::CharTable table);

}  // namespace notation
