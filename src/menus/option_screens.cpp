// menus/option_screens: the three screens that change Kalvex's settings in
// memory.
//
// Each screen loops on its menu: after a choice the work area is blanked, the
// choice's help panel is written (its last line on row 23, from the choice's
// help column), the prompt goes to column 2 of row 8 and the field editor
// stores the new value straight into the header or the string area. The menu
// is then drawn again, until its return item or Esc. Every choice is one row
// of a table below.
#include "menus/option_screens.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "menus/field_editors.hpp"
#include "menus/menu.hpp"
#include "screen/console.hpp"
#include "screen/output.hpp"

namespace menus {

namespace {

constexpr int prompt_column = 2;
constexpr int prompt_row = 8;
constexpr int slot_row = 9;  // the slot editor, under its prompt

// ---- help texts (each "|" begins a line) ----------------------------------

constexpr std::string_view help_init =
    "|Enter the string to be sent to the printer before the"
    "|screen data.  This should be a 0D/0A followed by what-"
    "|ever initialization string you want (i.e. codes to put"
    "|your printer into compressed mode, etc.).";
constexpr std::string_view help_line =
    "|Enter the string to be sent to the printer after"
    "|every line of screen data.  This is normally just"
    "|0D/0A (carriage return/line feed).";
constexpr std::string_view help_endp =
    "|Enter the string to be sent to the printer after all the screen"
    "|data has been printed.  If you had your printer go into compres-"
    "|sed mode for the screen print, put the reset code here.  Or put"
    "|a form feed (0C) to eject the page after a screen print.";
constexpr std::string_view help_auto_exit =
    "|Make this \"YES\" if you want to automatically"
    "|exit KVX after a user-defined printer string"
    "|is sent.";
constexpr std::string_view help_alt =
    "|ALT-0 through ALT-9 can be defined to be any printer strings."
    "|It is sent to the printer only when KVX is awaiting keyboard"
    "|entry and the defined key is pressed.";
constexpr std::string_view help_home_cursor =
    "|Set this to \"YES\" if you want the cursor to be placed"
    "|in the upper left-hand corner of the screen when KVX is"
    "|invoked.";
constexpr std::string_view help_set_shape =
    "|Make this \"YES\" if you want KVX to set"
    "|the cursor's shape on entry.";
constexpr std::string_view help_cursor_lines =
    "|Enter the start and end line for cursor shape"
    "|to use in KVX (if set cursor shape is \"YES\").";
constexpr std::string_view help_keypad5 =
    "|Make this \"YES\" if you want the numeric keypad \"5\""
    "|key to simulate a down arrow entry.  Note:  This may"
    "|not work on all compatibles or in all programs.";
constexpr std::string_view help_allow_help =
    "|If want KVX to use less of your system's memory and"
    "|you do not need the help screen, make this \"NO.\""
    "|Doing this will save about 2k of memory.";
constexpr std::string_view help_buffer_size =
    "|KVX reserves enough memory to hold a complete screen full of char-"
    "|acters IF output is to be directed to a file.  The amount of"
    "|memory reserved, by default, is enough for an EGA in 43 line mode."
    "|To save memory, if you only have a CGA or MDA, you can change this"
    "|to 2000.  But if you do have an EGA, leave it at 3440."
    "|    [Number is in bytes; one byte per screen character.]";

// ---- the choices -----------------------------------------------------------

// A choice whose field is one of the three print screen strings.
struct StringChoice {
    char key;
    int help_column;
    std::string_view help;
    std::string_view prompt;  // on row 8, with put_line
    core::StringSlot slot;
};

constexpr std::array string_choices{
    StringChoice{'1', 13, help_init, "Enter printer initialization string", core::StringSlot::init},
    StringChoice{'2', 16, help_line, "Enter printer string for end of line", core::StringSlot::line},
    StringChoice{'3', 6, help_endp, "Enter printer string for end of print", core::StringSlot::endp},
};

constexpr int alt_help_column = 11;
// Shown with the chosen digit in place of the "?".
constexpr std::string_view alt_prompt = "Enter user-defined print string for ALT-?";

constexpr int auto_exit_help_column = 17;
constexpr std::string_view auto_exit_prompt = "Auto-exit KVX after sending printer string? ";

enum class OptionKind : std::uint8_t {
    yes_no,        // one flag byte, YES/NO field behind the prompt
    cursor_lines,  // start line, then end line, 0..15 each
    buffer_size,   // screen_buffer_size, 0..32767
};

struct OptionChoice {
    char key;
    int help_column;
    std::string_view help;
    OptionKind kind;
    std::string_view prompt;                        // yes_no and buffer_size
    std::uint8_t core::ResidentHeader::*flag = nullptr;  // yes_no only
};

constexpr std::array option_choices{
    OptionChoice{'1', 13, help_home_cursor, OptionKind::yes_no, "Automatically home cursor? ",
                 &core::ResidentHeader::home_cursor},
    OptionChoice{'2', 24, help_set_shape, OptionKind::yes_no, "Set cursor shape on entry? ",
                 &core::ResidentHeader::set_cursor_shape},
    OptionChoice{'3', 18, help_cursor_lines, OptionKind::cursor_lines, {}},
    OptionChoice{'4', 14, help_keypad5, OptionKind::yes_no, "Have \"5\" key simulate down arrow? ",
                 &core::ResidentHeader::keypad5_down},
    OptionChoice{'5', 14, help_allow_help, OptionKind::yes_no, "Allow help screen access? ",
                 &core::ResidentHeader::allow_help},
    OptionChoice{'6', 7, help_buffer_size, OptionKind::buffer_size,
                 "Amount of memory to reserve for screen buffer: "},
};

// Number fields: the cursor lines (two digits in a window of 4) and the
// screen buffer size (five digits).
constexpr std::string_view start_line_prompt = "Enter start line for cursor: ";
constexpr std::string_view end_line_prompt = "Enter end line for cursor:   ";
constexpr int cursor_line_max_len = 2, cursor_line_width = 4, cursor_line_high = core::max_cursor_line;
constexpr int buffer_size_max_len = 5, buffer_size_width = 5, buffer_size_high = core::max_screen_buffer_size;

// ---- the steps of a choice --------------------------------------------------

// Blanks the work area and writes the choice's help panel.
void begin_choice(std::string_view help, int help_column) {
    screen::clear_work_area();
    show_help(help, help_column);
}

void edit_slot_choice(std::string_view prompt, core::StringSlot slot, core::Settings& settings,
                      notation::Decoding& decoding) {
    screen::console_goto(prompt_column, prompt_row);
    screen::put_line(prompt);
    edit_slot(prompt_column, slot_row, slot, settings, decoding);
}

void edit_yes_no_choice(std::string_view prompt, std::uint8_t& flag) {
    screen::console_goto(prompt_column, prompt_row);
    screen::put_text(prompt);
    flag = ask_yes_no(flag);
}

// The field's value is within 0..high, so it fits the byte or word it is
// stored in.
void edit_cursor_lines(core::ResidentHeader& header) {
    header.cursor_start_line = static_cast<std::uint8_t>(ask_number(
        prompt_row, start_line_prompt, header.cursor_start_line, cursor_line_max_len, cursor_line_width, 0,
        cursor_line_high));
    header.cursor_end_line = static_cast<std::uint8_t>(ask_number(
        slot_row, end_line_prompt, header.cursor_end_line, cursor_line_max_len, cursor_line_width, 0,
        cursor_line_high));
}

void edit_buffer_size(std::string_view prompt, core::ResidentHeader& header) {
    header.screen_buffer_size = static_cast<std::uint16_t>(ask_number(
        prompt_row, prompt, header.screen_buffer_size, buffer_size_max_len, buffer_size_width, 0, buffer_size_high));
}

void run_option_choice(const OptionChoice& choice, core::ResidentHeader& header) {
    begin_choice(choice.help, choice.help_column);
    switch (choice.kind) {
    case OptionKind::yes_no: edit_yes_no_choice(choice.prompt, header.*choice.flag); break;
    case OptionKind::cursor_lines: edit_cursor_lines(header); break;
    case OptionKind::buffer_size: edit_buffer_size(choice.prompt, header); break;
    }
}

}  // namespace

void edit_print_strings(core::Settings& settings, notation::Decoding& decoding) {
    for (char key = strings_menu(); key != '4'; key = strings_menu()) {
        for (const StringChoice& choice : string_choices) {
            if (choice.key != key) continue;
            begin_choice(choice.help, choice.help_column);
            edit_slot_choice(choice.prompt, choice.slot, settings, decoding);
        }
    }
}

void edit_alt_strings(core::Settings& settings, notation::Decoding& decoding) {
    for (char key = alt_menu(); key != 'B'; key = alt_menu()) {
        if (key == 'A') {
            begin_choice(help_auto_exit, auto_exit_help_column);
            edit_yes_no_choice(auto_exit_prompt, settings.header.auto_exit);
            continue;
        }
        // "0".."9": the prompt shows the chosen digit in place of its "?".
        std::string prompt(alt_prompt);
        prompt[prompt.find('?')] = key;
        begin_choice(help_alt, alt_help_column);
        edit_slot_choice(prompt, core::alt_slot(key - '0'), settings, decoding);
    }
}

void edit_options(core::ResidentHeader& header) {
    for (char key = options_menu(); key != '7'; key = options_menu()) {
        for (const OptionChoice& choice : option_choices)
            if (choice.key == key) run_option_choice(choice, header);
    }
}

}  // namespace menus
