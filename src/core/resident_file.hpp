// core/resident_file: KVX.COM, the program file that carries Kalvex's settings.
//
// KVX.COM is a .COM program loaded at offset 256, so its addresses are file
// offsets plus 256. Its first 32 bytes are the ResidentHeader; the string
// area (13 printer strings back to back) begins at file offset
// strings_start - 256 and is strings_end - strings_start bytes long.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "core/string_table.hpp"

namespace core {

constexpr std::size_t header_size = 32;
constexpr std::uint16_t load_offset = 256;  // where a .COM program is loaded

// The 32-byte configuration block at offset 0 of KVX.COM. Words are 16-bit
// little-endian (screen_buffer_size stands at the odd offset 29).
struct ResidentHeader {
    std::array<std::uint8_t, 3> entry_bytes{};  // offset 0: code, written back as read
    std::uint16_t strings_start = 0;            // offset 3: load address of the string area
    std::uint16_t strings_end = 0;              // offset 5: load address one past its end
    std::uint8_t version_minor = 0;             // offset 7: must be 1
    std::uint8_t version_major = 0;             // offset 8: must be 2
    std::uint8_t modified = 0;                  // offset 9: 1 saved from the update question, 0 by a reset
    SlotLengths slot_lengths{};                 // offset 10: 13 lengths, 0..79 each
    std::uint8_t keypad5_down = 0;              // offset 23: keypad 5 acts as down arrow (0/1)
    std::uint8_t home_cursor = 0;               // offset 24: cursor to the top left on entry (0/1)
    std::uint8_t set_cursor_shape = 0;          // offset 25: set the cursor shape on entry (0/1)
    std::uint8_t cursor_end_line = 0;           // offset 26: last scan line, 0..15
    std::uint8_t cursor_start_line = 0;         // offset 27: first scan line, 0..15
    std::uint8_t allow_help = 0;                // offset 28: help screen available (0/1)
    std::uint16_t screen_buffer_size = 0;       // offset 29: bytes for one screen, 0..32767
    std::uint8_t auto_exit = 0;                 // offset 31: leave after an ALT string (0/1)
    bool operator==(const ResidentHeader&) const = default;
};

using HeaderBytes = std::array<std::uint8_t, header_size>;

ResidentHeader decode_header(std::span<const std::uint8_t, header_size> bytes);
HeaderBytes encode_header(const ResidentHeader& header);

// Program-wide value copied into `modified` by every save: 1 during a run,
// 0 only around the save of a reset.
std::uint16_t write_flag();
void set_write_flag(std::uint16_t value);

// The absolute path of KVX.COM: the current directory first, then each PATH
// entry in order. When none holds it, the run ends with its message.
std::string locate_resident_file();
// Fills header and area from the file and checks them; a file that cannot be
// read, is of another version or is damaged ends the run.
void load_resident_file(const std::string& path, ResidentHeader& header, StringArea& area);
// Stores write_flag into header.modified and writes header and area into the
// file; any failure ends the run and leaves the file as it was.
void save_resident_file(const std::string& path, ResidentHeader& header, const StringArea& area);

}  // namespace core
