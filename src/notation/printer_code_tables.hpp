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
#include <string_view>

#include "notation/printer_codes.hpp"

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
    rest_data,    // every byte to the string's end is data, not decoded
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

struct Choice {
    int value = 0;
    std::string_view text;
};

struct ControlCode {
    std::uint8_t byte = 0;
    std::string_view mnemonic;  // "CR"
    std::string_view meaning;
};

struct EscCommand {
    std::string_view key;  // the bytes after ESC that name it: "3", "\x0D" "P"
    Shape shape = Shape::none;
    Value value = Value::fixed;
    std::string_view meaning;
    std::span<const Choice> choices = {};
    char last_digit = 0;   // the parameter may be an ASCII digit from '0' to this one: '1' counts as 1
    std::string_view other_meaning = {};  // page_length with 00: the meaning in inches
};

// The commands of an extended or bracketed form, by the byte c.
struct SubCommand {
    std::uint8_t byte = 0;
    std::string_view meaning;  // "#": the value the decoder works out
};

// A PCL parameterised command: ESC, the parameterised character, the group
// character, a value and the terminator (its upper-case form here).
struct PclCommand {
    char parameterised = 0;  // '&', '(', ')', '*'
    char group = 0;          // 'l', 's', ...
    char terminator = 0;     // 'O', 'D', ...
    Value value = Value::number;
    std::string_view meaning;
    std::span<const Choice> choices = {};
    bool data = false;       // the value counts binary data bytes that follow
};

struct SymbolSet {
    std::string_view id;  // "10U"
    std::string_view name;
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
};
std::span<const RegisteredTable> registered_tables();

}  // namespace notation::codes
