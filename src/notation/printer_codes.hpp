// notation/printer_codes: what the bytes of a printer string mean to a
// printer.
//
// A printer family is a command set: its control codes (bytes below 20 hex
// and 7F) and its escape sequences (1B and what follows), each with its
// mnemonic, the shape of its parameters and its meaning. The same bytes mean
// different things in different families, and even take a different number
// of parameter bytes (1B 52 is ESC R n to an Epson printer, "clear tabs" to
// an IBM one), so decoding always names the family.
//
// Decoding cuts a string into pieces that cover every byte once, in order:
// text runs (20-7E and 80-FF, the PC characters), control codes, commands
// with their parameters and data, escapes the family does not know (the
// decoding goes on behind the byte after ESC) and a sequence cut off by the
// string's end. No I/O: the screens and the command line show the pieces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "notation/printer_code_tables.hpp"
#include "notation/printer_family.hpp"

namespace notation {

enum class PieceKind : std::uint8_t {
    text,        // printable characters
    control,     // a control code the family knows
    command,     // an escape sequence the family knows, its parameters and data included
    unknown,     // bytes the family does not know
    incomplete,  // a sequence that the string's end cuts off
};

struct Piece {
    std::size_t first = 0;  // index of its first byte in the string
    std::size_t count = 0;  // bytes, at least 1
    PieceKind kind = PieceKind::text;
    std::string mnemonic;   // "ESC 3 24", "CR", "ESC &l1O"; "text" for a text run
    // "line spacing 24/216 inch", "unknown to ibm", "incomplete"; a text
    // run's characters as they stand in the string (bytes 80-FF are PC
    // characters: the one who shows them translates them).
    std::string meaning;
    // What the piece does to the printer, for the page model
    // (notation/page_model): its entry's effect, and the value the meaning
    // shows (an entry without a parameter: its Play::amount; a PCL symbol
    // set: its codes::CharTable; data: the number of data bytes).
    codes::Play play = {};
    double value = 0;
    int value2 = 0;  // a second value: IBM ESC X's right margin; ESC ( t: the CharTable assigned
};

// The pieces of `bytes` for `family`.
std::vector<Piece> decode_printer_string(std::span<const std::uint8_t> bytes, Family family);
// The bytes of a piece as two hex digits each, a blank between: "1B 33 18".
std::string piece_hex(std::span<const std::uint8_t> bytes, const Piece& piece);

}  // namespace notation
