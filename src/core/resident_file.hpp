// core/resident_file: KVX.COM, the program file that carries Kalvex's settings.
//
// KVX.COM is a .COM program loaded at offset 256, so its addresses are file
// offsets plus 256. Its first 32 bytes are the ResidentHeader; the string
// area (13 printer strings back to back) begins at file offset
// strings_start - 256 and is strings_end - strings_start bytes long.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/fault.hpp"
#include "core/file_descriptor.hpp"
#include "core/file_replace.hpp"
#include "core/string_table.hpp"

namespace core {

struct Settings;

constexpr std::size_t header_size = 32;
constexpr std::uint16_t load_offset = 256;  // where a .COM program is loaded
// The header layout edited: version 2.1 (version_major 2, version_minor 1).
constexpr std::uint8_t layout_major = 2;
constexpr std::uint8_t layout_minor = 1;
// The ranges the option fields are edited in.
constexpr int max_cursor_line = 15;
constexpr int max_screen_buffer_size = 32767;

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

// What the load read of KVX.COM: the save writes only over a file that is
// still so, and the bytes it rescues of a file it cannot read are these.
struct LoadedFile {
    std::vector<std::uint8_t> bytes;  // the file from offset 0, as far as the load read it
    std::int64_t size = -1;           // the file's size in bytes; -1: nothing loaded
    std::int64_t mtime_ns = 0;        // its modification time, nanoseconds since 1970
};

// The byte a save stores in `modified`: 1 from the update question, 0 from a reset.
constexpr std::uint8_t modified_by_update = 1;
constexpr std::uint8_t modified_by_reset = 0;

// Sets `path` to the absolute path of KVX.COM: the current directory first,
// then each PATH entry in order. The fault when none holds it.
[[nodiscard]] std::optional<Fault> locate_resident_file(std::string& path);
// Sets `path` to KVX.COM inside the disk image that `image` names
// (IMAGE[@@OFFSET][::PATH], core/disk_image): the file at PATH, else the one
// KVX.COM of the image. The fault when there is none, or several.
[[nodiscard]] std::optional<Fault> locate_resident_in_image(std::string_view image, std::string& path);
// Takes the run's advisory lock on the file at `path` (held in `lock` until
// the run ends) and removes temporary files that a save of it killed before
// its end left beside it. The fault when another kvxcfg holds the lock; a
// file that cannot be opened is left to the load to report.
[[nodiscard]] std::optional<Fault> claim_resident_file(const std::string& path, Fd& lock);
// Fills the header and the area of `settings` from the file and checks them
// (the texts are left alone), and keeps what was read in `settings.loaded`;
// the fault when the file cannot be read, is of another version or is damaged.
// A `path` that names a file inside a disk image (core/disk_image) is read
// out of the image whole and checked the same way; its save goes into the
// image, with its rescue file beside the image.
[[nodiscard]] std::optional<Fault> load_resident_file(const std::string& path, Settings& settings);
// Stores `modified` into the header and writes header and area into the
// file: by replacing it (rename) when that keeps all the file is, else in
// place. On a fault the file is left as it was and, unless the new contents
// could not be made at all, they are kept in a rescue file (core/rescue_file);
// the fault's lines give the reason and the rescue file. `refused` and
// `killed` are how a test makes a step fail (SaveStep::none in a run; see
// core/file_replace).
[[nodiscard]] std::optional<Fault> save_resident_file(const std::string& path, Settings& settings,
                                                      std::uint8_t modified, SaveStep refused = SaveStep::none,
                                                      SaveStep killed = SaveStep::none);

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
// True when strings_start and strings_end place an area of at most 1040 bytes
// behind the header: only then is the area read.
bool area_readable(const ResidentHeader& header);
// The checks that follow the read, in order: the version, then the header.
// `header_bytes` is how many of the 32 header bytes the file held.
LoadResult check_loaded(const ResidentHeader& header, std::size_t header_bytes);
// The line written before the run ends (empty for none).
std::string fault_message(const LoadResult& result);

// The load on a file image in memory: header and area as load_resident_file
// fills them from a file of these bytes (unread bytes zero), and what is wrong.
LoadResult load_image(std::span<const std::uint8_t> image, ResidentHeader& header, StringArea& area);

}  // namespace core
