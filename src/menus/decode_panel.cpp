#include "menus/decode_panel.hpp"

#include <string>
#include <vector>

#include "core/string_table.hpp"
#include "notation/printer_string.hpp"
#include "screen/console.hpp"
#include "screen/output.hpp"

namespace menus {

namespace {

constexpr std::uint16_t key_f2 = 60 << 8;
constexpr std::uint16_t key_f3 = 61 << 8;
constexpr std::size_t hex_bytes_shown = 6;  // a piece's bytes shown in full up to here

// The family the panel shows: one for the whole run, as F3 last left it.
notation::Family family_shown = notation::Family::ascii;

std::size_t cell_slot(int column, int row) {
    return static_cast<std::size_t>((row - panel_top) * panel_width + (column - panel_left));
}

void cover(DecodePanel& panel) {
    for (int row = panel_top; row <= panel_bottom; ++row)
        for (int column = panel_left; column < panel_left + panel_width; ++column)
            panel.covered[cell_slot(column, row)] = screen::cell_at(column, row);
}

void uncover(const DecodePanel& panel) {
    for (int row = panel_top; row <= panel_bottom; ++row)
        for (int column = panel_left; column < panel_left + panel_width; ++column) {
            const screen::Cell& cell = panel.covered[cell_slot(column, row)];
            screen::store_cell(column, row, cell.ch, cell.attr);
        }
}

void next_family() {
    const auto families = notation::printer_families();
    const auto index = static_cast<std::size_t>(family_shown);
    family_shown = families[(index + 1) % families.size()].family;
}

// One row of the panel: the text, cut to the panel's width, then blanks.
void put_row(int row, std::string_view text) {
    text = text.substr(0, panel_width);
    screen::console_goto(panel_left, row);
    screen::put_text_in(text, screen::text_attr());
    screen::write_char_repeat(' ', panel_width - static_cast<int>(text.size()), screen::blank_attr);
}

std::string padded(std::string text, std::size_t width) {
    text.resize(std::max(text.size() + 2, width), ' ');
    return text;
}

std::string piece_row(std::span<const std::uint8_t> bytes, const notation::Piece& piece) {
    std::string hex;
    if (piece.count <= hex_bytes_shown) {
        hex = notation::piece_hex(bytes, piece);
    } else {
        hex = notation::piece_hex(bytes, notation::Piece{piece.first, hex_bytes_shown - 1, piece.kind, {}, {}}) + " ..";
    }
    return padded(hex, 19) + padded(piece.mnemonic, 14) + piece.meaning;
}

std::string family_row() {
    const std::string name = "Printer family: " + std::string(notation::family_title(family_shown)) + " (" +
                             std::string(notation::family_key(family_shown)) + ")";
    constexpr std::string_view keys = "F3 next family  F2 help";
    return padded(name, panel_width - keys.size()) + std::string(keys);
}

// Rows from panel_top + 1 on: the pieces, or why there are none.
std::vector<std::string> piece_rows(std::string_view text) {
    core::CountedString value;
    const notation::ParseResult parsed = notation::parse_printer_string(text, value);
    if (!parsed.ok)
        return {"The text does not parse: the fault is at character " + std::to_string(parsed.error_position + 1) +
                "."};
    const auto pieces = notation::decode_printer_string(value.view(), family_shown);
    if (pieces.empty()) return {"No bytes."};
    constexpr std::size_t rows = panel_bottom - panel_top;
    std::vector<std::string> lines;
    for (const notation::Piece& piece : pieces) {
        if (lines.size() == rows - 1 && pieces.size() > rows) {
            lines.push_back("... " + std::to_string(pieces.size() - lines.size()) + " more");
            break;
        }
        lines.push_back(piece_row(value.view(), piece));
    }
    return lines;
}

}  // namespace

void set_decode_family(notation::Family family) { family_shown = family; }

bool panel_key(DecodePanel& panel, std::uint16_t key) {
    if (key == key_f2) {
        if (panel.shown) {
            uncover(panel);
        } else {
            cover(panel);
        }
        panel.shown = !panel.shown;
        return true;
    }
    if (key == key_f3 && panel.shown) {
        next_family();
        return true;
    }
    return false;
}

void draw_panel(const DecodePanel& panel, std::string_view text) {
    if (!panel.shown) return;
    const int column = screen::console_column(), row = screen::console_row();
    put_row(panel_top, family_row());
    const std::vector<std::string> lines = piece_rows(text);
    for (int r = panel_top + 1; r <= panel_bottom; ++r) {
        const auto index = static_cast<std::size_t>(r - panel_top - 1);
        put_row(r, index < lines.size() ? std::string_view(lines[index]) : std::string_view());
    }
    screen::console_goto(column, row);
}

}  // namespace menus
