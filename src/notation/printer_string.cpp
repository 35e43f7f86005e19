// notation/printer_string: hex digits and quoted runs to bytes, and bytes
// back to hex digits.
//
// The character classes are plain ASCII: a byte from 0x80 up is no hex
// digit, no separator and no quote, so outside quotes it fails the parse.
#include "notation/printer_string.hpp"

#include <algorithm>
#include <array>
#include <cstring>

namespace notation {

namespace {

constexpr std::string_view digit_table = "0123456789ABCDEF";

// What a character is to the scan outside quotes.
enum class CharClass : std::uint8_t { other, separator, quote, hex_digit };

struct CharInfo {
    CharClass kind = CharClass::other;
    std::uint8_t digit = 0;  // a hex digit's value, 0..15
};

// Every byte value's class and digit value, one look-up a character.
constexpr std::array<CharInfo, 256> char_table = [] {
    std::array<CharInfo, 256> table{};
    const auto mark = [&table](std::string_view members, CharClass kind) {
        for (const char ch : members) table[static_cast<std::uint8_t>(ch)].kind = kind;
    };
    mark("\\/ ,", CharClass::separator);  // tab is no separator
    mark("\"'`", CharClass::quote);
    mark("0123456789ABCDEFabcdef", CharClass::hex_digit);
    for (std::uint8_t value = 0; value < 16; ++value) {
        table[static_cast<std::uint8_t>(digit_table[value])].digit = value;
        if (value >= 10) table[static_cast<std::uint8_t>(digit_table[value] - 'A' + 'a')].digit = value;
    }
    return table;
}();

constexpr CharInfo char_info(char ch) { return char_table[static_cast<std::uint8_t>(ch)]; }

// The bytes of a parse as they come, into `out`. The count is kept here, in
// a register: a byte stored through a CountedString might be one of the
// text's, so its count would be read back from memory after every byte.
struct ByteSink {
    core::CountedString& out;
    std::uint8_t count = 0;  // bytes stored, 0..79
    // Stores one more byte; false when 79 are there.
    bool append(std::uint8_t byte) {
        if (count >= core::max_string_bytes) return false;
        out.bytes[count++] = byte;
        return true;
    }
    // Stores as many of `run` as fit; the number stored.
    std::size_t append_run(std::string_view run) {
        const std::size_t n = std::min(run.size(), core::max_string_bytes - count);
        std::memcpy(out.bytes.data() + count, run.data(), n);
        count = static_cast<std::uint8_t>(count + n);
        return n;
    }
};

// The scan of a text; `pos` is the next character to look at.
struct Scan {
    std::string_view text;
    std::size_t pos = 0;
    ByteSink sink;
};

// The quoted run opened at scan.pos: its characters up to the same quote,
// as bytes. A run that would make an 80th byte fails at that byte's
// character; a run left open fails at the last character of the text.
bool append_quoted_run(Scan& scan) {
    const char quote = scan.text[scan.pos];
    const std::size_t first = scan.pos + 1;
    const std::size_t close = std::min(scan.text.find(quote, first), scan.text.size());
    const std::size_t stored = scan.sink.append_run(scan.text.substr(first, close - first));
    if (stored < close - first) {
        scan.pos = first + stored;  // the 80th byte
        return false;
    }
    if (close == scan.text.size()) {
        scan.pos = scan.text.size() - 1;
        return false;
    }
    scan.pos = close + 1;
    return true;
}

// One or two hex digits from scan.pos on, as one byte; `high` is the value of the first.
bool append_hex_number(Scan& scan, unsigned high) {
    const CharInfo next = scan.pos + 1 < scan.text.size() ? char_info(scan.text[scan.pos + 1]) : CharInfo{};
    const bool pair = next.kind == CharClass::hex_digit;
    if (!scan.sink.append(static_cast<std::uint8_t>(pair ? high << 4 | next.digit : high))) return false;  // the 80th byte
    scan.pos += pair ? 2 : 1;
    return true;
}

}  // namespace

std::string format_byte_hex(std::uint8_t byte) {
    return {digit_table[byte >> 4], digit_table[byte & 0x0F]};
}

std::string slot_text(std::span<const std::uint8_t> bytes) {
    std::string text;
    for (const std::uint8_t byte : bytes) {
        text += format_byte_hex(byte);
        text += '/';
    }
    return text;
}

namespace {

// A byte that can stand inside a double-quoted run as itself.
bool quotable(std::uint8_t byte) { return byte >= 0x20 && byte <= 0x7E && byte != '"'; }

constexpr std::size_t min_quoted_run = 3;  // shorter runs are no shorter than their hex digits

}  // namespace

std::string compact_text(std::span<const std::uint8_t> bytes) {
    std::string text;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        std::size_t end = pos;
        while (end < bytes.size() && quotable(bytes[end])) ++end;
        if (end - pos >= min_quoted_run) {
            text += '"';
            text.append(bytes.begin() + static_cast<std::ptrdiff_t>(pos), bytes.begin() + static_cast<std::ptrdiff_t>(end));
            text += '"';
            pos = end;
        } else {
            text += format_byte_hex(bytes[pos++]);
        }
    }
    return text;
}

void build_slot_texts(const core::SlotLengths& lengths, const core::StringArea& area, core::SlotTexts& texts) {
    for (std::size_t index = 0; index < core::slot_count; ++index)
        texts[index] = slot_text(core::slot_bytes(lengths, area, core::slot_at(index)));
}

std::uint8_t hex_digit_value(char digit) { return char_info(digit).digit; }

std::uint8_t hex_number_value(std::string_view text, std::size_t pos, int count) {
    unsigned value = 0;
    for (int i = 0; i < count; ++i) value = value << 4 | hex_digit_value(text[pos + static_cast<std::size_t>(i)]);
    return static_cast<std::uint8_t>(value);
}

ParseResult parse_printer_string(std::string_view text, core::CountedString& out) {
    Scan scan{text, 0, ByteSink{out}};
    bool ok = true;
    while (ok && scan.pos < text.size()) {
        const CharInfo info = char_info(text[scan.pos]);
        switch (info.kind) {
        case CharClass::separator: ++scan.pos; break;
        case CharClass::quote: ok = append_quoted_run(scan); break;
        case CharClass::hex_digit: ok = append_hex_number(scan, info.digit); break;
        case CharClass::other: ok = false; break;
        }
    }
    out.count = scan.sink.count;
    if (!ok) return {false, scan.pos};
    return {};
}

}  // namespace notation
