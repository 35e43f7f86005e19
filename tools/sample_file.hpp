// tools/sample_file: writes KVX.COM files with the header layout, for the run
// command and the tests.
//
// A sample is laid out as a real KVX.COM is: the 32-byte header (a near jump
// over it in the 3 entry bytes, strings_start, strings_end, version 2.1,
// modified, the 13 slot lengths, the option fields), a stretch of filler code,
// the string area at file offset strings_start - 256, then any trailing bytes.
// The header is computed from the strings and the layout; the overrides write
// other values in its place, to make damaged files. The bytes are put at their
// offsets here, independently of the program's own header code, so that the
// tests check that code against the layout rather than against itself.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kvxsample {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t header_size = 32;
constexpr std::size_t slot_count = 13;

// Kalvex's default strings: init and line 0D 0A, every other slot empty.
std::array<Bytes, slot_count> default_strings();

struct SampleContents {
    std::array<std::uint8_t, 3> entry_bytes{0xE9, 0x1D, 0x00};  // JMP to offset 32, behind the header
    std::uint8_t version_minor = 1;
    std::uint8_t version_major = 2;
    std::uint8_t modified = 0;  // 0: as a reset left it
    std::array<Bytes, slot_count> strings = default_strings();  // slot order; at most 255 bytes each
    // The option fields, at their reset values.
    std::uint8_t keypad5_down = 1;
    std::uint8_t home_cursor = 1;
    std::uint8_t set_cursor_shape = 1;
    std::uint8_t cursor_end_line = 5;
    std::uint8_t cursor_start_line = 4;
    std::uint8_t allow_help = 1;
    std::uint16_t screen_buffer_size = 3440;
    std::uint8_t auto_exit = 1;

    std::size_t filler_size = 480;  // code bytes between header and area: the area starts at 32 + this
    Bytes trailing;                 // bytes behind the area

    // Header values in place of the computed ones (damaged files); the area
    // still stands right behind the filler.
    std::optional<std::uint16_t> strings_start;  // computed: 256 + 32 + filler_size
    std::optional<std::uint16_t> strings_end;    // computed: strings_start + the strings' total length
    std::optional<std::array<std::uint8_t, slot_count>> slot_lengths;  // computed: each string's length
};

// File offset of the string area in the image of `sample` (32 + filler_size).
std::size_t area_offset(const SampleContents& sample);
// strings_start and strings_end as the header of `sample` holds them.
std::uint16_t sample_strings_start(const SampleContents& sample);
std::uint16_t sample_strings_end(const SampleContents& sample);

// The whole file. Its length is area_offset + the strings' total length +
// trailing.size().
Bytes sample_image(const SampleContents& sample = {});

// Writes bytes to `path` (created or replaced, mode 0644); throws
// std::runtime_error when that fails.
void write_file(const std::string& path, const Bytes& bytes);
// Writes sample_image(sample) to `path`.
void write_sample(const std::string& path, const SampleContents& sample = {});
// The whole file at `path`; throws std::runtime_error when it cannot be read.
Bytes read_file(const std::string& path);

// Slot names as the definition file has them: init, line, endp, ALT-1..ALT-9,
// ALT-0 (any case); the slot number, or nullopt.
std::optional<std::size_t> slot_named(const std::string& name);

}  // namespace kvxsample
