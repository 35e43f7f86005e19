#include "menus/decode_panel.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "core/string_table.hpp"
#include "notation/print_findings.hpp"
#include "notation/printer_string.hpp"
#include "notation/string_check.hpp"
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

// F4: the text as the shortest notation of its bytes (as --show writes it),
// the cursor at its start, so that the window shows it from there; a text
// that does not parse stays as it is.
void shorten(screen::LineEdit& edit) {
    core::CountedString value;
    if (!notation::parse_printer_string(edit.text, value).ok) return;
    edit.text = notation::shortest_text(value.view());
    edit.pos = 0;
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
constexpr std::size_t rows_below = panel_bottom - panel_top;  // rows under the family row

// `text` cut into lines of at most `width` characters: at the last blank
// that fits, else where the width ends.
std::vector<std::string_view> column_lines(std::string_view text, std::size_t width) {
    std::vector<std::string_view> lines;
    while (text.size() > width) {
        std::size_t end = text.rfind(' ', width);
        if (end == std::string_view::npos || end == 0) end = width;
        lines.push_back(text.substr(0, end));
        text = text.substr(end);
        while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    }
    lines.push_back(text);
    return lines;
}

// A piece's rows: its bytes, its mnemonic and its meaning, a mnemonic or a
// meaning too long for its column going on below in that column.
std::vector<std::string> piece_rows(std::span<const std::uint8_t> bytes, const notation::Piece& piece) {
    std::string hex;
    if (piece.count <= hex_bytes_shown) {
        hex = notation::piece_hex(bytes, piece);
    } else {
        hex = notation::piece_hex(bytes, notation::Piece{piece.first, hex_bytes_shown - 1, piece.kind, {}, {}}) + " ..";
    }
    const std::vector<std::string_view> mnemonic = column_lines(piece.mnemonic, mnemonic_width - 2);
    const std::vector<std::string_view> meaning = column_lines(piece.meaning, meaning_width);
    std::vector<std::string> rows;
    for (std::size_t i = 0; i < std::max(mnemonic.size(), meaning.size()); ++i) {
        std::string row = padded(i == 0 ? hex : std::string(), hex_width);
        row += padded(std::string(i < mnemonic.size() ? mnemonic[i] : std::string_view()), mnemonic_width);
        if (i < meaning.size()) row += meaning[i];
        while (!row.empty() && row.back() == ' ') row.pop_back();
        rows.push_back(std::move(row));
    }
    return rows;
}

// A line of the panel's own, wrapped to its width: `lead` before the first
// row, as many blanks before the next ones.
void add_wrapped(std::vector<std::string>& rows, std::string_view lead, std::string_view text) {
    std::string indent = std::string(lead);
    for (const std::string_view line : column_lines(text, panel_width - lead.size())) {
        rows.push_back(indent + std::string(line));
        indent.assign(lead.size(), ' ');
    }
}

// The family and the panel's keys. A title too long for the room before
// the keys loses its last words.
std::string family_row(notation::Family family_shown) {
    constexpr std::string_view keys = "F3 family  F5 whole print  F2 help";
    constexpr std::size_t room = panel_width - keys.size() - 2;  // two blanks before the keys
    std::string title(notation::family_title(family_shown));
    const std::string key = " (" + std::string(notation::family_key(family_shown)) + ")";
    std::string name = "Printer family: " + title + key;
    if (name.size() > room) {
        constexpr std::string_view shorter = "Family: ";
        const std::size_t fits = room - key.size() - shorter.size();
        if (title.size() > fits) {
            const std::size_t blank = title.rfind(' ', fits);
            title.resize(blank == std::string::npos || blank == 0 ? fits : blank);
        }
        name = std::string(shorter) + title + key;
    }
    return padded(name, panel_width - keys.size()) + std::string(keys);
}

// Why the text does not parse, naming the character and its kind.
std::string parse_fault(std::string_view text, const notation::ParseResult& parsed) {
    const std::string at = " at character " + std::to_string(parsed.error_position + 1);
    switch (parsed.fault) {
    case notation::ParseFault::quote_open:
        return "the quote opened at character " + std::to_string(parsed.quote_position + 1) + " is not closed";
    case notation::ParseFault::too_many_bytes:
        return "character " + std::to_string(parsed.error_position + 1) + " would make byte 80: a string holds at most 79";
    case notation::ParseFault::none:
    case notation::ParseFault::not_notation: break;
    }
    const auto ch = static_cast<std::uint8_t>(text[parsed.error_position]);
    const std::string shown = ch >= 0x20 && ch < 0x7F ? "'" + std::string(1, static_cast<char>(ch)) + "'"
                                                      : "the byte " + notation::format_byte_hex(ch);
    return shown + at + " is not a hex digit: put text in quotes";
}

constexpr std::string_view field_full_row = "the field is full (79 characters); F4 writes it in its shortest form";

// The pieces' rows into what is left of the rows; where they do not all
// fit, the last row says how many pieces are left out.
void add_pieces(std::vector<std::string>& lines, std::span<const std::uint8_t> bytes,
                const std::vector<notation::Piece>& pieces) {
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const std::vector<std::string> piece = piece_rows(bytes, pieces[i]);
        const std::size_t room = i + 1 < pieces.size() ? rows_below - 1 : rows_below;
        if (lines.size() + piece.size() > room) {
            if (lines.size() < rows_below) lines.push_back("... " + std::to_string(pieces.size() - i) + " more");
            return;
        }
        lines.insert(lines.end(), piece.begin(), piece.end());
    }
}

}  // namespace

