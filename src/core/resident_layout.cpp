/*
 * Translates between the raw first bytes of KVX.COM and the header and string area that the
 * program edits, and decides whether a header may be used. On load, decode_resident unpacks the
 * header, copies the area it points to and returns the verdict of check_loaded, which
 * fault_message and refusal_reason then put into words. On save, strings_fit and check_loaded come
 * first, because patch_head trusts the header's addresses and lengths when it lays header and area
 * over the old bytes. The functions share no state beyond constant tables; results travel in the
 * caller's header, area and vector.
 */
#include "core/resident_layout.hpp"

#include <algorithm>
#include <string_view>

#include "core/byte_order.hpp"

namespace core {

namespace {

// The header stores addresses as DOS sees them, with the first byte of a .COM file at 256, so 288
// is file offset 32, the first byte behind the header.
constexpr std::size_t min_strings_start = load_offset + header_size;  // 288

// Header offsets.
constexpr std::size_t at_strings_start = 3, at_strings_end = 5, at_version_minor = 7, at_version_major = 8,
                      at_modified = 9, at_slot_lengths = 10, at_keypad5_down = 23, at_home_cursor = 24,
                      at_set_cursor_shape = 25, at_cursor_end_line = 26, at_cursor_start_line = 27,
                      at_allow_help = 28, at_screen_buffer_size = 29, at_auto_exit = 31;

// The definition-file keywords of the slots, used to name a damaged one.
constexpr std::array<std::string_view, slot_count> slot_names{
    "init", "line", "endp", "ALT-1", "ALT-2", "ALT-3", "ALT-4", "ALT-5", "ALT-6", "ALT-7", "ALT-8", "ALT-9", "ALT-0",
};

// What is wrong with a damaged file, as "KVX.COM is damaged: " continues.
std::string damage(const LoadResult& result) {
    switch (result.fault) {
    // Neither of these is damage, and both callers deal with them before they get here.
    case LoadFault::none:
    case LoadFault::incompatible_version: return {};
    case LoadFault::short_header: return "the file is shorter than its 32-byte header";
    case LoadFault::area_before_file: return "its string area would begin before the start of the file";
    case LoadFault::area_in_header: return "its string area would begin inside its 32-byte header";
    case LoadFault::area_reversed: return "its string area ends before it begins";
    case LoadFault::area_too_long:
        return "its string area of " + std::to_string(result.length) + " bytes is longer than 1040 bytes";
    case LoadFault::slot_too_long:
        return "its " + std::string(slot_names[result.slot]) + " string is " + std::to_string(result.value) +
               " bytes long, more than 79";
    case LoadFault::lengths_mismatch:
        return "its string lengths add up to " + std::to_string(result.value) + " bytes, but its string area holds " +
               std::to_string(result.length);
    }
    return {};
}

}  // namespace

// ---- header ----------------------------------------------------------------

ResidentHeader decode_header(std::span<const std::uint8_t, header_size> bytes) {
    ResidentHeader header;
    std::copy_n(bytes.begin(), header.entry_bytes.size(), header.entry_bytes.begin());
    header.strings_start = get_u16(bytes, at_strings_start);
    header.strings_end = get_u16(bytes, at_strings_end);
    header.version_minor = bytes[at_version_minor];
    header.version_major = bytes[at_version_major];
    header.modified = bytes[at_modified];
    std::copy_n(bytes.begin() + at_slot_lengths, slot_count, header.slot_lengths.begin());
    header.keypad5_down = bytes[at_keypad5_down];
    header.home_cursor = bytes[at_home_cursor];
    header.set_cursor_shape = bytes[at_set_cursor_shape];
    header.cursor_end_line = bytes[at_cursor_end_line];
    header.cursor_start_line = bytes[at_cursor_start_line];
    header.allow_help = bytes[at_allow_help];
    header.screen_buffer_size = get_u16(bytes, at_screen_buffer_size);
    header.auto_exit = bytes[at_auto_exit];
    return header;
}

// The mirror of decode_header: both must use the same offset for a field. The bytes start as zero,
// so a field missing here would be saved as 0.
HeaderBytes encode_header(const ResidentHeader& header) {
    HeaderBytes bytes{};
    std::copy(header.entry_bytes.begin(), header.entry_bytes.end(), bytes.begin());
    put_u16(bytes, at_strings_start, header.strings_start);
    put_u16(bytes, at_strings_end, header.strings_end);
    bytes[at_version_minor] = header.version_minor;
    bytes[at_version_major] = header.version_major;
    bytes[at_modified] = header.modified;
    std::copy(header.slot_lengths.begin(), header.slot_lengths.end(), bytes.begin() + at_slot_lengths);
    bytes[at_keypad5_down] = header.keypad5_down;
    bytes[at_home_cursor] = header.home_cursor;
    bytes[at_set_cursor_shape] = header.set_cursor_shape;
    bytes[at_cursor_end_line] = header.cursor_end_line;
    bytes[at_cursor_start_line] = header.cursor_start_line;
    bytes[at_allow_help] = header.allow_help;
    put_u16(bytes, at_screen_buffer_size, header.screen_buffer_size);
    bytes[at_auto_exit] = header.auto_exit;
    return bytes;
}

// ---- checks ----------------------------------------------------------------

std::uint16_t area_length(const ResidentHeader& header) {
    // The difference wraps at 16 bits: start 310 and end 300 give 65526. The result is a length
    // only once the end is known not to lie before the start.
    return static_cast<std::uint16_t>(header.strings_end - header.strings_start);
}

// Turns the address into a file offset: 288 becomes 32. A start below load_offset would wrap to a
// large offset, so callers rule that out first.
std::size_t area_offset(const ResidentHeader& header) {
    return static_cast<std::uint16_t>(header.strings_start - load_offset);
}

// Looser than check_loaded: it only asks whether the area can be copied into a StringArea, so a
// start of 260, inside the header, passes here and is refused later.
bool area_readable(const ResidentHeader& header) {
    return header.strings_start >= load_offset && header.strings_end >= header.strings_start &&
           area_length(header) <= string_area_size;
}

LoadResult check_loaded(const ResidentHeader& header, std::size_t header_bytes) {
    // The version goes first, so that a file of another version is reported as that and not as
    // damaged, whatever its other fields hold.
    if (header.version_major != layout_major || header.version_minor != layout_minor) return {LoadFault::incompatible_version};
    if (header_bytes < header_size) return {LoadFault::short_header};
    if (header.strings_start < load_offset) return {LoadFault::area_before_file};
    if (header.strings_start < min_strings_start) return {LoadFault::area_in_header};
    if (header.strings_end < header.strings_start) return {LoadFault::area_reversed};
    const std::size_t length = area_length(header);
    // The values after the fault are slot, value and length, which damage() puts into its
    // sentences.
    if (length > string_area_size) return {LoadFault::area_too_long, 0, 0, length};
    std::size_t sum = 0;
    for (std::size_t slot = 0; slot < slot_count; ++slot) {
        if (header.slot_lengths[slot] > max_string_bytes)
            return {LoadFault::slot_too_long, slot, header.slot_lengths[slot], length};
        sum += header.slot_lengths[slot];
    }
    // Thirteen slots of at most 79 bytes add up to at most 1027, so an area of 1028 to 1040 bytes
    // passes the size check but fails here.
    if (sum != length) return {LoadFault::lengths_mismatch, 0, sum, length};
    return {};
}

std::string fault_message(const LoadResult& result) {
    if (result.fault == LoadFault::none) return {};
    if (result.fault == LoadFault::incompatible_version) return "Incompatible versions of KVXCFG and KVX.";
    return "KVX.COM is damaged: " + damage(result) + ".";
}

std::string refusal_reason(const LoadResult& result, const ResidentHeader& header, std::uint64_t file_size) {
    if (result.fault == LoadFault::none) return {};
    // The size is tested before the version, since a file cut off before its version bytes was
    // decoded with zeros there and may carry the version fault.
    if (file_size < header_size)
        return std::to_string(file_size) + (file_size == 1 ? " byte" : " bytes") + ", too short for the header";
    if (result.fault == LoadFault::incompatible_version)
        return "version bytes " + std::to_string(header.version_major) + "." + std::to_string(header.version_minor) +
               ", this program edits " + std::to_string(layout_major) + "." + std::to_string(layout_minor);
    return damage(result);
}

LoadResult decode_resident(std::span<const std::uint8_t> bytes, ResidentHeader& header, StringArea& area) {
    // Bytes that a short file lacks stay zero, so decode_header still gets a full header;
    // header_bytes tells check_loaded how many were real.
    HeaderBytes head{};
    const std::size_t header_bytes = std::min(bytes.size(), header_size);
    std::copy_n(bytes.begin(), header_bytes, head.begin());
    header = decode_header(head);
    area.fill(0);
    if (area_readable(header)) {
        const std::size_t offset = area_offset(header);
        if (offset < bytes.size()) {
            // The copy stops at the end of the bytes read: with offset 32, length 50 and 60 bytes,
            // 28 are copied and the rest of the area stays zero.
            const std::size_t count = std::min<std::size_t>(area_length(header), bytes.size() - offset);
            std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), count, area.begin());
        }
    }
    return check_loaded(header, header_bytes);
}

// ---- the bytes a save writes -----------------------------------------------

bool strings_fit(const ResidentHeader& header) {
    // Summed in a wider type, because a 16-bit end address cannot show the overflow: start 65000
    // with 535 bytes ends at 65535 and fits, one byte more does not.
    std::size_t total = 0;
    for (const std::uint8_t length : header.slot_lengths) total += length;
    return header.strings_start + total < 0x10000;
}

void patch_head(std::vector<std::uint8_t>& head, const ResidentHeader& header, const StringArea& area) {
    const HeaderBytes bytes = encode_header(header);
    if (head.size() < header_size) head.resize(header_size);
    std::copy(bytes.begin(), bytes.end(), head.begin());
    const std::size_t length = area_length(header);
    // An empty area must not reach the resize below, which could lengthen the file up to an offset
    // where nothing is stored.
    if (length == 0) return;
    const std::size_t offset = area_offset(header);
    // Only ever grows, so bytes behind a shorter area survive. With 32 bytes, offset 44 and length
    // 10, the head becomes 54 bytes and the gap from 32 to 43 is zero.
    if (head.size() < offset + length) head.resize(offset + length);
    std::copy_n(area.begin(), length, head.begin() + static_cast<std::ptrdiff_t>(offset));
}

}  // namespace core
