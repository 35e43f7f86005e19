// notation/printer_string: hex digits and quoted runs to bytes, and bytes
// back to hex digits.
//
// The character classes are plain ASCII: a byte from 0x80 up is no hex
// digit, no separator and no quote, so outside quotes it fails the parse.
#include "notation/printer_string.hpp"

#include "core/text.hpp"

namespace notation {

namespace {

constexpr std::string_view digit_table = "0123456789ABCDEF";

// A character class: the bytes that belong to it.
struct CharClass {
    std::string_view members;
    bool contains(char ch) const { return members.find(ch) != std::string_view::npos; }
};

constexpr CharClass notation_separators{"\\/ ,"};  // tab is no separator
constexpr CharClass notation_quotes{"\"'`"};
constexpr CharClass hex_digits{"0123456789ABCDEFabcdef"};

// The scan's state: whether a quoted run is open and which quote opened it.
struct QuotedRun {
    bool open = false;
    char opener = 0;  // the quote character that opened the run, while open
};

// A quote character opens a run when none is open and closes the run it
// opened; true when `ch` did either (it then yields no byte).
bool toggles_run(QuotedRun& run, char ch) {
    if (!notation_quotes.contains(ch) || (run.open && ch != run.opener)) return false;
    run.open = !run.open;
    run.opener = ch;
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

std::uint8_t hex_digit_value(char digit) {
    if (digit >= '0' && digit <= '9') return static_cast<std::uint8_t>(digit - '0');
    const char upper = core::fold_upper(digit);
    return static_cast<std::uint8_t>(upper - 55);
}

std::uint8_t hex_number_value(std::string_view text, std::size_t pos, int count) {
    unsigned value = 0;
    for (int i = 0; i < count; ++i) value = value << 4 | hex_digit_value(text[pos + static_cast<std::size_t>(i)]);
    return static_cast<std::uint8_t>(value);
}

ParseResult parse_printer_string(std::string_view text, core::CountedString& out) {
    out = core::CountedString{};
    QuotedRun run;
    std::size_t i = 0;
    while (i < text.size()) {
        const char ch = text[i];
        if (toggles_run(run, ch)) {
            ++i;
            continue;
        }
        std::uint8_t byte = 0;
        std::size_t used = 1;
        if (run.open) {
            byte = static_cast<std::uint8_t>(ch);
        } else if (notation_separators.contains(ch)) {
            ++i;
            continue;
        } else if (!hex_digits.contains(ch)) {
            return {false, i};
        } else {
            used = i + 1 < text.size() && hex_digits.contains(text[i + 1]) ? 2 : 1;
            byte = hex_number_value(text, i, static_cast<int>(used));
        }
        if (!out.append(byte)) return {false, i};  // this character would yield the 80th byte
        i += used;
    }
    if (run.open) return {false, text.size() - 1};
    return {};
}

}  // namespace notation
