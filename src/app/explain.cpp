#include "app/explain.hpp"

namespace app {

namespace {

constexpr std::string_view first_prefix = "*   ";
constexpr std::string_view next_prefix = "*       ";

// The bytes a character may take in the output: standard output writes a PC
// character from 80 up in the locale's encoding, at most three bytes.
std::size_t output_bytes(char ch) { return static_cast<std::uint8_t>(ch) >= 0x80 ? 3 : 1; }

// Where a line that may take `room` more output bytes of `text` from `pos`
// on ends: at the last blank that fits, else after the last character that
// fits.
std::size_t break_at(std::string_view text, std::size_t pos, std::size_t room) {
    std::size_t end = pos, used = 0, blank = 0;
    while (end < text.size() && used + output_bytes(text[end]) <= room) {
        if (text[end] == ' ') blank = end;
        used += output_bytes(text[end++]);
    }
    if (end == text.size() || text[end] == ' ' || blank <= pos) return end;
    return blank;
}

// One piece's line, wrapped into comment lines.
std::string comment_lines(std::string_view piece) {
    std::string lines;
    std::string_view prefix = first_prefix;
    std::size_t pos = 0;
    while (pos < piece.size()) {
        const std::size_t end = break_at(piece, pos, max_comment_line - prefix.size());
        // The blanks where the line breaks go with the break.
        std::size_t last = end;
        while (end < piece.size() && last > pos && piece[last - 1] == ' ') --last;
        lines += std::string(prefix) + std::string(piece.substr(pos, last - pos)) + "\n";
        pos = end;
        while (pos < piece.size() && piece[pos] == ' ') ++pos;
        prefix = next_prefix;
    }
    return lines;
}

}  // namespace

std::string explain_lines(std::span<const std::uint8_t> bytes, notation::Family family) {
    std::string lines;
    for (const notation::Piece& piece : notation::decode_printer_string(bytes, family)) {
        lines += comment_lines(notation::piece_hex(bytes, piece) + "   " + piece.mnemonic + "   " + piece.meaning);
    }
    return lines;
}

}  // namespace app
