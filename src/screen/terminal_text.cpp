#include "screen/terminal_text.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <clocale>
#include <cwchar>

#include "screen/cp437.hpp"

namespace screen {

namespace {

// Whether the locale can write `ch`, and the terminal show it in one cell.
bool displayable(char32_t ch) {
    std::array<char, MB_LEN_MAX> bytes{};
    std::mbstate_t state{};
    const auto wide = static_cast<wchar_t>(ch);
    return std::wcrtomb(bytes.data(), wide, &state) != static_cast<std::size_t>(-1) && ::wcwidth(wide) == 1;
}

std::array<wchar_t, 256> build_glyphs() {
    std::setlocale(LC_CTYPE, "");
    std::array<wchar_t, 256> glyphs{};
    for (std::size_t byte = 0; byte < glyphs.size(); ++byte) {
        const auto pc = static_cast<std::uint8_t>(byte);
        const char32_t glyph = pc == 0 ? U' ' : cp437_to_unicode(pc);
        glyphs[byte] = static_cast<wchar_t>(displayable(glyph) ? glyph : cp437_ascii_substitute(pc));
    }
    return glyphs;
}

// Printable ASCII and line feeds: text that every locale writes as it is,
// as its own glyphs, so that writing it needs no locale (whose set-up is a
// good part of a short run's time).
bool plain_ascii(std::string_view text) {
    return std::ranges::all_of(text, [](char c) { return (c >= ' ' && c <= '~') || c == '\n'; });
}

}  // namespace

const std::array<wchar_t, 256>& terminal_glyphs() {
    // Made on the first call and kept: the run's locale does not change.
    static const std::array<wchar_t, 256> glyphs = build_glyphs();
    return glyphs;
}

std::string terminal_text(std::string_view text) {
    if (plain_ascii(text)) return std::string(text);
    const auto& glyphs = terminal_glyphs();
    std::string out;
    out.reserve(text.size());
    std::mbstate_t state{};
    for (char c : text) {
        if (c == '\n') {
            out.push_back(c);
            continue;
        }
        std::array<char, MB_LEN_MAX> bytes{};
        const std::size_t n = std::wcrtomb(bytes.data(), glyphs[static_cast<std::uint8_t>(c)], &state);
        if (n != static_cast<std::size_t>(-1)) out.append(bytes.data(), n);
    }
    return out;
}

bool write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;  // the terminal or stream is gone, or full: errno says why
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace screen
