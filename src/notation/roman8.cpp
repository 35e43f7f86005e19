/*
 * Turns one Roman-8 byte into its Unicode code point, without any state. Printable ASCII maps to
 * itself, the upper half goes through a table indexed from A1, and the remaining bytes give 0.
 */
#include "notation/roman8.hpp"

#include <array>

namespace notation {

namespace {

// A1 to FE; A0 and FF print nothing.
constexpr std::array<char32_t, 0x5E> upper_half{
    U'\u00C0', U'\u00C2', U'\u00C8', U'\u00CA', U'\u00CB', U'\u00CE', U'\u00CF', U'\u00B4',  // A1-A8
    U'\u02CB', U'\u02C6', U'\u00A8', U'\u02DC', U'\u00D9', U'\u00DB', U'\u20A4', U'\u00AF',  // A9-B0
    U'\u00DD', U'\u00FD', U'\u00B0', U'\u00C7', U'\u00E7', U'\u00D1', U'\u00F1', U'\u00A1',  // B1-B8
    U'\u00BF', U'\u00A4', U'\u00A3', U'\u00A5', U'\u00A7', U'\u0192', U'\u00A2', U'\u00E2',  // B9-C0
    U'\u00EA', U'\u00F4', U'\u00FB', U'\u00E1', U'\u00E9', U'\u00F3', U'\u00FA', U'\u00E0',  // C1-C8
    U'\u00E8', U'\u00F2', U'\u00F9', U'\u00E4', U'\u00EB', U'\u00F6', U'\u00FC', U'\u00C5',  // C9-D0
    U'\u00EE', U'\u00D8', U'\u00C6', U'\u00E5', U'\u00ED', U'\u00F8', U'\u00E6', U'\u00C4',  // D1-D8
    U'\u00EC', U'\u00D6', U'\u00DC', U'\u00C9', U'\u00EF', U'\u00DF', U'\u00D4', U'\u00C1',  // D9-E0
    U'\u00C3', U'\u00E3', U'\u00D0', U'\u00F0', U'\u00CD', U'\u00CC', U'\u00D3', U'\u00D2',  // E1-E8
    U'\u00D5', U'\u00F5', U'\u0160', U'\u0161', U'\u00DA', U'\u0178', U'\u00FF', U'\u00DE',  // E9-F0
    U'\u00FE', U'\u00B7', U'\u00B5', U'\u00B6', U'\u00BE', U'\u2014', U'\u00BC', U'\u00BD',  // F1-F8
    U'\u00AA', U'\u00BA', U'\u00AB', U'\u25A0', U'\u00BB', U'\u00B1',                       // F9-FE
};

}  // namespace

char32_t roman8_character(std::uint8_t byte) {
    if (byte >= 0x20 && byte < 0x7F) return byte;
    // The range test keeps the index within the table's 5E hex entries: A1 gives 0 and FE gives
    // 5D, the last. B3 gives 12 hex, the entry U+00B0.
    if (byte >= 0xA1 && byte <= 0xFE) return upper_half[byte - 0xA1];
    // Control codes, 7F, 80 to A0 and FF end here, so 0 means no character, for byte 0 too.
    return 0;
}

}  // namespace notation
