// Fuzz target: the parsers of mtools' output (core/mtools) on arbitrary
// text, as a command of another version or a wrapper might write it.
//
// Checks that each parser gives the same answer twice, that a bare listing
// it reads gives paths from "/" that, written back one a line, read as the
// same listing, and that attributes are read only from the text in front of
// the name.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/mtools.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(data, data + size);

    const auto listing = core::parse_bare_listing(text);
    if (listing != core::parse_bare_listing(text)) __builtin_trap();
    if (listing) {
        std::string again;
        for (const std::string& path : *listing) {
            if (!path.starts_with('/') || path.find('\n') != std::string::npos) __builtin_trap();
            again += "::" + path + "\n";
        }
        if (core::parse_bare_listing(again) != listing) __builtin_trap();
    }

    const auto listed = core::parse_listed_size(text);
    if (listed != core::parse_listed_size(text)) __builtin_trap();

    const auto attributes = core::parse_attributes(text);
    if (attributes != core::parse_attributes(text)) __builtin_trap();
    if (attributes && !text.starts_with(*attributes)) __builtin_trap();
    return 0;
}
