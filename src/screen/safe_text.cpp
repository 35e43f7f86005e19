#include "screen/safe_text.hpp"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cwchar>
#include <cwctype>

#include "screen/cp437.hpp"
#include "screen/terminal_text.hpp"

namespace screen {

namespace {

// A byte that the locale cannot show as it is: its PC glyph in the locale's
// encoding, or '?' where the terminal's glyph for it is only a look-alike.
void append_glyph(std::string& out, std::uint8_t byte) {
    const wchar_t glyph = terminal_glyphs()[byte];
    const char32_t pc = byte == 0 ? U' ' : cp437_to_unicode(byte);
    std::array<char, MB_LEN_MAX> bytes{};
    std::mbstate_t state{};
    const std::size_t n = static_cast<char32_t>(glyph) == pc ? std::wcrtomb(bytes.data(), glyph, &state) : 0;
    if (n == 0 || n == static_cast<std::size_t>(-1)) {
        out.push_back('?');
        return;
    }
    out.append(bytes.data(), n);
}

// Whether the character of `n` bytes decoded as `wide` goes out as it is.
bool shown_as_is(std::size_t n, std::size_t rest, wchar_t wide) {
    return n != 0 && n <= rest && std::iswprint(static_cast<wint_t>(wide)) != 0 && ::wcwidth(wide) > 0;
}

bool printable_ascii(std::string_view text, bool or_line_feed) {
    return std::ranges::all_of(text,
                               [or_line_feed](char c) { return (c >= ' ' && c <= '~') || (or_line_feed && c == '\n'); });
}

// Walks `text` in the locale's encoding: `as_is(bytes, wide)` for each
// character that goes out as it is, `not_shown(byte)` for each byte that
// does not (a control character, or a byte the locale cannot decode).
template <typename AsIs, typename NotShown>
void each_character(std::string_view text, AsIs as_is, NotShown not_shown) {
    terminal_glyphs();  // the first call takes LC_CTYPE from the environment
    std::mbstate_t state{};
    std::size_t i = 0;
    while (i < text.size()) {
        wchar_t wide = 0;
        const std::size_t n = std::mbrtowc(&wide, text.data() + i, text.size() - i, &state);
        if (shown_as_is(n, text.size() - i, wide)) {
            as_is(text.substr(i, n), wide);
            i += n;
            continue;
        }
        state = std::mbstate_t{};  // an invalid or cut sequence leaves the state undefined
        not_shown(static_cast<std::uint8_t>(text[i]));
        ++i;
    }
}

// `text` as safe_text and safe_row make it; `rows`: a line feed ends a row.
std::string safe(std::string_view text, bool rows) {
    // Printable ASCII and line feeds stand as they are in every locale; the
    // locale is only set up (a good part of a short run's time) for others.
    if (printable_ascii(text, rows)) return std::string(text);
    std::string out;
    each_character(
        text, [&out](std::string_view bytes, wchar_t) { out.append(bytes); },
        [&out, rows](std::uint8_t byte) {
            if (rows && byte == '\n') {
                out.push_back('\n');
            } else {
                append_glyph(out, byte);
            }
        });
    return out;
}

}  // namespace

std::string safe_text(std::string_view text) { return safe(text, true); }

std::string safe_row(std::string_view text) { return safe(text, false); }

std::size_t shown_columns(std::string_view text) {
    if (printable_ascii(text, false)) return text.size();
    std::size_t columns = 0;
    each_character(
        text, [&columns](std::string_view, wchar_t wide) { columns += static_cast<std::size_t>(::wcwidth(wide)); },
        [&columns](std::uint8_t) { ++columns; });
    return columns;
}

}  // namespace screen
