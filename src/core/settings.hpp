// core/settings: the settings of a run, as one record.
//
// The header and the string area are what KVX.COM holds; the texts are the
// 13 printer strings in printer string notation, as the user last saw or
// typed them. Every text in it has been parsed into exactly the bytes its
// slot holds: store_slot keeps the two in step.
#pragma once

#include <string>
#include <string_view>

#include "core/resident_file.hpp"
#include "core/string_table.hpp"

namespace core {

struct Settings {
    ResidentHeader header;
    StringArea area{};
    SlotTexts texts;
    LoadedFile loaded;  // KVX.COM as the load found it
};

// Stores a parsed value in `slot`: its bytes spliced into the area (slot
// lengths and strings_end kept right) and `text`, the notation it was parsed
// from, as the slot's text (copied into the slot's string, whose storage is
// kept from one store to the next).
void store_slot(Settings& settings, StringSlot slot, const CountedString& value, std::string_view text);

}  // namespace core
