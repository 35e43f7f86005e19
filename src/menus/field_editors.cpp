// menus/field_editors: the four editors of the option screens.
//
// All write in text_attr and change only the values they are given: the
// settings reach the file only through the update question.
// The line editor does the typing of numbers and printer strings.
#include "menus/field_editors.hpp"

#include <algorithm>
#include <cstdint>
#include <string>

#include "core/text.hpp"
#include "menus/decode_panel.hpp"
#include "notation/printer_string.hpp"
#include "screen/console.hpp"
#include "screen/keys.hpp"
#include "screen/line_editor.hpp"
#include "screen/output.hpp"

namespace menus {

namespace {

constexpr int help_last_row = 23;
constexpr int slot_window_width = 78;
constexpr int slot_text_limit = 79;  // longest slot text typed (a longer one may be kept)

// Beyond any value a number field can accept, small enough never to overflow.
constexpr long long number_ceiling = 1'000'000'000'000LL;

// Leading blanks and tabs, one optional sign, then decimal digits up to the
// first other character. No digits give 0. A number beyond number_ceiling
// stays there, which every field refuses.
long long decimal_value(std::string_view text) {
    std::size_t i = text.find_first_not_of(" \t");
    if (i == std::string_view::npos) return 0;
    bool negative = false;
    if (text[i] == '+' || text[i] == '-') negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = std::min(value * 10 + (text[i] - '0'), number_ceiling);
    return negative ? -value : value;
}

// The two lines shown when a printer string does not parse.
void show_notation_hints() {
    screen::console_goto(2, 5);
    screen::put_centered("Numbers are in hexadecimal and strings must be within quotes.");
    screen::console_goto(2, 6);
    screen::put_centered("0D/0A/\"ASCII text\"/FF 20 'more \"text\" that contains quote char.' 00");
}

}  // namespace

void show_help(std::string_view help_text, int column) {
    int row = help_last_row;
    for (std::string_view rest = help_text;; --row) {
        const std::size_t bar = rest.rfind('|');
        if (bar == std::string_view::npos) return;
        screen::console_goto(column, row);
        screen::put_text(rest.substr(bar + 1));
        rest = rest.substr(0, bar);
    }
}

std::uint8_t ask_yes_no(std::uint8_t value) {
    const int column = screen::console_column();
    screen::put_text(value != 0 ? "YES" : "NO ");
    screen::console_goto(column, screen::console_row());
    for (;;) {
        switch (core::fold_upper(screen::console_read_char())) {
        case 'Y': return 1;
        case 'N': return 0;
        case screen::key::enter:
        case screen::key::esc: return value;
        default: break;  // ignored, the NUL ahead of an extended key included
        }
    }
}

int ask_number(int prompt_row, std::string_view prompt, int value, int max_len, int width, int low, int high) {
    for (;;) {
        screen::console_goto(2, prompt_row);
        screen::put_text(prompt);
        // The field shows the signed 16-bit number that the value is stored as.
        const std::string shown = std::to_string(static_cast<std::int16_t>(value));
        const long long typed = decimal_value(screen::edit_line(shown, max_len, width));
        if (typed >= low && typed <= high) return static_cast<int>(typed);
    }
}

void edit_slot(int column, int row, core::StringSlot slot, core::Settings& settings, notation::Decoding& decoding) {
    std::string text = settings.texts[core::slot_index(slot)];
    core::CountedString value;
    DecodePanel panel;  // F2 to F5 (menus/decode_panel)
    panel.settings = &settings;
    panel.slot = slot;
    const screen::EditHooks hooks{
        [&](std::string_view typed) { draw_panel(panel, decoding, typed); },
        [&](std::uint16_t key, screen::LineEdit& edit) { return panel_key(panel, decoding, key, edit); }};
    draw_panel_hint();
    for (;;) {
        screen::console_goto(column, row);
        const int max_len = std::max(slot_text_limit, static_cast<int>(text.size()));
        text = screen::edit_line(std::move(text), max_len, slot_window_width, hooks);
        value = core::CountedString{};
        // The parser also refuses a text that would yield more than 79 bytes.
        if (notation::parse_printer_string(text, value).ok) break;
        show_notation_hints();
    }
    core::store_slot(settings, slot, value, text);
}

}  // namespace menus
