/*
 * Supplies the screen whose print is tried: the program's own menu, a built-in test chart or a
 * text file. choose_screen picks by name and returns an error text, empty on success. A file is
 * read up to a limit, judged once as UTF-8 or code page 437, and turned line by line into rows of
 * PC bytes padded with blanks. Control codes and overlong lines are refused with their place, so
 * rows read from a file hold printable bytes only.
 */
#include "app/print_screen.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>

#include "core/file_descriptor.hpp"
#include "menus/menu.hpp"
#include "screen/console.hpp"
#include "screen/cp437.hpp"
#include "screen/grid.hpp"
#include "screen/output.hpp"
#include "screen/safe_text.hpp"

namespace app {

namespace {

notation::ScreenRow blank_row() {
    notation::ScreenRow row;
    row.fill(' ');
    return row;
}

// Text that would run past the row's end is cut there.
void put(notation::ScreenRow& row, std::size_t column, std::string_view text) {
    for (std::size_t i = 0; i < text.size() && column + i < row.size(); ++i)
        row[column + i] = static_cast<std::uint8_t>(text[i]);
}

// One code point of valid UTF-8 from `pos` on (pos moves behind it), or
// nothing when the bytes there are not UTF-8.
std::optional<char32_t> next_utf8(std::span<const std::uint8_t> bytes, std::size_t& pos) {
    // The caller must pass a pos inside the bytes. On failure pos stays where it was.
    const std::uint8_t lead = bytes[pos];
    if (lead < 0x80) return bytes[pos++];
    std::size_t length = 0;
    // C0 and C1 could only start overlong forms, and leads above F4 would pass 10FFFF, so they
    // keep length 0 and are refused below.
    if (lead >= 0xC2 && lead <= 0xDF) length = 2;
    if (lead >= 0xE0 && lead <= 0xEF) length = 3;
    if (lead >= 0xF0 && lead <= 0xF4) length = 4;
    if (length == 0 || pos + length > bytes.size()) return std::nullopt;
    // The shift leaves the lead's payload bits: 1F for two bytes, 0F for three, 07 for four. For
    // E2 94 80 this gives 2, then 94 hex, then 2500 hex, a horizontal box line.
    char32_t ch = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((bytes[pos + i] & 0xC0) != 0x80) return std::nullopt;
        ch = ch << 6 | (bytes[pos + i] & 0x3F);
    }
    // The least value each length may carry, indexed by length. E0 80 80 decodes to 0, below 800
    // hex, and is refused as overlong; surrogates are refused too.
    constexpr char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (ch < least[length] || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) return std::nullopt;
    pos += length;
    return ch;
}

// Plain ASCII and an empty file pass as UTF-8, which does no harm since ASCII bytes mean the same
// in both readings.
bool valid_utf8(std::span<const std::uint8_t> bytes) {
    for (std::size_t pos = 0; pos < bytes.size();)
        if (!next_utf8(bytes, pos)) return false;
    return true;
}

std::string hex_byte(std::uint8_t byte) {
    constexpr std::string_view digits = "0123456789ABCDEF";
    return {digits[byte >> 4], digits[byte & 15]};
}

bool control(std::uint8_t byte) { return byte < 0x20 || byte == 0x7F; }

// A screen file is small: 50 lines of 80 characters of at most 4 bytes.
constexpr std::size_t screen_file_limit = 64 * 1024;

// The file's bytes, up to one past the limit; false (errno set) when it cannot be read.
bool read_screen_file(const std::string& path, std::vector<std::uint8_t>& bytes) {
    const core::Fd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.valid()) return false;
    std::vector<char> buffer(screen_file_limit + 1);
    std::size_t filled = 0;
    // One read may return fewer bytes than asked for, so reading goes on until the end of the file
    // or a full buffer. An overlong file is cut here without an error.
    while (filled < buffer.size()) {
        const std::ptrdiff_t got = core::read_some(file.get(), std::span<char>(buffer).subspan(filled));
        if (got < 0) return false;
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    bytes.assign(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(filled));
    return true;
}

}  // namespace

ScreenRows menu_screen() {
    // The frame is drawn before the menu, which goes on top of it. The drawing lands in a grid of
    // its own, from which only the characters are kept.
    const screen::Grid drawn = screen::draw_aside([] {
        screen::draw_frame();
        menus::draw_main_menu();
    });
    ScreenRows rows(screen::screen_rows);
    // Grid cells are counted from 1, rows and columns of the result from 0.
    for (int r = 1; r <= screen::screen_rows; ++r)
        for (int c = 1; c <= screen::screen_columns; ++c)
            rows[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(c - 1)] =
                drawn.cells[screen::cell_index(c, r)].ch;
    return rows;
}

