#include "notation/printer_string.hpp"

namespace notation {

std::string format_byte_hex(std::uint8_t) { return "00"; }
std::uint8_t hex_digit_value(char) { return 0; }
std::uint8_t hex_number_value(std::string_view, std::size_t, int) { return 0; }
ParseResult parse_printer_string(std::string_view, core::CountedString&) { return {false, 0}; }

}  // namespace notation
