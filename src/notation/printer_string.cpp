// notation/printer_string: hex digits and quoted runs to bytes, and bytes
// back to hex digits.
//
// The character classes are plain ASCII: a byte from 0x80 up is no hex
// digit, no separator and no quote, so outside quotes it fails the parse.
#include "notation/printer_string.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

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

// The bytes of a parse as they come, into `out`; the count is kept here and
// stored in `out` when the parse ends.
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
    ParseFault fault = ParseFault::not_notation;  // why the scan stopped, when it did
    std::size_t quote = 0;                        // the quote of a run left open
    std::vector<NotationToken>* tokens = nullptr;  // where the bytes came from, when asked
    void note(NotationToken::Kind kind, std::size_t first, std::size_t length, std::size_t first_byte) {
        if (tokens && sink.count > first_byte)
            tokens->push_back({kind, first, length, first_byte, sink.count - first_byte});
    }
};

// The quoted run opened at scan.pos: its characters up to the same quote,
// as bytes. A run that would make an 80th byte fails at that byte's
// character; a run left open fails at the last character of the text.
bool append_quoted_run(Scan& scan) {
    const char quote = scan.text[scan.pos];
    const std::size_t first = scan.pos + 1;
    const std::size_t close = std::min(scan.text.find(quote, first), scan.text.size());
    const std::size_t first_byte = scan.sink.count;
    const std::size_t stored = scan.sink.append_run(scan.text.substr(first, close - first));
    scan.note(NotationToken::Kind::quoted, first - 1, std::min(close + 1, scan.text.size()) - (first - 1), first_byte);
    if (stored < close - first) {
        scan.pos = first + stored;  // the 80th byte
        scan.fault = ParseFault::too_many_bytes;
        return false;
    }
    if (close == scan.text.size()) {
        scan.pos = scan.text.size() - 1;
        scan.fault = ParseFault::quote_open;
        scan.quote = first - 1;
        return false;
    }
    scan.pos = close + 1;
    return true;
}

// One or two hex digits from scan.pos on, as one byte; `high` is the value of the first.
bool append_hex_number(Scan& scan, unsigned high) {
    const CharInfo next = scan.pos + 1 < scan.text.size() ? char_info(scan.text[scan.pos + 1]) : CharInfo{};
    const bool pair = next.kind == CharClass::hex_digit;
    if (!scan.sink.append(static_cast<std::uint8_t>(pair ? high << 4 | next.digit : high))) {
        scan.fault = ParseFault::too_many_bytes;
        return false;
    }
    scan.note(NotationToken::Kind::hex, scan.pos, pair ? 2 : 1, scan.sink.count - 1u);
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

constexpr std::string_view quote_chars = "\"'`";  // in the order a tie prefers them

// A byte that a written quoted run may hold: printable ASCII, so that the
// text stays plain on a terminal and in a file.
bool printable(std::uint8_t byte) { return byte >= 0x20 && byte <= 0x7E; }

// One piece of a shortest text: a byte as two hex digits, a byte below 16 as
// one digit, or a quoted run of `length` bytes.
struct Piece {
    enum Kind : std::uint8_t { pair, digit, quoted } kind = pair;
    char quote = '"';
    std::size_t length = 1;
};

// Where a piece leaves the parse: free, or behind a single digit, where a
// hex digit would pair with it and a separator must come first.
enum After : std::uint8_t { after_free, after_digit };

}  // namespace

// The shortest text, found from the end: best[i][after] is the length of the
// shortest text of bytes[i..] that follows a piece leaving `after`. A piece
// of hex digits behind a single digit costs one separator more; a quoted run
// needs none. A run may use any quote character that it does not hold.
std::string shortest_text(std::span<const std::uint8_t> bytes) {
    const std::size_t n = bytes.size();
    std::vector<std::array<std::size_t, 2>> best(n + 1, {0, 0});
    std::vector<std::array<Piece, 2>> choice(n + 1);
    for (std::size_t i = n; i-- > 0;) {
        for (const After after : {after_free, after_digit}) {
            const std::size_t separator = after == after_digit ? 1 : 0;
            std::size_t cost = 2 + separator + best[i + 1][after_free];
            Piece piece{Piece::pair};
            if (bytes[i] < 16 && 1 + separator + best[i + 1][after_digit] < cost) {
                cost = 1 + separator + best[i + 1][after_digit];
                piece = {Piece::digit};
            }
            for (const char quote : quote_chars) {
                for (std::size_t j = i; j < n && printable(bytes[j]) && bytes[j] != static_cast<std::uint8_t>(quote); ++j) {
                    const std::size_t length = j + 1 - i;
                    if (length + 2 + best[j + 1][after_free] < cost) {
                        cost = length + 2 + best[j + 1][after_free];
                        piece = {Piece::quoted, quote, length};
                    }
                }
            }
            best[i][after] = cost;
            choice[i][after] = piece;
        }
    }
    std::string text;
    After after = after_free;
    for (std::size_t i = 0; i < n;) {
        const Piece piece = choice[i][after];
        if (piece.kind == Piece::quoted) {
            text += piece.quote;
            text.append(bytes.begin() + static_cast<std::ptrdiff_t>(i),
                        bytes.begin() + static_cast<std::ptrdiff_t>(i + piece.length));
            text += piece.quote;
            i += piece.length;
            after = after_free;
            continue;
        }
        if (after == after_digit) text += ' ';
        const std::string digits = format_byte_hex(bytes[i++]);
        text += piece.kind == Piece::digit ? digits.substr(1) : digits;
        after = piece.kind == Piece::digit ? after_digit : after_free;
    }
    return text;
}

void build_slot_texts(const core::SlotLengths& lengths, const core::StringArea& area, core::SlotTexts& texts) {
    for (std::size_t index = 0; index < core::slot_count; ++index)
        texts[index] = slot_text(core::slot_bytes(lengths, area, core::slot_at(index)));
}

ParseResult parse_printer_string(std::string_view text, core::CountedString& out,
                                 std::vector<NotationToken>* tokens) {
    Scan scan{text, 0, ByteSink{out}, ParseFault::not_notation, 0, tokens};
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
    if (!ok) return {false, scan.pos, scan.fault, scan.quote};
    return {};
}

}  // namespace notation
