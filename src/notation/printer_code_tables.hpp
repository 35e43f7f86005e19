// notation/printer_code_tables: the printer families as data, for the
// decoder (notation/printer_codes) alone.
//
// A meaning is a text in which "#" stands for the parameter's value: its
// number, the text its choice gives, "on" or "off", the list of a list
// parameter. Only codes that a printer manual confirms stand here.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "notation/printer_family.hpp"

namespace notation::codes {

// How many bytes follow the bytes that name a command.
enum class Shape : std::uint8_t {
    none,
    one,          // one parameter byte
    two,          // two parameter bytes
    three,        // three parameter bytes
    page_length,  // n; when n is 00, one more byte (inches)
    nul_list,     // bytes up to and including a 00
    counted,      // nL nH, then nL + 256 nH data bytes
    extended,     // c nL nH, then nL + 256 nH parameter bytes (ESC ( c)
    bracketed,    // c n1 n2, then n1 + 256 n2 bytes (IBM ESC [ c)
    rest_data,    // `header` parameter bytes, then every byte to the string's end is data, not decoded
};

// What "#" in the meaning becomes.
enum class Value : std::uint8_t {
    fixed,        // the meaning has no "#"
    number,       // the parameter in decimal
    less_one,     // the parameter minus one
    on_off,       // 0 off, 1 on
    odd_on_off,   // odd on, even off
    choice,       // the text of the parameter's value in the choices
    bits,         // ESC ! master select: the names of the bits set
    hex_byte,     // the parameter as two hex digits
    list,         // a 00-ended list: its values, 00 left out
    count,        // counted and bracketed: the number of data bytes
};

// What an entry does to the printer's state: the page model
// (notation/page_model) plays each piece of a print by its entry's effect,
// so the one table both explains a byte and plays it. A value comes from the
// parameter as the meaning shows it, or for an entry without one from
// `Play::amount`.
enum class Effect : std::uint8_t {
    none,              // nothing on the page changes (a beeper, tab stops, the paper-out detector)
    unmodelled,        // changes the page in a way the model does not follow: named, not guessed
    unrendered,        // data the model does not draw (bit images, downloaded characters, raster data)
    reset,             // back to the power-on state
    carriage_return,   // to the left margin
    line_feed,         // one line at the current spacing
    form_feed,         // to the top of the next page
    backspace,         // one character back
    line_spacing,      // value / unit inch from now on
    store_spacing,     // value / unit inch, in force from the next stored_spacing (IBM ESC A)
    stored_spacing,    // the stored spacing, 1/6 inch if none (IBM ESC 2)
    feed,              // one feed of value / unit inch, spacing unchanged
    half_line_feed,    // half the current spacing, once
    pitch,             // value characters per inch
    pitch_ends_condensed,  // value characters per inch, condensed off (IBM DC2)
    character_spacing, // value / unit inch a character (motion index)
    default_spacing,   // the font's own character spacing again
    condensed,         // on (1) or off (0)
    double_width,      // on or off
    double_width_line, // on or off, ended by the line's end
    double_height,     // on or off
    bold,              // emphasized: on or off
    bold_to_cr,        // bold up to the next CR
    double_strike,     // on or off
    italic,            // on or off
    underline,         // on or off
    underline_to_cr,   // underline up to the next CR
    end_modes,         // bold, shadow and underline off
    master_select,     // the value's bits (master_select_bits)
    character_table,   // the table value: what bytes 80-FF print
    assign_table,      // ESC ( t: table value gets the registered table value2
    upper_controls,    // 1: bytes 80-9F print as characters; 0: they are control codes
    national_set,      // the international character set value
    symbol_set,        // PCL: the primary symbol set (SymbolSet::table)
    page_length_lines, // value lines, the current line the top of form
    page_length_inches,// value inches, the current line the top of form
    top_of_form,       // the current line becomes the top of form
    skip_perforation,  // value lines left blank at the foot of each page; 0 none
    top_margin,        // PCL: value lines
    text_length,       // PCL: value lines
    left_margin,       // value columns
    right_margin,      // at column value
    margins,           // left value, right value2 (0 keeps)
    clear_margins,     // left and right margins at the page's edges
    auto_line_feed,    // 1: a CR also feeds a line
    line_termination,  // PCL ESC &k#G: value as in the choices
    orientation,       // PCL: 0 portrait, 1 landscape, 2 and 3 reversed
    lines_per_inch,    // PCL: value lines an inch
    pitch_mode,        // PCL ESC &k#S: 0 10 cpi, 4 12 cpi, 2 compressed
    pcl_style,         // PCL style: 0 upright, 1 italic, 4 condensed, 8 compressed
    pcl_weight,        // PCL stroke weight: above 0 bold
    proportional,      // on or off: widths the model does not know
};

struct Play {
    Effect effect = Effect::none;
    int amount = 0;  // an entry without a parameter: its value (1 on, 0 off, cpi, a spacing's numerator)
    int unit = 0;    // spacing, feed and motion: the parts of an inch (216 for n/216)
};

// What bytes 80-FF (and the national characters) print from.
enum class CharTable : std::uint8_t {
    pc437,         // the PC's own characters, box drawing included (Epson graphics table, PC-8, IBM)
    italic,        // Epson italic table: a byte from A0 up prints the italic form of byte - 80
    roman8,        // HP Roman-8: accented letters, no box drawing
    ascii_only,    // 80-FF have no print (an ASCII daisywheel, PCL 0U)
    user_defined,  // downloaded characters: not drawn
    other,         // a code page the model does not hold (PC850, Windows Latin 1): not drawn
    unknown,       // the printer's table is not known (ascii family)
};

struct Choice {
    int value = 0;
    std::string_view text;
};

struct ControlCode {
    std::uint8_t byte = 0;
    std::string_view mnemonic;  // "CR"
    std::string_view meaning;
    Play play = {};
};

struct EscCommand {
    std::string_view key;  // the bytes after ESC that name it: "3", "\x0D" "P"
    Shape shape = Shape::none;
    Value value = Value::fixed;
    std::string_view meaning;
    Play play = {};
    std::span<const Choice> choices = {};
    char last_digit = 0;   // the parameter may be an ASCII digit from '0' to this one: '1' counts as 1
    std::string_view other_meaning = {};  // page_length with 00: the meaning in inches
    // rest_data: the parameter bytes that come before the data (nL nH of a
    // bit image); a string that ends before them cuts the command off.
    std::uint8_t header = 0;
};

// The commands of an extended or bracketed form, by the byte c.
struct SubCommand {
    std::uint8_t byte = 0;
    std::string_view meaning;  // "#": the value the decoder works out
    Play play = {};
};

// A PCL parameterised command: ESC, the parameterised character, the group
// character, a value and the terminator (its upper-case form here).
struct PclCommand {
    char parameterised = 0;  // '&', '(', ')', '*'
    char group = 0;          // 'l', 's', ...
    char terminator = 0;     // 'O', 'D', ...
    Value value = Value::number;
    std::string_view meaning;
    Play play = {};
    std::span<const Choice> choices = {};
    bool data = false;       // the value counts binary data bytes that follow
};

struct SymbolSet {
    std::string_view id;  // "10U"
    std::string_view name;
    CharTable table = CharTable::other;  // what the set prints for bytes 80-FF
};

struct FamilyCodes {
    std::span<const ControlCode> controls;         // looked up before `shared_controls`
    std::span<const ControlCode> shared_controls;  // what the printer families share
    std::span<const EscCommand> escapes;     // looked up before `shared`; PCL: the two-character commands
    std::span<const EscCommand> shared;      // the commands of a closely related family
    std::span<const SubCommand> subcommands; // extended or bracketed forms
    bool pcl = false;                        // escapes follow the PCL grammar
};

const FamilyCodes& family_codes(Family family);
// Every ASCII control code's name: "NUL" for 00 ... "US" for 1F, "DEL" for 7F.
std::string_view ascii_control_name(std::uint8_t byte);
std::span<const PclCommand> pcl_commands();
std::span<const SymbolSet> pcl_symbol_sets();
// The Epson master select bits, lowest first (bit 0 set: 12 cpi).
std::span<const std::string_view> master_select_bits();
// ESC ( t: the registered character tables, by d2 d3.
struct RegisteredTable {
    std::uint8_t d2 = 0, d3 = 0;
    std::string_view name;
    CharTable table = CharTable::other;
};
std::span<const RegisteredTable> registered_tables();

// ---- integrity --------------------------------------------------------------
// What is wrong with the tables, one line a fault, empty when they are sound:
// an entry shadowed by an earlier one in its table (the decoder takes the
// first entry whose bytes match, so the later one is never reached; among
// escapes an earlier key that the later one begins with), a meaning that
// takes a value and does not show it (no "#"), a choice listed twice.
std::vector<std::string> table_faults();
// The same checks over one table, named `name` in the lines.
std::vector<std::string> control_table_faults(std::string_view name, std::span<const ControlCode> table);
std::vector<std::string> escape_table_faults(std::string_view name, std::span<const EscCommand> table);
std::vector<std::string> pcl_table_faults(std::span<const PclCommand> table);

}  // namespace notation::codes
