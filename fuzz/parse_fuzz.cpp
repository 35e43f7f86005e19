// Fuzz target: parse_printer_string on arbitrary bytes.
//
// Checks that a parse never yields more bytes than a CountedString holds or
// than the text has characters, that an error position lies inside the
// text, that parsed bytes come back unchanged through their slot text, and
// that the check of its slips names characters inside the text, for every
// family.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/string_table.hpp"
#include "notation/printer_string.hpp"
#include "notation/string_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(data, data + size);
    core::CountedString value;
    const notation::ParseResult result = notation::parse_printer_string(text, value);
    if (!result.ok) {
        if (result.error_position >= size) __builtin_trap();
        return 0;
    }
    if (value.count > core::max_string_bytes || value.count > size) __builtin_trap();
    for (const notation::FamilyName& family : notation::printer_families())
        for (const notation::StringWarning& warning : notation::check_printer_string(text, family.family))
            if (warning.position >= size || warning.text.empty()) __builtin_trap();

    const std::string slot_text = notation::slot_text(value.view());
    core::CountedString again;
    if (!notation::parse_printer_string(slot_text, again).ok || !(again == value)) __builtin_trap();
    return 0;
}
