// notation/printer_string: the text form of printer strings, both ways.
//
// A notation text mixes hex byte values with quoted text, as in
// 0D/0A/"ASCII text"/FF. Outside quotes backslash, slash, blank and comma
// separate; hex digits pair up from the left; a quoted run (opened by ", '
// or `) yields its characters as bytes until the same quote closes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/string_table.hpp"

namespace notation {

// The two upper-case hex digits of a byte: 13 gives "0D".
std::string format_byte_hex(std::uint8_t byte);
// The text of a slot's bytes: each byte as two upper-case hex digits and
// "/", no bytes as an empty text.
std::string slot_text(std::span<const std::uint8_t> bytes);
// The shortest text in printable ASCII that parses back into exactly these
// bytes: hex digits (one for a byte below 16 where no hex digit follows) and
// quoted runs of printable characters, each run opened and closed by a quote
// character that it does not hold ("1B" "E" gives 1B45, "Hello" 0D gives
// "Hello"D, forty double quotes give '""...""').
std::string shortest_text(std::span<const std::uint8_t> bytes);
// The texts of all 13 slots from their bytes, as slot_text makes them.
void build_slot_texts(const core::SlotLengths& lengths, const core::StringArea& area, core::SlotTexts& texts);

// Where a parse took its bytes from: one a hex number or a quoted run.
struct NotationToken {
    enum class Kind : std::uint8_t { hex, quoted } kind = Kind::hex;
    std::size_t position = 0;    // its first character in the text (a quoted run's opening quote)
    std::size_t length = 0;      // its characters, quotes included
    std::size_t first_byte = 0;  // index of its first byte among the parse's bytes
    std::size_t bytes = 0;       // bytes it yields: 1 for a hex number
};

// Why a text does not parse.
enum class ParseFault : std::uint8_t {
    none,
    not_notation,    // a character outside quotes that is no hex digit, separator or quote
    quote_open,      // a quoted run that the text's end leaves open
    too_many_bytes,  // the character that would yield an 80th byte
};

struct ParseResult {
    bool ok = true;
    std::size_t error_position = 0;  // index of the offending character when !ok
    ParseFault fault = ParseFault::none;
    std::size_t quote_position = 0;  // quote_open: index of the quote that opened the run
};

// Parses `text` into `out` (its count and as many bytes; the bytes behind
// them are left as they were). Fails at a character outside quotes that is no
// separator, quote or hex digit; at the last character when a quoted run is
// left open; and at the character that would yield an 80th byte. With
// `tokens`, each hex number and quoted run that yielded bytes is appended
// there, in order.
ParseResult parse_printer_string(std::string_view text, core::CountedString& out,
                                 std::vector<NotationToken>* tokens = nullptr);

}  // namespace notation
