// app/page_picture: the page model drawn onto paper, as PNG or PDF (cairo);
// part of kvxcfg-picture (app/picture_request), not of kvxcfg.
//
// Dot-matrix families are drawn as dots on the printer's own grid: a 9-pin
// head (escp, ibm) 9 dots high, 1/72 inch apart, from the 8 x 9 console font;
// a 24-pin head (escp2) 24 dots 1/180 inch apart, from the 8 x 16 console
// font; so the gaps between lines of box characters at 1/6 inch show as on
// paper. Emphasis prints each dot twice, the second a little to the right;
// double strike the whole character twice, the second a little lower;
// italics slant the rows; condensed and double width set the same pattern's
// columns closer or wider. PCL, Diablo and plain ASCII printers print formed
// characters: a monospace outline font. Every page carries a legend: family,
// paper, the assumptions, what was not rendered, the picture's resolution.
//
// The fonts are read at run time from Debian's packages (console-data,
// fonts-dejavu-core); without them the picture is refused, naming the
// package.
#pragma once

#include <string>
#include <vector>

#include "app/picture_request.hpp"
#include "notation/page_model.hpp"

namespace app {

// Pixels an inch of a PNG: Letter at 200 dots an inch (1700 x 2200); A4 at 8
// pixels a millimetre (1680 x 2376), so both keep the paper's aspect exactly.
double png_resolution(notation::Paper paper);

// Draws the model into `path`: a PDF of one page a page; a PNG for a
// one-page print, else PATH-1.png, PATH-2.png ... (the ".png" kept last).
// The lines for standard error when it cannot, else empty.
std::string draw_pictures(const notation::PageModel& model, const std::vector<std::string>& assumptions,
                          const std::vector<std::string>& not_rendered, const std::string& path, PictureKind kind);

// The files a PNG preview of `pages` pages writes.
std::vector<std::string> png_names(const std::string& path, std::size_t pages);

}  // namespace app
