/*
 * Unpacks a font file into memory, checks its header and splits the rest into glyph rows and a
 * list of character and glyph pairs. The list is sorted once after reading, because glyph_rows
 * finds characters in it by binary search.
 */
#include "app/psf_font.hpp"

#include <algorithm>
#include <memory>
#include <zlib.h>

namespace app {

namespace {

constexpr std::uint8_t magic0 = 0x36, magic1 = 0x04;
constexpr std::uint8_t mode_512 = 0x01, mode_has_table = 0x02;
constexpr std::size_t largest_font = 1 << 20;  // bytes: a console font is a few kilobytes

struct GzClose {
    void operator()(gzFile file) const { gzclose(file); }
};

// gzread passes a file that is not compressed through unchanged. The single call stops at
// largest_font, so later bytes are not seen.
std::optional<std::vector<std::uint8_t>> read_gzip(const std::string& path) {
    const std::unique_ptr<gzFile_s, GzClose> file(gzopen(path.c_str(), "rb"));
    if (!file) return std::nullopt;
    std::vector<std::uint8_t> bytes(largest_font);
    const int got = gzread(file.get(), bytes.data(), static_cast<unsigned>(bytes.size()));
    if (got < 0) return std::nullopt;
    bytes.resize(static_cast<std::size_t>(got));
    return bytes;
}

}  // namespace

std::optional<PsfFont> read_psf_font(const std::string& path, std::string& problem) {
    const std::optional<std::vector<std::uint8_t>> bytes = read_gzip(path);
    if (!bytes) {
        problem = "cannot read the font " + path;
        return std::nullopt;
    }
    const std::vector<std::uint8_t>& data = *bytes;
    if (data.size() < 4 || data[0] != magic0 || data[1] != magic1 || !(data[2] & mode_has_table)) {
        problem = path + " is no PSF font with a Unicode table";
        return std::nullopt;
    }
    PsfFont font;
    font.height = data[3];
    const std::size_t count = data[2] & mode_512 ? 512 : 256;
    const std::size_t glyph_bytes = count * static_cast<std::size_t>(font.height);
    // A height of 0 is refused here, so `glyphs` is never empty and glyph_rows has a glyph to fall
    // back on. 256 glyphs of 16 rows need 4 + 4096 bytes.
    if (font.height == 0 || data.size() < 4 + glyph_bytes) {
        problem = path + " ends inside its glyphs";
        return std::nullopt;
    }
    font.glyphs.assign(data.begin() + 4, data.begin() + 4 + static_cast<std::ptrdiff_t>(glyph_bytes));
    // The table: for each glyph 16-bit characters up to FFFF; after an FFFE
    // come sequences of several characters, which a printer has no use for.
    std::size_t pos = 4 + glyph_bytes;
    // Values are stored low byte first: 41 00 is U+0041. A table cut short ends both loops, and
    // the glyphs left over get no character.
    for (std::size_t glyph = 0; glyph < count && pos + 1 < data.size(); ++glyph) {
        bool sequences = false;
        for (; pos + 1 < data.size(); pos += 2) {
            const auto ch = static_cast<char32_t>(data[pos] | data[pos + 1] << 8);
            if (ch == 0xFFFF) break;
            if (ch == 0xFFFE) sequences = true;
            if (!sequences) font.unicode.emplace_back(ch, glyph);
        }
        // Steps over the FFFF that ended the inner loop.
        pos += 2;
    }
    // Stable, so when two glyphs show the same character the lower-numbered one stays first and
    // lower_bound finds it.
    std::stable_sort(font.unicode.begin(), font.unicode.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    return font;
}

// The pointer leads into `font.glyphs` and covers `font.height` bytes; glyph 65 at 16 rows starts
// at byte 1040. A font without '?' falls back to its first glyph.
const std::uint8_t* glyph_rows(const PsfFont& font, char32_t ch) {
    const auto find = [&](char32_t wanted) -> const std::uint8_t* {
        const auto at = std::lower_bound(font.unicode.begin(), font.unicode.end(), wanted,
                                         [](const auto& entry, char32_t value) { return entry.first < value; });
        if (at == font.unicode.end() || at->first != wanted) return nullptr;
        return font.glyphs.data() + at->second * static_cast<std::size_t>(font.height);
    };
    if (const std::uint8_t* rows = find(ch)) return rows;
    if (const std::uint8_t* rows = find(U'?')) return rows;
    return font.glyphs.data();
}

}  // namespace app
