// core/string_table: the area's slots and the one splice that changes them.
//
// Slot k starts at the sum of the lengths of the slots below it. Every slot
// holds at most 79 bytes, so the 13 slots always fit the 1040-byte area; the
// load of KVX.COM refuses a header that breaks this, and a CountedString
// cannot hold more, so no splice can.
#include "core/string_table.hpp"

#include <algorithm>
#include <cstring>

namespace core {

namespace {

// Offset of `slot` in the area: the lengths of the slots below it.
std::size_t slot_offset(const SlotLengths& lengths, std::size_t slot) {
    std::size_t sum = 0;
    for (std::size_t k = 0; k < slot; ++k) sum += lengths[k];
    return sum;
}

// The bytes of the slots above `slot`.
std::size_t bytes_above(const SlotLengths& lengths, std::size_t slot) {
    std::size_t sum = 0;
    for (std::size_t k = slot + 1; k < slot_count; ++k) sum += lengths[k];
    return sum;
}

}  // namespace

bool CountedString::operator==(const CountedString& other) const {
    return std::ranges::equal(view(), other.view());
}

CountedString counted_string(std::span<const std::uint8_t> bytes) {
    CountedString value;
    for (std::uint8_t byte : bytes.first(std::min(bytes.size(), max_string_bytes))) value.append(byte);
    return value;
}

const std::array<CountedString, slot_count>& slot_defaults() {
    static const std::array<CountedString, slot_count> defaults = [] {
        constexpr std::array<std::uint8_t, 2> cr_lf{0x0D, 0x0A};
        std::array<CountedString, slot_count> values{};
        values[slot_index(StringSlot::init)] = counted_string(cr_lf);
        values[slot_index(StringSlot::line)] = counted_string(cr_lf);
        return values;
    }();
    return defaults;
}

void store_default_options(ResidentHeader& header) {
    header.keypad5_down = 1;
    header.home_cursor = 1;
    header.set_cursor_shape = 1;
    header.cursor_end_line = 5;
    header.cursor_start_line = 4;
    header.allow_help = 1;
    header.screen_buffer_size = 3440;  // 80 x 43: a screen in 43-line mode
    header.auto_exit = 1;
}

std::span<const std::uint8_t> slot_bytes(const SlotLengths& lengths, const StringArea& area, StringSlot slot) {
    const std::size_t index = slot_index(slot);
    return std::span<const std::uint8_t>(area).subspan(slot_offset(lengths, index), lengths[index]);
}

void splice_slot(StringSlot slot, ResidentHeader& header, StringArea& area, const CountedString& value) {
    SlotLengths& lengths = header.slot_lengths;
    const std::size_t index = slot_index(slot);
    const std::size_t before = slot_offset(lengths, index);
    const std::size_t old_length = lengths[index];
    const std::size_t new_length = value.count;

    // The strings behind the slot move up or down; the ranges overlap. A value
    // of the slot's length (a slot set again) moves nothing.
    if (new_length != old_length)
        std::memmove(area.data() + before + new_length, area.data() + before + old_length, bytes_above(lengths, index));

    header.strings_end = static_cast<std::uint16_t>(header.strings_end + new_length - old_length);
    lengths[index] = value.count;
    std::memcpy(area.data() + before, value.bytes.data(), new_length);
}

}  // namespace core
