// core/string_table: the 13 printer strings of Kalvex, as bytes and as texts.
//
// The StringArea holds the bytes of the 13 slots back to back in slot order;
// slot k starts at the sum of the lengths of the slots below it. The slot
// texts are the same strings in printer string notation, as the user last
// saw or typed them. Every text that reaches a slot has been parsed into
// exactly the bytes the slot holds.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "core/resident_layout.hpp"

namespace core {

// A printer string's number: the order of the strings in the area.
enum class StringSlot : std::uint8_t {
    init, line, endp,
    alt1, alt2, alt3, alt4, alt5, alt6, alt7, alt8, alt9,
    alt0,
};
constexpr std::size_t slot_index(StringSlot slot) { return static_cast<std::size_t>(slot); }
constexpr StringSlot slot_at(std::size_t index) { return static_cast<StringSlot>(index); }
// ALT-n: ALT-1 to ALT-9 are slots 3 to 11, ALT-0 is slot 12.
constexpr StringSlot alt_slot(int digit) {
    return digit == 0 ? StringSlot::alt0 : slot_at(static_cast<std::size_t>(digit) + 2);
}

using SlotTexts = std::array<std::string, slot_count>;

// One printer string as a value: at most 79 bytes.
struct CountedString {
    std::uint8_t count = 0;                           // 0..79
    std::array<std::uint8_t, max_string_bytes> bytes{};
    // Appends one byte; false (and nothing stored) when already full.
    bool append(std::uint8_t byte) {
        if (count >= max_string_bytes) return false;
        bytes[count++] = byte;
        return true;
    }
    std::span<const std::uint8_t> view() const { return {bytes.data(), count}; }
    bool operator==(const CountedString& other) const;
};

CountedString counted_string(std::span<const std::uint8_t> bytes);  // at most 79 bytes

// What a reset stores: init and line 0D 0A, every other slot empty.
const std::array<CountedString, slot_count>& slot_defaults();
// What a reset stores in the options: each of the header's option fields
// set as Kalvex ships it (the strings go through slot_defaults).
void store_default_options(ResidentHeader& header);

// The bytes of `slot` in the area.
std::span<const std::uint8_t> slot_bytes(const SlotLengths& lengths, const StringArea& area, StringSlot slot);

// Replaces the bytes of one slot, moving the strings behind it and keeping
// header.slot_lengths and header.strings_end right. The bytes alone: a
// change of the settings goes through store_slot (core/settings), which
// keeps the slot's text in step.
void splice_slot(StringSlot slot, ResidentHeader& header, StringArea& area, const CountedString& value);

}  // namespace core
