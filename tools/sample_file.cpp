/*
 * Builds a KVX.COM image in memory from a SampleContents and moves whole files between memory and
 * disk. sample_image writes the header first and then appends filler, strings and trailing bytes,
 * so each part's offset follows from the sizes before it. The address helpers compute the header's
 * two string addresses from those same sizes unless the sample overrides them. Failed system calls
 * surface as exceptions whose text is taken from errno.
 */
#include "sample_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace kvxsample {

namespace {

// A .COM program is loaded at offset 100h of its segment, so an address in the header is the file
// offset plus 256.
constexpr std::uint16_t load_offset = 256;

// The filler begins with a program that only ends itself (MOV AX,4C00h;
// INT 21h); the rest is a fixed pattern, different at every nearby offset so
// that a byte moved or lost shows.
Bytes filler(std::size_t size) {
    const Bytes stub{0xB8, 0x00, 0x4C, 0xCD, 0x21};
    Bytes bytes(size);
    // Past the stub, i = 5 gives 384 & 0xFF = 128 and i = 6 gives 201. As 73 is odd, the pattern
    // repeats only after 256 bytes. A size below 5 cuts the stub short.
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = i < stub.size() ? stub[i] : static_cast<std::uint8_t>((i * 73 + 19) & 0xFF);
    return bytes;
}

std::size_t strings_total(const SampleContents& sample) {
    std::size_t total = 0;
    for (const Bytes& s : sample.strings) total += s.size();
    return total;
}

// Low byte first: 3440 (0D70h) is stored as 70 0D. Both bytes must already exist in the vector.
void put_u16(Bytes& bytes, std::size_t offset, std::uint16_t value) {
    bytes[offset] = static_cast<std::uint8_t>(value & 0xFF);
    bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

// Reads errno, so call it before anything else that may change it.
std::runtime_error file_error(const std::string& what, const std::string& path) {
    return std::runtime_error(what + " " + path + ": " + std::strerror(errno));
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::array<Bytes, slot_count> default_strings() {
    std::array<Bytes, slot_count> strings;
    strings[0] = {0x0D, 0x0A};
    strings[1] = {0x0D, 0x0A};
    return strings;
}

std::size_t area_offset(const SampleContents& sample) { return header_size + sample.filler_size; }

std::uint16_t sample_strings_start(const SampleContents& sample) {
    // By default 256 + 32 + 480 = 768.
    return sample.strings_start.value_or(static_cast<std::uint16_t>(load_offset + area_offset(sample)));
}

std::uint16_t sample_strings_end(const SampleContents& sample) {
    // One past the last string byte, by default 768 + 4 = 772. It builds on the start as the
    // header holds it, so overriding only strings_start moves this value too.
    return sample.strings_end.value_or(static_cast<std::uint16_t>(sample_strings_start(sample) + strings_total(sample)));
}

Bytes sample_image(const SampleContents& sample) {
    Bytes image(header_size);
    std::copy(sample.entry_bytes.begin(), sample.entry_bytes.end(), image.begin());
    put_u16(image, 3, sample_strings_start(sample));
    put_u16(image, 5, sample_strings_end(sample));
    image[7] = sample.version_minor;
    image[8] = sample.version_major;
    image[9] = sample.modified;
    // Slots fill bytes 10 to 22, one length byte each.
    for (std::size_t slot = 0; slot < slot_count; ++slot)
        image[10 + slot] = sample.slot_lengths ? (*sample.slot_lengths)[slot]
                                             : static_cast<std::uint8_t>(sample.strings[slot].size());
    image[23] = sample.keypad5_down;
    image[24] = sample.home_cursor;
    image[25] = sample.set_cursor_shape;
    image[26] = sample.cursor_end_line;
    image[27] = sample.cursor_start_line;
    image[28] = sample.allow_help;
    put_u16(image, 29, sample.screen_buffer_size);
    image[31] = sample.auto_exit;

    const Bytes code = filler(sample.filler_size);
    image.insert(image.end(), code.begin(), code.end());
    // Strings stand back to back with no separator; a slot's place is the sum of the lengths
    // before it. Overridden lengths leave these bytes unchanged.
    for (const Bytes& s : sample.strings) image.insert(image.end(), s.begin(), s.end());
    image.insert(image.end(), sample.trailing.begin(), sample.trailing.end());
    return image;
}

void write_file(const std::string& path, const Bytes& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw file_error("cannot create", path);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A write of 0 bytes counts as failure too, otherwise the loop could spin without
        // progress.
        if (n <= 0) {
            // Built before the close, which may overwrite errno.
            const std::runtime_error error = file_error("cannot write", path);
            ::close(fd);  // the write error is the one reported
            throw error;
        }
        done += static_cast<std::size_t>(n);
    }
    // Some file systems report a failed write only at close.
    if (::close(fd) != 0) throw file_error("cannot write", path);
}

void write_sample(const std::string& path, const SampleContents& sample) { write_file(path, sample_image(sample)); }

Bytes read_file(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw file_error("cannot open", path);
    Bytes bytes;
    std::array<std::uint8_t, 4096> buffer{};
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const std::runtime_error error = file_error("cannot read", path);
            ::close(fd);  // the read error is the one reported
            throw error;
        }
        if (n == 0) break;
        // A read may fill only part of the buffer, so just the first n bytes are taken.
        bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + n);
    }
    ::close(fd);  // read-only: nothing to lose
    return bytes;
}

std::optional<std::size_t> slot_named(const std::string& name) {
    // The index is the slot number, so the order must match the strings array: "ALT-0" gives 12.
    // Entries stay lower case because the input is folded before comparing.
    static const std::array<std::string, slot_count> names{
        "init", "line", "endp", "alt-1", "alt-2", "alt-3", "alt-4", "alt-5", "alt-6", "alt-7", "alt-8", "alt-9", "alt-0",
    };
    std::string folded;
    for (char c : name) folded.push_back(lower(c));
    for (std::size_t slot = 0; slot < slot_count; ++slot)
        if (names[slot] == folded) return slot;
    return std::nullopt;
}

}  // namespace kvxsample
