/*
 * Joins the INIT, LINE and ENDP strings of the settings with the screen rows into one byte vector,
 * getting each string through the same slot lookup.
 */
#include "app/test_print.hpp"

namespace app {

namespace {

std::span<const std::uint8_t> slot(const core::Settings& settings, core::StringSlot which) {
    return core::slot_bytes(settings.header.slot_lengths, settings.area, which);
}

}  // namespace

std::vector<std::uint8_t> print_stream(const core::Settings& settings, const ScreenRows& rows) {
    const auto init = slot(settings, core::StringSlot::init);
    const auto line = slot(settings, core::StringSlot::line);
    const auto endp = slot(settings, core::StringSlot::endp);
    std::vector<std::uint8_t> bytes;
    // Room for the whole stream up front: 25 rows of 80 bytes with a 2-byte LINE take 25 * 82 =
    // 2050 bytes, plus INIT and ENDP.
    bytes.reserve(init.size() + rows.size() * (notation::print_columns + line.size()) + endp.size());
    bytes.insert(bytes.end(), init.begin(), init.end());
    for (const notation::ScreenRow& row : rows) {
        bytes.insert(bytes.end(), row.begin(), row.end());
        bytes.insert(bytes.end(), line.begin(), line.end());
    }
    bytes.insert(bytes.end(), endp.begin(), endp.end());
    return bytes;
}

}  // namespace app
