// core/resident_layout: the layout of KVX.COM, without any file work.
//
// KVX.COM is a .COM program loaded at offset 256, so its addresses are file
// offsets plus 256. Its first 32 bytes are the ResidentHeader; the string
// area (13 printer strings back to back) begins at file offset
// strings_start - 256 and is strings_end - strings_start bytes long. This
// file holds the header record and its bytes, the checks a loaded file must
// pass, and the bytes a save writes over the file.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace core {

constexpr std::size_t header_size = 32;
constexpr std::uint16_t load_offset = 256;  // where a .COM program is loaded
// The header layout edited: version 2.1 (version_major 2, version_minor 1).
constexpr std::uint8_t layout_major = 2;
constexpr std::uint8_t layout_minor = 1;
// The ranges the option fields are edited in.
constexpr int max_cursor_line = 15;
constexpr int max_screen_buffer_size = 32767;

constexpr std::size_t slot_count = 13;
constexpr std::size_t string_area_size = 1040;  // 13 x 80
constexpr std::size_t max_string_bytes = 79;    // capacity of one printer string

using StringArea = std::array<std::uint8_t, string_area_size>;
using SlotLengths = std::array<std::uint8_t, slot_count>;

// The byte a save stores in `modified`: 1 from the update question, 0 from a reset.
constexpr std::uint8_t modified_by_update = 1;
constexpr std::uint8_t modified_by_reset = 0;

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

// ---- checks of a loaded file -----------------------------------------------
// Why a loaded KVX.COM cannot be used. Everything after incompatible_version
// means the header cannot describe a string area that is safe to read and edit.
enum class LoadFault : std::uint8_t {
    none,
    incompatible_version,  // version bytes other than 2.1
    short_header,          // the file ends inside its 32-byte header
    area_before_file,      // strings_start below 256 (wraps around in 16 bits)
    area_in_header,        // strings_start 256..287: the area would overlap the header
    area_reversed,         // strings_end below strings_start
    area_too_long,         // more than the 1040 bytes of the StringArea
    slot_too_long,         // one slot length over 79
    lengths_mismatch,      // slot_lengths do not add up to the area's length
};

struct LoadResult {
    LoadFault fault = LoadFault::none;
    std::size_t slot = 0;    // slot_too_long: the slot (0..12)
    std::size_t value = 0;   // slot_too_long: the slot's length; lengths_mismatch: the sum of slot_lengths
    std::size_t length = 0;  // area_too_long, lengths_mismatch: the area's length in bytes
};

// The string area's length, strings_end - strings_start in 16 bits.
std::uint16_t area_length(const ResidentHeader& header);
// The file offset of the string area, strings_start - 256 in 16 bits.
std::size_t area_offset(const ResidentHeader& header);
// True when strings_start and strings_end place an area of at most 1040 bytes
// behind the header: only then is the area read.
bool area_readable(const ResidentHeader& header);
// The checks that follow the read, in order: the version, then the header.
// `header_bytes` is how many of the 32 header bytes the file held.
LoadResult check_loaded(const ResidentHeader& header, std::size_t header_bytes);
// The line written before the run ends (empty for none).
std::string fault_message(const LoadResult& result);
// Why the file is refused, in a few words for the line that names the file:
// its size when it is shorter than the header, else its version bytes or what
// is wrong with its string area (empty for none). `file_size` in bytes.
std::string refusal_reason(const LoadResult& result, const ResidentHeader& header, std::uint64_t file_size);

// The bytes of the file that the load reads: all that an area can reach
// (one starting at the last load address and running 1040 bytes on).
constexpr std::size_t loaded_bytes_limit = 0x10000 - load_offset + string_area_size;

// The load on the file's first bytes: header and area as a file of these bytes
// holds them (unread bytes zero), and what is wrong.
LoadResult decode_resident(std::span<const std::uint8_t> bytes, ResidentHeader& header, StringArea& area);

// ---- the bytes a save writes -----------------------------------------------

// True when strings of these lengths fit below the last load address (65535):
// else strings_end would wrap around.
bool strings_fit(const ResidentHeader& header);

// The file's first bytes as the save leaves them: `head` (the file's first
// bytes, at least as far as the area's end reaches in the old file) with the
// header at offset 0 and the area at its offset over it, made longer where
// they reach past its end. An empty area writes nothing behind the header.
void patch_head(std::vector<std::uint8_t>& head, const ResidentHeader& header, const StringArea& area);

}  // namespace core
