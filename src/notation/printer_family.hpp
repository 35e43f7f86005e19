// notation/printer_family: the printer families, their keys and titles:
// the command sets that the decoder (notation/printer_codes) and its tables
// (notation/printer_code_tables) know. Both read this; neither reads the
// other's header for it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace notation {

enum class Family : std::uint8_t {
    ascii,   // the ASCII control codes only: names them, nothing more
    escp,    // Epson ESC/P, 9-pin
    escp2,   // Epson ESC/P 2 and 24-pin ESC/P (n/180 and n/60 inch units)
    ibm,     // IBM Proprinter / Graphics Printer, and the IBM mode of compatibles
    pcl,     // HP PCL 5
    diablo,  // Diablo 630 / Qume daisywheel
};

struct FamilyName {
    Family family = Family::ascii;
    std::string_view key;    // as --family and "* family:" name it: "escp"
    std::string_view title;  // "Epson ESC/P 9-pin"
};

// The families in the order F3 steps through them, ascii first.
std::span<const FamilyName> printer_families();
std::string_view family_key(Family family);
std::string_view family_title(Family family);
// The family whose key is `key` (letters in any case).
std::optional<Family> find_family(std::string_view key);
// The keys, "ascii, escp, escp2, ibm, pcl, diablo".
std::string family_keys();

}  // namespace notation
