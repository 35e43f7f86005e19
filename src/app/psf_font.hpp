// app/psf_font: a console font of the PC Screen Font format (version 1,
// gzip-compressed as Debian's console-data ships them), the dot patterns
// the pictures of a dot-matrix print are made from.
//
// A glyph is `height` rows of 8 dots, one byte a row, the leftmost dot the
// highest bit; the font's Unicode table says which glyph shows which
// character.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace app {

struct PsfFont {
    int height = 0;                      // rows a glyph, 8 dots each
    std::vector<std::uint8_t> glyphs;    // glyph after glyph
    std::vector<std::pair<char32_t, std::size_t>> unicode;  // character, glyph: sorted by character
};

// The font in the file at `path`; nothing, with `problem` saying why, when it
// cannot be read or is no PSF 1 font with a Unicode table.
std::optional<PsfFont> read_psf_font(const std::string& path, std::string& problem);

// The rows of the glyph that shows `ch`; the glyph of '?' for a character
// the font lacks.
const std::uint8_t* glyph_rows(const PsfFont& font, char32_t ch);

}  // namespace app
