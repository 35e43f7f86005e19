#include "menus/decode_panel.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "core/string_table.hpp"
#include "notation/printer_string.hpp"
#include "screen/console.hpp"
#include "screen/keys.hpp"
#include "screen/output.hpp"

namespace menus {

namespace {

constexpr std::size_t hex_bytes_shown = 6;  // a piece's bytes shown in full up to here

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

void next_family(notation::Decoding& decoding) {
    const auto families = notation::printer_families();
    const auto index = static_cast<std::size_t>(decoding.family);
    decoding.family = families[(index + 1) % families.size()].family;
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

constexpr std::size_t hex_width = 19, mnemonic_width = 14;  // the columns before a piece's meaning
constexpr std::size_t meaning_width = panel_width - hex_width - mnemonic_width;

// The meaning cut into lines of the meaning column: at the last blank that
// fits, else where the column ends.
std::vector<std::string_view> meaning_lines(std::string_view meaning) {
    std::vector<std::string_view> lines;
    while (meaning.size() > meaning_width) {
        std::size_t end = meaning.rfind(' ', meaning_width);
        if (end == std::string_view::npos || end == 0) end = meaning_width;
        lines.push_back(meaning.substr(0, end));
        meaning = meaning.substr(end);
        while (!meaning.empty() && meaning.front() == ' ') meaning.remove_prefix(1);
    }
    lines.push_back(meaning);
    return lines;
}

// A piece's rows: its bytes, its mnemonic and its meaning, the meaning
// going on below in its own column where it is too long for one row.
std::vector<std::string> piece_rows(std::span<const std::uint8_t> bytes, const notation::Piece& piece) {
    std::string hex;
    if (piece.count <= hex_bytes_shown) {
        hex = notation::piece_hex(bytes, piece);
    } else {
        hex = notation::piece_hex(bytes, notation::Piece{piece.first, hex_bytes_shown - 1, piece.kind, {}, {}}) + " ..";
    }
    std::vector<std::string> rows;
    std::string lead = padded(hex, hex_width) + padded(piece.mnemonic, mnemonic_width);
    for (const std::string_view line : meaning_lines(piece.meaning)) {
        rows.push_back(lead + std::string(line));
        lead.assign(hex_width + mnemonic_width, ' ');
    }
    return rows;
}

std::string family_row(notation::Family family_shown) {
    constexpr std::string_view keys = "F3 next family  F2 help";
    constexpr std::size_t room = panel_width - keys.size() - 2;  // two blanks before the keys
    const std::string title(notation::family_title(family_shown));
    const std::string key = " (" + std::string(notation::family_key(family_shown)) + ")";
    std::string name = "Printer family: " + title + key;
    if (name.size() > room) name = "Family: " + title.substr(0, room - key.size() - 8) + key;
    return padded(name, panel_width - keys.size()) + std::string(keys);
}

// Rows from panel_top + 1 on: the pieces, or why there are none. Where
// they do not all fit, the last row says how many pieces are left out.
std::vector<std::string> decoded_rows(std::string_view text, notation::Family family_shown) {
    core::CountedString value;
    const notation::ParseResult parsed = notation::parse_printer_string(text, value);
    if (!parsed.ok)
        return {"The text does not parse: the fault is at character " + std::to_string(parsed.error_position + 1) +
                "."};
    const auto pieces = notation::decode_printer_string(value.view(), family_shown);
    if (pieces.empty()) return {"No bytes."};
    constexpr std::size_t rows = panel_bottom - panel_top;
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const std::vector<std::string> piece = piece_rows(value.view(), pieces[i]);
        const std::size_t room = i + 1 < pieces.size() ? rows - 1 : rows;
        if (lines.size() + piece.size() > room) {
            lines.push_back("... " + std::to_string(pieces.size() - i) + " more");
            break;
        }
        lines.insert(lines.end(), piece.begin(), piece.end());
    }
    return lines;
}

}  // namespace

bool panel_key(DecodePanel& panel, notation::Decoding& decoding, std::uint16_t key) {
    if (key == screen::key::f2) {
        if (panel.shown) {
            uncover(panel);
        } else {
            cover(panel);
        }
        panel.shown = !panel.shown;
        return true;
    }
    if (key == screen::key::f3 && panel.shown) {
        next_family(decoding);
        return true;
    }
    return false;
}

void draw_panel(const DecodePanel& panel, const notation::Decoding& decoding, std::string_view text) {
    if (!panel.shown) return;
    const int column = screen::console_column(), row = screen::console_row();
    put_row(panel_top, family_row(decoding.family));
    const std::vector<std::string> lines = decoded_rows(text, decoding.family);
    for (int r = panel_top + 1; r <= panel_bottom; ++r) {
        const auto index = static_cast<std::size_t>(r - panel_top - 1);
        put_row(r, index < lines.size() ? std::string_view(lines[index]) : std::string_view());
    }
    screen::console_goto(column, row);
}

}  // namespace menus