ScreenRows chart_screen() {
    ScreenRows rows(screen::screen_rows, blank_row());
    // The ruler: tens above units, so a lost column shows by its number.
    for (std::size_t column = 0; column < notation::print_columns; ++column) {
        // Column 79 is number 80: '8' in the tens row and '0' in the units row. Tens appear only
        // above a units digit of 0.
        const std::size_t number = column + 1;
        if (number % 10 == 0) rows[0][column] = static_cast<std::uint8_t>('0' + number / 10 % 10);
        rows[1][column] = static_cast<std::uint8_t>('0' + number % 10);
    }
    put(rows[3], 0, "Code page 437, bytes 20 to FF: row = first hex digit, column = second");
    put(rows[5], 4, "0   1   2   3   4   5   6   7   8   9   A   B   C   D   E   F");
    // First digits 2 to F land in rows 6 to 19, and the glyphs stand four columns apart from
    // column 4. Byte B3 is therefore in row 15, column 16, under the heading 3.
    for (std::size_t high = 2; high < 16; ++high) {
        notation::ScreenRow& row = rows[high + 4];
        row[0] = static_cast<std::uint8_t>(high < 10 ? '0' + high : 'A' + high - 10);
        row[1] = 'x';
        for (std::size_t low = 0; low < 16; ++low) {
            const auto byte = static_cast<std::uint8_t>(high * 16 + low);
            row[4 + low * 4] = byte == 0x7F ? ' ' : byte;  // 7F is a control code to a printer
        }
    }
    // Two small boxes: whether lines of box characters join on paper.
    const std::uint8_t boxes[3][12] = {{201, 205, 205, 205, 187, ' ', ' ', 218, 196, 196, 196, 191},
                                       {186, ' ', ' ', ' ', 186, ' ', ' ', 179, ' ', ' ', ' ', 179},
                                       {200, 205, 205, 205, 188, ' ', ' ', 192, 196, 196, 196, 217}};
    // The boxes fill rows 21 to 23, so the screen needs at least 24 rows.
    for (std::size_t r = 0; r < 3; ++r)
        for (std::size_t c = 0; c < 12; ++c) rows[21 + r][4 + c] = boxes[r][c];
    return rows;
}

namespace {

// On a fault the rows read so far remain in place; read_screen_text clears them.
std::optional<ScreenFault> read_rows(std::span<const std::uint8_t> bytes, ScreenRows& rows) {
    // Decided once for the whole file: a single sequence that is not UTF-8 makes the entire file
    // code page 437, so the two are never mixed.
    const bool utf8 = valid_utf8(bytes);
    std::size_t pos = 0, line = 1;
    // A last line without a line feed still counts, a closing line feed adds no empty line, and an
    // empty file gives no rows.
    while (pos < bytes.size()) {
        if (line > max_screen_rows)
            return ScreenFault{line, 0, "a screen holds at most " + std::to_string(max_screen_rows) + " lines"};
        notation::ScreenRow row = blank_row();
        std::size_t column = 0;
        while (pos < bytes.size() && bytes[pos] != '\n') {
            // Only a carriage return right before a line feed is dropped. Elsewhere it reaches the
            // control code test and is refused as 0D.
            if (bytes[pos] == '\r' && pos + 1 < bytes.size() && bytes[pos + 1] == '\n') {
                ++pos;
                continue;
            }
            std::uint8_t byte = bytes[pos];
            if (utf8) {
                // This cannot be empty: the whole file was checked, and pos moves by complete
                // characters.
                const char32_t ch = *next_utf8(bytes, pos);
                const std::optional<std::uint8_t> pc = ch < 0x80 ? std::optional<std::uint8_t>(static_cast<std::uint8_t>(ch))
                                                                 : screen::unicode_to_cp437(ch);
                if (!pc) return ScreenFault{line, column + 1, "a character that code page 437 does not hold"};
                // Code page 437 has glyphs at control positions, such as the smiling face U+263A
                // at 01. They get their own message, because the file shows a glyph and not a
                // control code.
                if (control(*pc) && ch >= 0x80)
                    return ScreenFault{line, column + 1,
                                       "a PC glyph that stands for the control code " + hex_byte(*pc) +
                                           ": a printed screen holds none"};
                byte = *pc;
            } else {
                ++pos;
            }
            if (control(byte))
                return ScreenFault{line, column + 1,
                                   "the control code " + hex_byte(byte) + ": a printed screen holds none"};
            // Tested before the byte is stored, so 80 characters fit and the 81st is refused.
            // Column 0 in a fault means the line as a whole.
            if (column == notation::print_columns)
                return ScreenFault{line, 0, "a line holds at most 80 characters"};
            row[column++] = byte;
        }
        // After a last line without a line feed this moves pos one past the end, which the outer
        // test still takes as finished.
        ++pos;  // the line feed
        rows.push_back(row);
        ++line;
    }
    return std::nullopt;
}

}  // namespace

// The caller gets either the complete screen or no rows, never part of one.
std::optional<ScreenFault> read_screen_text(std::span<const std::uint8_t> bytes, ScreenRows& rows) {
    rows.clear();
    std::optional<ScreenFault> fault = read_rows(bytes, rows);
    if (fault) rows.clear();
    return fault;
}

// The two built-in names win over files of the same name; such a file is reached by a path like
// ./menu.
std::string choose_screen(std::string_view name, std::size_t rows, ScreenRows& screen) {
    if (name == "menu" || name == "chart") {
        screen = name == "menu" ? menu_screen() : chart_screen();
        // A larger row count adds blank rows at the bottom; a smaller one, or 0, cuts nothing. A
        // screen from a file keeps its own number of rows.
        if (screen.size() < rows) screen.resize(rows, blank_row());
        return {};
    }
    std::vector<std::uint8_t> bytes;
    const std::string path(name);
    if (!read_screen_file(path, bytes))
        return "kvxcfg: " + screen::safe_row(path) + ": cannot read the screen file: " + std::strerror(errno) + "\n";
    const std::optional<ScreenFault> fault = read_screen_text(bytes, screen);
    if (!fault) return {};
    // The place reads path:line:column, and the column is left out when the fault concerns the
    // whole line.
    std::string at = screen::safe_row(path) + ":" + std::to_string(fault->line);
    if (fault->column > 0) at += ":" + std::to_string(fault->column);
    return "kvxcfg: " + at + ": " + fault->reason + "\n";
}

}  // namespace app
