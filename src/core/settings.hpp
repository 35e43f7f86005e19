// core/settings: the settings of a run, as one record.
//
// The header and the string area are what KVX.COM holds; the texts are the
// 13 printer strings in printer string notation, as the user last saw or
// typed them. Every text in it has been parsed into exactly the bytes its
// slot holds: store_slot keeps the two in step.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/file_descriptor.hpp"
#include "core/resident_layout.hpp"
#include "core/string_table.hpp"

namespace core {

// What the load read of KVX.COM: the save writes only over a file that is
// still so, and the rescue file of a save that cannot write is made from it.
struct LoadedFile {
    std::vector<std::uint8_t> bytes;  // the file from offset 0: its first loaded_bytes_limit bytes at most
    std::int64_t size = -1;           // the file's size in bytes; -1: nothing loaded
    std::int64_t mtime_ns = 0;        // its modification time, nanoseconds since 1970
    // The file as the load opened it, for the bytes past `bytes` (the file
    // may be gone or unreadable by the time of the save); none when `bytes`
    // is the whole file.
    Fd file;
    std::string warning;  // a line the run tells before it goes on (a damaged file system around the file); empty: none
};

struct Settings {
    ResidentHeader header;
    StringArea area{};
    SlotTexts texts;
    // KVX.COM as the load found it; it never changes, so copies of the
    // settings share it. Null before a load.
    std::shared_ptr<const LoadedFile> loaded;
};

// Stores a parsed value in `slot`: its bytes spliced into the area (slot
// lengths and strings_end kept right) and `text`, the notation it was parsed
// from, as the slot's text (copied into the slot's string, whose storage is
// kept from one store to the next).
void store_slot(Settings& settings, StringSlot slot, const CountedString& value, std::string_view text);

}  // namespace core
