// app/preview_text: the page model as text, for --preview without a file.
//
// First the assumptions (family, paper, the power-on state), then the
// findings, what the model did not render, and each page's lines as the
// characters the printer prints, a note line above a line where the pitch,
// the line spacing or the style changes. The text is PC text (code page
// 437): standard output shows each character as its glyph.
#pragma once

#include <string>
#include <string_view>

#include "notation/page_model.hpp"
#include "notation/print_findings.hpp"

namespace app {

// The character a placed character prints, as Unicode; 0 for none.
char32_t printed_character(const notation::PlacedChar& placed);

// What every view of the model says first: one line each, without line feeds.
std::vector<std::string> preview_assumptions(const notation::PageModel& model, std::string_view screen_name,
                                             std::size_t rows);
// One line each thing the model did not render: "ESC K: graphics data, 12 bytes (INIT byte 3)".
std::vector<std::string> not_rendered_lines(const notation::PageModel& model);

std::string preview_text(const notation::PageModel& model, std::string_view screen_name, std::size_t rows);

}  // namespace app
