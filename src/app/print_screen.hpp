// app/print_screen: the screens a test print sends.
//
// The built-in `menu` is kvxcfg's own main menu as its code draws it into the
// 80 x 25 screen model (drawn aside, screen/console); `chart` shows every
// character 20 to FF in a grid under a column ruler. A screen file holds at
// most 50 lines of at most 80 characters: UTF-8 when the whole file is valid
// UTF-8, each character one that code page 437 holds, else code page 437
// bytes. A line feed ends a line (a CR before it is dropped); shorter lines
// are filled with blanks. What the resident program does with cells 00 to 1F
// and 7F is not known, so a file that holds one (a tab, a PC glyph that
// stands for a control code such as U+263A for 01) is refused, naming its
// line and column.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "notation/page_model.hpp"

namespace app {

constexpr std::size_t max_screen_rows = 50;

using ScreenRows = std::vector<notation::ScreenRow>;

ScreenRows menu_screen();
ScreenRows chart_screen();

// Why a screen file cannot be printed: its line and column (from 1; column
// 0 when the whole line is at fault) and the reason.
struct ScreenFault {
    std::size_t line = 0;
    std::size_t column = 0;
    std::string reason;
};

// The rows of a screen file's bytes; a fault leaves `rows` empty.
std::optional<ScreenFault> read_screen_text(std::span<const std::uint8_t> bytes, ScreenRows& rows);

// The screen --screen NAME|FILE names ("menu", "chart", else a file), with
// blank rows below a built-in screen up to `rows`. The lines for standard
// error when it cannot be had (the file's name, line and column), else empty.
std::string choose_screen(std::string_view name, std::size_t rows, ScreenRows& screen);

}  // namespace app
