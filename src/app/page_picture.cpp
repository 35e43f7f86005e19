/*
 * Draws the pages of a PageModel with cairo, as one PDF or as a PNG for each page. draw_pictures
 * looks for the fonts first, so a missing one is reported before a picture is begun, then scales
 * cairo so that one unit is an inch; the drawing code below it works in inches for both kinds.
 * draw_page lays down white paper, then the characters, then the legend over them. Families with a
 * pin head get dots from a console font, the others an outline font. Problems come back as text
 * for the user, and an empty string means success.
 */
#include "app/page_picture.hpp"

#include <cairo-pdf.h>
#include <cairo.h>
#include <cmath>
#include <memory>
#include <unistd.h>

#include "app/preview_text.hpp"
#include "app/psf_font.hpp"
#include "screen/cp437.hpp"
#include "screen/safe_text.hpp"

namespace app {

namespace {

using notation::Family;
using notation::PlacedChar;

constexpr const char* nine_pin_font = "/usr/share/consolefonts/default8x9.psf.gz";
constexpr const char* twenty_four_pin_font = "/usr/share/consolefonts/default8x16.psf.gz";
// This path serves to test that the font is installed; the drawing itself asks cairo for
// outline_family. The two have to name the same font.
constexpr const char* outline_font = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
constexpr const char* outline_family = "DejaVu Sans Mono";

// One deleter with two overloads serves both kinds of handle, so the early returns in
// draw_pictures release them too.
struct CairoDestroy {
    void operator()(cairo_t* cr) const { cairo_destroy(cr); }
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using Context = std::unique_ptr<cairo_t, CairoDestroy>;
using Surface = std::unique_ptr<cairo_surface_t, CairoDestroy>;

// The print head whose dots a family's characters are made of.
struct Head {
    int pins = 0;           // 0: formed characters (outline font)
    double dot_pitch = 0;   // inches between two pins
    const char* font = nullptr;
};

// A family not listed here gets 0 pins and no font, which sends it to draw_formed.
Head head_of(Family family) {
    switch (family) {
    case Family::escp:
    case Family::ibm: return {9, 1.0 / 72, nine_pin_font};
    case Family::escp2: return {24, 1.0 / 180, twenty_four_pin_font};
    default: return {};
    }
}

// Tested beforehand because cairo's font selection does not fail on a missing family but quietly
// takes another, whose widths may differ.
bool readable(const char* path) { return ::access(path, R_OK) == 0; }

std::string missing_font(const char* path, const char* package) {
    return std::string("kvxcfg: the picture needs the font ") + path + ": install the package " + package +
           " (the text view, --preview without a file, needs no font)\n";
}

// ---- dots -------------------------------------------------------------------

// One character as a head prints it: every dot a small disc.
void draw_dots(cairo_t* cr, const PsfFont& font, const Head& head, const PlacedChar& placed) {
    // Character 0 is treated as a blank. A blank adds nothing unless it is underlined; then the
    // space's glyph is used and the underline is added to it.
    const char32_t ch = printed_character(placed);
    if (ch == 0 || ch == U' ') {
        if (!placed.style.underline) return;
    }
    const std::uint8_t* rows = glyph_rows(font, ch == 0 ? U' ' : ch);
    const int dots_high = head.pins == 9 ? 9 : 24;
    // The cell is divided into 8 dot columns for 9 pins and 16 for 24. At a width of 0.1 inch that
    // is a step of 0.0125 or 0.00625 inch, so a narrower pitch moves the dots together without
    // changing their size.
    const double column_step = placed.width / (head.pins == 9 ? 8 : 16);
    // Double height spreads the dot rows to twice their distance; the radius below stays that of
    // the pin.
    const double row_step = head.dot_pitch * (placed.style.double_height ? 2 : 1);
    // Slightly more than half the pitch: neighbouring dots in a column are 1 pitch apart and 1.1
    // pitches across, so they overlap into a stroke.
    const double radius = head.dot_pitch * 0.55;
    // Adds a disc to the current path and paints nothing; draw_page fills the path later. Without
    // the new sub-path, cairo_arc would draw a line from the end of the last disc to this one.
    const auto disc = [&](double x, double y) {
        cairo_new_sub_path(cr);
        cairo_arc(cr, x, y, radius, 0, 2 * M_PI);
    };
    const auto pass = [&](double dx, double dy) {
        for (int dot_row = 0; dot_row < dots_high; ++dot_row) {
            // Spreads the font's rows over the pins. With 16 rows on 24 pins, dot rows 0, 1 and 2
            // take font rows 0, 0 and 1, and dot row 23 takes row 15; with 9 rows on 9 pins each
            // keeps its own.
            const int font_row = dot_row * font.height / dots_high;
            // One byte a row, so the glyph has to be at most 8 columns wide; its highest bit is
            // the leftmost column.
            const std::uint8_t bits = rows[font_row];
            // Italics: the upper rows lean right, a third of a column a row.
            const double slant = placed.style.italic ? (dots_high - 1 - dot_row) * column_step * 8 / dots_high / 3 : 0;
            const double y = placed.y + (dot_row + 0.5) * row_step + dy;
            for (int column = 0; column < 8; ++column) {
                if (!(bits & (0x80 >> column))) continue;
                // With 24 pins each font column gives two dots side by side: column 3 lands 6.5
                // and 7.5 steps into the cell, out of 16.
                for (int half = 0; half < (head.pins == 9 ? 1 : 2); ++half)
                    disc(placed.x + (column * (head.pins == 9 ? 1 : 2) + half + 0.5) * column_step + slant + dx, y);
            }
        }
        // Runs along the lowest dot row over the whole cell, without the slant of italics, so that
        // the underlines of neighbouring characters join.
        if (placed.style.underline)
            for (double x = placed.x + column_step / 2; x < placed.x + placed.width; x += column_step)
                disc(x + dx, placed.y + (dots_high - 0.5) * row_step + dy);
    };
    // Bold and double strike each add one pass to the first, so a character with both is drawn
    // three times, not four.
    pass(0, 0);
    if (placed.style.bold) pass(column_step / 2, 0);                 // each dot again, a little to the right
    if (placed.style.double_strike) pass(0, head.dot_pitch / 3);     // the character again, a little lower
}

// ---- formed characters ------------------------------------------------------

void draw_formed(cairo_t* cr, const PlacedChar& placed) {
    // Blanks are handled as in draw_dots: left out unless an underline has to be drawn under them.
    const char32_t ch = printed_character(placed);
    if (ch == 0 || ch == U' ') {
        if (!placed.style.underline) return;
    }
    std::string utf8;
    screen::append_utf8(utf8, ch == 0 ? U' ' : ch);
    cairo_select_font_face(cr, outline_family, placed.style.italic ? CAIRO_FONT_SLANT_OBLIQUE : CAIRO_FONT_SLANT_NORMAL,
                           placed.style.bold || placed.style.double_strike ? CAIRO_FONT_WEIGHT_BOLD
                                                                          : CAIRO_FONT_WEIGHT_NORMAL);
    // The font's height as the pitch has it (12 point at 10 cpi), its width
    // the character's cell.
    const double height = std::min(1.2 / placed.pitch, placed.spacing * 1.2) * (placed.style.double_height ? 2 : 1);
    // At size 1 the advance of "M" is measured as a fraction of the font's size. This also
    // replaces the matrix that the character before left behind, so it has to come before the
    // measuring.
    cairo_set_font_size(cr, 1);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, "M", &extents);
    cairo_matrix_t matrix;
    // Width and height are scaled apart. If "M" advances 0.6 and the cell is 0.1 inch wide, the
    // horizontal scale is 0.1667, and the advance becomes 0.1 inch again. Measuring one letter is
    // enough because the font is monospaced.
    cairo_matrix_init_scale(&matrix, placed.width / extents.x_advance, height);
    cairo_set_font_matrix(cr, &matrix);
    // Depends on the line spacing and not on the height, so double height grows upward from the
    // same baseline. At a spacing of 1/6 inch it lies 0.13 inch below placed.y.
    const double baseline = placed.y + placed.spacing * 0.78;
    cairo_move_to(cr, placed.x, baseline);
    cairo_show_text(cr, utf8.c_str());
    if (placed.style.underline) {
        cairo_rectangle(cr, placed.x, baseline + height * 0.12, placed.width, height * 0.05);
        // Filled at once, unlike the dots: draw_page makes no fill of its own after formed
        // characters.
        cairo_fill(cr);
    }
}

// ---- the page ---------------------------------------------------------------

// The legend's lines cut at blanks to fit `width` as the selected font draws
// them: measured, since at a PNG's resolution each advance is rounded to
// whole pixels and a count of characters would run into the page's edge.
std::vector<std::string> wrapped(cairo_t* cr, const std::vector<std::string>& lines, double width) {
    // The copy is needed because cairo takes a string ended by a zero byte, which a view into the
    // middle of a line does not have.
    const auto fits = [cr, width](std::string_view text) {
        const std::string part(text);
        cairo_text_extents_t extents;
        cairo_text_extents(cr, part.c_str(), &extents);
        return extents.x_advance <= width;
    };
    std::vector<std::string> out;
    for (std::string_view line : lines) {
        while (!fits(line)) {
            // Starts at the last blank and goes back one blank at a time until the part before it
            // fits, so each line is filled as far as whole words allow.
            std::size_t cut = line.rfind(' ');
            while (cut != std::string_view::npos && cut > 0 && !fits(line.substr(0, cut)))
                cut = line.rfind(' ', cut - 1);
            if (cut == std::string_view::npos || cut == 0) {  // no blank to cut at: as many characters as fit
                // Goes back a byte at a time. A byte of the form 10xxxxxx continues a UTF-8
                // character, so the cut moves on past it to keep that character whole.
                cut = line.size() - 1;
                while (cut > 1 && (!fits(line.substr(0, cut)) || (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80))
                    --cut;
            }
            out.emplace_back(line.substr(0, cut));
            line.remove_prefix(cut);
            while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
        }
        // What is left fits as it is. An empty line given comes out as an empty line.
        out.emplace_back(line);
    }
    return out;
}

void draw_legend(cairo_t* cr, const notation::Page& page, const std::vector<std::string>& given) {
    const double size = 7.0 / 72;  // 7 point
    const double margin = 0.25;    // inch, left and right
    // The font has to be chosen before wrapped is called, as it measures with the current one;
    // setting the size also clears the stretched matrix left by draw_formed.
    cairo_select_font_face(cr, outline_family, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    const std::vector<std::string> lines = wrapped(cr, given, page.width - 2 * margin);
    // Counts up from the foot of the page. Three lines take 3.8 times 0.1215, or 0.46 inch, and
    // the last baseline then lies about 0.11 inch above the edge.
    const double top = page.height - (static_cast<double>(lines.size()) + 0.8) * size * 1.25;
    // A white strip that is not quite opaque: the legend stays readable, and print that reaches
    // down there still shows faintly.
    cairo_set_source_rgba(cr, 1, 1, 1, 0.85);
    cairo_rectangle(cr, 0, top, page.width, page.height - top);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0.35, 0.35, 0.45);
    double y = top + size * 1.1;
    for (const std::string& line : lines) {
        cairo_move_to(cr, margin, y);
        cairo_show_text(cr, line.c_str());
        y += size * 1.25;
    }
}

// `font` chooses the way of drawing: with one, `head` gives the dots' measures; with null, `head`
// is not used.
void draw_page(cairo_t* cr, const notation::Page& page, const PsfFont* font,
               const Head& head, const std::vector<std::string>& legend) {
    // The paper has to be painted, since a new RGB24 image starts out black. The ink colour set
    // next holds for the characters of either kind.
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0.08, 0.08, 0.12);
    for (const PlacedChar& placed : page.chars) {
        if (font) {
            draw_dots(cr, *font, head, placed);
        } else {
            draw_formed(cr, placed);
        }
    }
    if (font) cairo_fill(cr);  // the dots of the whole page in one fill
    // Has to follow the fill: the legend fills a rectangle of its own, and dots still waiting in
    // the path would be painted white with it.
    draw_legend(cr, page, legend);
}

// `page` counts from 0 and is shown from 1.
std::vector<std::string> legend_lines(const notation::PageModel& model, const std::vector<std::string>& assumptions,
                                      const std::vector<std::string>& not_rendered, std::size_t page,
                                      const std::string& resolution) {
    std::vector<std::string> lines = assumptions;
    const Head head = head_of(model.family);
    lines.push_back("Page " + std::to_string(page + 1) + " of " + std::to_string(model.pages.size()) + "; " +
                    (head.pins ? std::to_string(head.pins) + "-pin dots from the console font"
                               : std::string("formed characters: DejaVu Sans Mono")) +
                    "; " + resolution);
    if (!not_rendered.empty()) {
        std::string line = "Not rendered:";
        for (const std::string& item : not_rendered) line += " " + item + ";";
        // Drops the semicolon after the last item: "Not rendered: a; b".
        line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::string resolution_text(notation::Paper paper) {
    return paper == notation::Paper::letter ? "200 pixels an inch" : "8 pixels a millimetre (203.2 an inch)";
}

}  // namespace

// Pixels an inch, the unit draw_pictures multiplies by: 8 a millimetre times 25.4 is 203.2.
// resolution_text states the same figures in words, so change both together.
double png_resolution(notation::Paper paper) { return paper == notation::Paper::letter ? 200 : 8 * 25.4; }

// `path` has to end in a suffix of four characters, such as ".png", because the number goes in
// before the last four: "out.png" with 3 pages gives out-1.png to out-3.png. A single page keeps
// the path as given.
std::vector<std::string> png_names(const std::string& path, std::size_t pages) {
    if (pages <= 1) return {path};
    const std::string stem = path.substr(0, path.size() - 4), suffix = path.substr(path.size() - 4);
    std::vector<std::string> names;
    for (std::size_t page = 1; page <= pages; ++page) names.push_back(stem + "-" + std::to_string(page) + suffix);
    return names;
}

// The model needs at least one page, as the PDF is created with the size of the first.
std::string draw_pictures(const notation::PageModel& model, const std::vector<std::string>& assumptions,
                          const std::vector<std::string>& not_rendered, const std::string& path, PictureKind kind) {
    const Head head = head_of(model.family);
    // Needed for dot families too, because the legend is written in the outline font.
    if (!readable(outline_font)) return missing_font(outline_font, "fonts-dejavu-core");
    std::optional<PsfFont> font;
    if (head.pins) {
        if (!readable(head.font)) return missing_font(head.font, "console-data");
        std::string problem;
        font = read_psf_font(head.font, problem);
        if (!font) return "kvxcfg: " + problem + "\n";
    }
    const std::string failed = "kvxcfg: cannot write the picture " + screen::safe_row(path);
    if (kind == PictureKind::pdf) {
        const Surface surface(cairo_pdf_surface_create(path.c_str(), model.pages[0].width * 72, model.pages[0].height * 72));
        const Context cr(cairo_create(surface.get()));
        // A PDF surface measures in points, 72 to the inch; from here on the drawing is in inches.
        cairo_scale(cr.get(), 72, 72);
        for (std::size_t page = 0; page < model.pages.size(); ++page) {
            const notation::Page& sheet = model.pages[page];
            // Sheets may differ in size, and the size has to be set before anything is drawn on
            // the page.
            cairo_pdf_surface_set_size(surface.get(), sheet.width * 72, sheet.height * 72);
            draw_page(cr.get(), sheet, font ? &*font : nullptr, head,
                      legend_lines(model, assumptions, not_rendered, page, "a PDF page of the paper's size"));
            cairo_show_page(cr.get());
        }
        // Finishing writes out the rest of the file, so the status is asked for afterwards, when a
        // failed write can show in it.
        cairo_surface_finish(surface.get());
        if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
            return failed + ": " + cairo_status_to_string(cairo_surface_status(surface.get())) + "\n";
        return {};
    }
    const double dpi = png_resolution(model.paper);
    const std::vector<std::string> names = png_names(path, model.pages.size());
    for (std::size_t page = 0; page < model.pages.size(); ++page) {
        const notation::Page& sheet = model.pages[page];
        // Rounded, since inches times pixels may come out just below a whole number and a plain
        // cast would lose a pixel. A letter sheet 8.5 inches wide gives 1700.
        const int width = static_cast<int>(std::lround(sheet.width * dpi));
        const int height = static_cast<int>(std::lround(sheet.height * dpi));
        const Surface surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height));
        const Context cr(cairo_create(surface.get()));
        cairo_scale(cr.get(), dpi, dpi);
        draw_page(cr.get(), sheet, font ? &*font : nullptr, head,
                  legend_lines(model, assumptions, not_rendered, page, resolution_text(model.paper)));
        // The first page that fails ends the run of pages; the PNGs written before it stay on
        // disk, and the message names the one that failed.
        const cairo_status_t status = cairo_surface_write_to_png(surface.get(), names[page].c_str());
        if (status != CAIRO_STATUS_SUCCESS)
            return "kvxcfg: cannot write the picture " + screen::safe_row(names[page]) + ": " +
                   cairo_status_to_string(status) + "\n";
    }
    return {};
}

}  // namespace app
