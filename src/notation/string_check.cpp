// notation/string_check: the checks, each over the parse's tokens (where in
// the text each byte came from) or over the family's decoding of the bytes.
#include "notation/string_check.hpp"

#include <algorithm>
#include <array>
#include <span>

#include "core/string_table.hpp"
#include "notation/printer_string.hpp"

namespace notation {

namespace {

constexpr std::uint8_t esc = 0x1B;

// What the checks look at: the text, its bytes and where each came from.
struct Checked {
    std::string_view text;
    std::span<const std::uint8_t> bytes;
    const std::vector<NotationToken>& tokens;
    std::vector<bool> noted;  // bytes a warning on the text itself already concerns
    std::vector<StringWarning> warnings;

    void warn(std::size_t position, std::string text_of_warning) {
        warnings.push_back({position, std::move(text_of_warning)});
    }
    // The character that byte `index` came from.
    std::size_t position_of(std::size_t index) const {
        for (const NotationToken& token : tokens)
            if (index >= token.first_byte && index < token.first_byte + token.bytes)
                return token.kind == NotationToken::Kind::hex ? token.position
                                                              : token.position + 1 + (index - token.first_byte);
        return 0;
    }
};

// The name of a control code: "SO" for 0E.
std::string control_name(std::uint8_t byte) {
    const std::array<std::uint8_t, 1> one{byte};
    return decode_printer_string(one, Family::ascii).front().mnemonic;
}

// "1B E": a single hex digit right behind a 1B byte is a byte of its own
// (0E), where ESC and the letter E were meant.
void check_single_digits(Checked& checked) {
    for (const NotationToken& token : checked.tokens) {
        if (token.kind != NotationToken::Kind::hex || token.length != 1 || token.first_byte == 0) continue;
        if (checked.bytes[token.first_byte - 1] != esc) continue;
        const char digit = checked.text[token.position];
        const std::uint8_t stored = checked.bytes[token.first_byte];
        checked.noted[token.first_byte - 1] = checked.noted[token.first_byte] = true;
        checked.warn(token.position, "1B " + std::string(1, digit) + " stores ESC " + format_byte_hex(stored) + " (" +
                                         control_name(stored) + "); for ESC " + std::string(1, digit) +
                                         " write 1B \"" + std::string(1, digit) + "\" or 1B " +
                                         format_byte_hex(static_cast<std::uint8_t>(digit)));
    }
}

// 27, ESC's decimal value, in a string that holds no ESC.
void check_decimal_escape(Checked& checked) {
    if (std::ranges::find(checked.bytes, esc) != checked.bytes.end()) return;
    for (const NotationToken& token : checked.tokens)
        if (token.kind == NotationToken::Kind::hex && token.length == 2 && checked.bytes[token.first_byte] == 0x27)
            checked.warn(token.position, "27 is an apostrophe; ESC is 1B (27 is its decimal value)");
}

// The ways other languages write ESC in a string, which quotes keep as text.
constexpr struct {
    std::string_view written;
    std::string_view what;
} escape_spellings[] = {
    {"\\e", "a backslash and an e"},
    {"\\x1b", "a backslash and x1b"},
    {"\\x1B", "a backslash and x1B"},
    {"\\033", "a backslash and 033"},
    {"^[", "a caret and a bracket"},
};

void check_quoted_escapes(Checked& checked) {
    for (const NotationToken& token : checked.tokens) {
        if (token.kind != NotationToken::Kind::quoted) continue;
        const std::string_view run = checked.text.substr(token.position + 1, token.bytes);
        for (std::size_t at = 0; at < run.size(); ++at)
            for (const auto& spelling : escape_spellings)
                if (run.substr(at).starts_with(spelling.written))
                    checked.warn(token.position + 1 + at, std::string(spelling.written) + " in quotes is " +
                                                              std::string(spelling.what) + "; ESC is 1B");
    }
}

bool lower_case_letter(std::uint8_t byte) { return byte >= 'a' && byte <= 'z'; }

// A PCL sequence whose last pair ends in a lower-case letter, which combines
// with a pair that never comes: the string ends, or a byte follows that no
// pair begins with.
bool open_pcl_sequence(const Checked& checked, const Piece& piece) {
    if (piece.kind != PieceKind::incomplete && piece.kind != PieceKind::unknown) return false;
    if (!piece.mnemonic.starts_with("ESC ") || piece.mnemonic.size() < 7) return false;  // ESC, two characters, a terminator
    const std::size_t end = piece.first + piece.count;
    if (!lower_case_letter(checked.bytes[end - 1])) return false;
    if (end == checked.bytes.size()) return true;
    const std::uint8_t next = checked.bytes[end];
    return !(next >= '0' && next <= '9') && next != '+' && next != '-' && next != '.' && !(next >= 0x40 && next <= 0x7E);
}

// What the family makes of the bytes: an escape it does not know, a sequence
// the string's end cuts off, a PCL sequence left open.
void check_decoding(Checked& checked, Family family) {
    for (const Piece& piece : decode_printer_string(checked.bytes, family)) {
        if (piece.kind != PieceKind::unknown && piece.kind != PieceKind::incomplete) continue;
        if (std::any_of(checked.noted.begin() + static_cast<std::ptrdiff_t>(piece.first),
                        checked.noted.begin() + static_cast<std::ptrdiff_t>(piece.first + piece.count),
                        [](bool noted) { return noted; }))
            continue;
        const std::size_t position = checked.position_of(piece.first);
        const std::string hex = piece_hex(checked.bytes, piece);
        if (family == Family::pcl && open_pcl_sequence(checked, piece)) {
            const char last = static_cast<char>(checked.bytes[piece.first + piece.count - 1]);
            std::string typed = piece.mnemonic;
            typed.back() = last;
            checked.warn(position, typed + " ends with " + std::string(1, last) +
                                       ": a lower-case letter continues the sequence; end it in upper case: " +
                                       std::string(1, static_cast<char>(last - 0x20)));
            continue;
        }
        if (piece.kind == PieceKind::incomplete) {
            checked.warn(position, "the string ends inside " + piece.mnemonic + " (" + hex +
                                       "): add the bytes it takes, or leave it out");
        } else if (piece.mnemonic.starts_with("ESC")) {
            checked.warn(position, piece.mnemonic + " (" + hex + ") is unknown to " + std::string(family_key(family)) +
                                       ": check the code, or the printer family");
        }
    }
}

}  // namespace

std::vector<StringWarning> check_printer_string(std::string_view text, std::optional<Family> family) {
    core::CountedString value;
    std::vector<NotationToken> tokens;
    if (!parse_printer_string(text, value, &tokens).ok) return {};
    Checked checked{text, value.view(), tokens, std::vector<bool>(value.count), {}};
    check_single_digits(checked);
    check_decimal_escape(checked);
    check_quoted_escapes(checked);
    if (family) check_decoding(checked, *family);
    std::stable_sort(checked.warnings.begin(), checked.warnings.end(),
                     [](const StringWarning& a, const StringWarning& b) { return a.position < b.position; });
    return std::move(checked.warnings);
}

}  // namespace notation
