#include "screen/terminal_draw.hpp"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string_view>

#include "screen/terminal_text.hpp"

namespace screen::terminal {

namespace {

// Most of the screen is program text, light green on black (see prepare_colors).
constexpr std::uint8_t common_attribute = 10;

constexpr std::string_view too_small_notice =
    "Enlarge the window to 80 x 24, or press Esc to leave without saving.";

WINDOW* window() { return stdscr; }  // curses' standard screen
int lines() { return LINES; }        // the terminal's size as curses has it
int columns() { return COLS; }

ColorMode choose_colors() {
    const char* no_color = std::getenv("NO_COLOR");
    if ((no_color != nullptr && *no_color != '\0') || !::has_colors()) return ColorMode::none;
    if (::start_color() == ERR) return ColorMode::none;
    return COLORS >= 16 ? ColorMode::sixteen : ColorMode::eight;
}

short& pair_slot(View& view, const CellStyle& style) {
    return view.pairs[static_cast<std::size_t>(style.foreground * 8 + style.background)];
}

// The colour pair of a style's colours, made on first use; -1 when curses has no pair left.
short pair_for(View& view, const CellStyle& style) {
    short& pair = pair_slot(view, style);
    if (pair < 0 && view.next_pair < COLOR_PAIRS && view.next_pair <= SHRT_MAX) {
        pair = static_cast<short>(view.next_pair++);
        ::init_pair(pair, static_cast<short>(style.foreground), static_cast<short>(style.background));
    }
    return pair;
}

// Colours for the current size. Where the screen fills the terminal, the
// program text's colours are made curses' normal colours (pair 0): curses
// falls back to its normal attributes at the end of every update, and text in
// them then needs no attribute change at all. Where a surround shows, pair 0
// must be the terminal's own colours, and the text gets a pair of its own.
void prepare_colors(View& view, bool surround) {
    view.styles = {};
    view.pairs.fill(-1);
    view.next_pair = 1;
    view.surround = surround;
    if (view.colors == ColorMode::none) return;
    if (surround) {
        ::use_default_colors();
        return;
    }
    const CellStyle common = map_attribute(common_attribute, view.colors);
    if (::assume_default_colors(common.foreground, common.background) == OK) pair_slot(view, common) = 0;
}

bool needs_surround(const View& view) { return lines() > view.rows_shown || columns() > screen_columns; }

attr_t curses_attrs(const CellStyle& style) {
    attr_t attrs = A_NORMAL;
    if (style.bold) attrs |= A_BOLD;
    if (style.reverse) attrs |= A_REVERSE;
    if (style.blink) attrs |= A_BLINK;
    return attrs;
}

const Style& style_of(View& view, std::uint8_t attribute) {
    Style& style = view.styles[attribute];
    if (style.ready) return style;
    CellStyle cell = map_attribute(attribute, view.colors);
    if (view.colors != ColorMode::none) {
        style.pair = pair_for(view, cell);
        // Out of colour pairs: show this attribute as a terminal without colours would.
        if (style.pair < 0) {
            style.pair = 0;
            cell = map_attribute(attribute, ColorMode::none);
        }
    }
    style.attrs = curses_attrs(cell);
    style.ready = true;
    return style;
}

void put_cell(View& view, int column, int row, Cell cell) {
    const Style& style = style_of(view, cell.attr);
    const std::array<wchar_t, 2> text{view.glyphs[cell.ch], L'\0'};
    cchar_t shown_cell{};
    ::setcchar(&shown_cell, text.data(), style.attrs, style.pair, nullptr);
    ::mvwadd_wchnstr(window(), view.top + row - 1, view.left + column - 1, &shown_cell, 1);
}

// The notice from the top-left corner, broken at blanks to the width.
void draw_notice(View& view) {
    ::werase(window());
    const auto width = static_cast<std::size_t>(std::max(columns(), 1));
    std::string_view rest = too_small_notice;
    for (int row = 0; !rest.empty() && row < lines(); ++row) {
        std::size_t take = rest.size();
        if (take > width) {
            const std::size_t blank = rest.rfind(' ', width);
            take = blank != std::string_view::npos && blank > 0 ? blank : width;
        }
        ::mvwaddnstr(window(), row, 0, rest.data(), static_cast<int>(take));
        rest.remove_prefix(take);
        while (rest.starts_with(' ')) rest.remove_prefix(1);
    }
    ::wnoutrefresh(window());
    ::doupdate();
    view.shown_valid = false;
}

// Where the screen goes on a terminal of the current size.
void place_screen(View& view) {
    view.too_small = lines() < screen_rows - 1 || columns() < screen_columns;
    view.rows_shown = lines() >= screen_rows ? screen_rows : screen_rows - 1;
    view.top = std::max(0, (lines() - screen_rows) / 2);
    view.left = std::max(0, (columns() - screen_columns) / 2);
}

bool blank_glyph(const View& view, Cell cell) { return view.glyphs[cell.ch] == L' '; }

// The cell the terminal shows at (column, row): on 24 rows the text of row
// 25, from its first to its last non-blank cell, stands over the bottom
// border.
Cell screen_cell(const View& view, int column, int row) {
    const Cell cell = view.latest[cell_index(column, row)];
    if (view.rows_shown == screen_rows || row != view.rows_shown) return cell;
    const auto below = [&view](int c) { return view.latest[cell_index(c, screen_rows)]; };
    int first = 1;
    int last = screen_columns;
    while (first <= last && blank_glyph(view, below(first))) ++first;
    while (last >= first && blank_glyph(view, below(last))) --last;
    return column >= first && column <= last ? below(column) : cell;
}

// The cell as the terminal is to show it: a blank (any character whose glyph
// is a blank) becomes a blank in the attribute it can be told apart by.
Cell as_shown(const View& view, Cell cell) {
    if (view.glyphs[cell.ch] != L' ') return cell;
    return Cell{' ', blank_attribute(cell.attr, common_attribute)};
}

}  // namespace

void prepare_view(View& view) {
    view.colors = choose_colors();
    place_screen(view);
    prepare_colors(view, needs_surround(view));
    view.glyphs = terminal_glyphs();
    view.shown_valid = false;
}

void draw(View& view) {
    if (view.too_small) {
        draw_notice(view);
        return;
    }
    for (int row = 1; row <= view.rows_shown; ++row) {
        for (int column = 1; column <= screen_columns; ++column) {
            const std::size_t i = cell_index(column, row);
            const Cell cell = as_shown(view, screen_cell(view, column, row));
            if (view.shown_valid && cell == view.shown[i]) continue;
            put_cell(view, column, row, cell);
            view.shown[i] = cell;
        }
    }
    view.shown_valid = true;
    const int cursor_row = std::min(view.cursor_row, view.rows_shown);
    ::wmove(window(), view.top + cursor_row - 1, view.left + view.cursor_column - 1);
    ::wnoutrefresh(window());
    ::doupdate();
}

void draw_whole(View& view) {
    place_screen(view);
    if (needs_surround(view) != view.surround) prepare_colors(view, needs_surround(view));
    ::werase(window());
    ::clearok(curscr, TRUE);
    view.shown_valid = false;
    draw(view);
}

std::string kept_text(const View& view, const Grid& grid, int rows) {
    std::string text;
    for (int row = 1; row <= rows; ++row) {
        std::string line;
        for (int column = 1; column <= screen_columns; ++column)
            line.push_back(static_cast<char>(grid.cells[cell_index(column, row)].ch));
        while (!line.empty() && view.glyphs[static_cast<std::uint8_t>(line.back())] == L' ') line.pop_back();
        text += line + '\n';
    }
    return terminal_text(text);
}

}  // namespace screen::terminal