std::vector<std::string> decode_rows(std::string_view text, notation::Family family, bool field_full) {
    std::vector<std::string> lines;
    if (field_full) add_wrapped(lines, "", field_full_row);
    core::CountedString value;
    const notation::ParseResult parsed = notation::parse_printer_string(text, value);
    if (!parsed.ok) {
        add_wrapped(lines, "", parse_fault(text, parsed));
    } else {
        for (const notation::StringWarning& warning : notation::check_printer_string(text, family))
            add_wrapped(lines, "! ", warning.text);
        const auto pieces = notation::decode_printer_string(value.view(), family);
        if (pieces.empty() && lines.size() < rows_below) lines.push_back("No bytes.");
        add_pieces(lines, value.view(), pieces);
    }
    if (lines.size() > rows_below) lines.resize(rows_below);  // warnings keep their rows first
    return lines;
}

std::vector<std::string> findings_rows(std::string_view text, const notation::Decoding& decoding,
                                       const core::Settings& settings, core::StringSlot slot) {
    const notation::PrintTrial& print = decoding.print;
    constexpr std::string_view keys = "F5 or F2 back";
    std::string title = "The whole print: " + print.screen_name + ", " +
                        std::string(notation::paper_name(print.paper)) + ", " +
                        std::string(notation::family_key(decoding.family));
    title = padded(title.substr(0, panel_width - keys.size() - 2), panel_width - keys.size()) + std::string(keys);
    std::vector<std::string> lines{title};
    core::CountedString value;
    const notation::ParseResult parsed = notation::parse_printer_string(text, value);
    if (!parsed.ok) {
        add_wrapped(lines, "", parse_fault(text, parsed));
        return lines;
    }
    core::Settings trial = settings;
    core::store_slot(trial, slot, value, text);
    const notation::PageModel model =
        notation::model_print(notation::print_job(trial, print.rows, decoding.family, print.paper));
    for (const std::string& finding : notation::findings_lines(notation::print_findings(model)))
        add_wrapped(lines, "", finding);
    if (lines.size() > rows_below + 1) {
        lines.resize(rows_below + 1);
        lines.back() = "... more: --preview shows them all";
    }
    return lines;
}

void draw_panel_hint() {
    constexpr std::string_view hint = "F2: what the bytes mean";
    const int column = screen::console_column(), row = screen::console_row();
    screen::write_at(panel_left + panel_width - static_cast<int>(hint.size()), panel_top, hint, screen::text_attr());
    screen::console_goto(column, row);
}

bool panel_key(DecodePanel& panel, notation::Decoding& decoding, std::uint16_t key, screen::LineEdit& edit) {
    switch (key) {
    case screen::key::f5:
        if (!panel.shown) return false;
        panel.findings = !panel.findings;
        return true;
    case screen::key::f2:
        if (panel.findings) {  // back to the bytes
            panel.findings = false;
            return true;
        }
        if (panel.shown) {
            uncover(panel);
        } else {
            cover(panel);
            decoding.shown = true;
        }
        panel.shown = !panel.shown;
        return true;
    case screen::key::f3:
        if (!panel.shown) return false;
        next_family(decoding);
        return true;
    case screen::key::f4:
        if (!panel.shown) return false;
        shorten(edit);
        return true;
    default:
        // A character that the full field refuses: the panel says so.
        if (screen::key::char_of(key) >= 0x20 && screen::typing_refused(edit)) {
            panel.full = true;
            panel.full_text = edit.text;
        }
        return false;
    }
}

void draw_panel(DecodePanel& panel, const notation::Decoding& decoding, std::string_view text) {
    if (panel.full && text != panel.full_text) panel.full = false;
    if (!panel.shown) return;
    const int column = screen::console_column(), row = screen::console_row();
    std::vector<std::string> lines;
    if (panel.findings && panel.settings) {
        lines = findings_rows(text, decoding, *panel.settings, panel.slot);
    } else {
        lines = decode_rows(text, decoding.family, panel.full);
        lines.insert(lines.begin(), family_row(decoding.family));
    }
    for (int r = panel_top; r <= panel_bottom; ++r) {
        const auto index = static_cast<std::size_t>(r - panel_top);
        put_row(r, index < lines.size() ? std::string_view(lines[index]) : std::string_view());
    }
    screen::console_goto(column, row);
}

}  // namespace menus
