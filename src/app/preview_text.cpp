/*
 * Renders a page model as code page 437 text and supplies the legend lines that the picture
 * preview shares. preview_text puts the assumptions first, then the findings, the things not
 * rendered and the pages. For each page, page_lines groups the characters by height, look
 * describes a group's first character, and line_text sets the group out in columns. Between these
 * steps the characters are passed as pointers into the model, so it must stay unchanged while the
 * text is built.
 */
#include "app/preview_text.hpp"

#include <algorithm>
#include <cmath>

#include "notation/roman8.hpp"
#include "screen/cp437.hpp"

namespace app {

namespace {

using notation::PlacedChar;

// The PC character that shows `placed` in the text, a blank for none.
std::uint8_t shown_byte(const PlacedChar& placed) {
    // printed_character decides whether anything prints at all; only then is a byte chosen to show
    // it.
    const char32_t ch = printed_character(placed);
    if (ch == 0) return ' ';
    // These codes are taken as code page 437 already, so the byte passes through without a detour
    // over Unicode.
    if (placed.table == notation::codes::CharTable::pc437 || placed.table == notation::codes::CharTable::italic ||
        placed.table == notation::codes::CharTable::unknown)
        return placed.code;
    if (ch < 0x80) return static_cast<std::uint8_t>(ch);
    // A character from another table is looked up in code page 437 and becomes '?' where that page
    // lacks it.
    return screen::unicode_to_cp437(ch).value_or('?');
}

std::string spacing(double inches) { return notation::inch_text(inches) + " lines"; }

// The note that describes a line's look: "10 cpi, 1/6 inch lines, bold".
std::string look(const PlacedChar& placed) {
    // Width is in inches, so 0.1 gives 10 cpi. The pitch comes from the width and not from the
    // pitch field.
    std::string text = notation::cpi_text(1 / placed.width) + ", " + spacing(placed.spacing);
    const notation::Style& style = placed.style;
    for (const auto& [on, name] :
         {std::pair{style.bold, "bold"}, std::pair{style.double_strike, "double-strike"},
          std::pair{style.italic, "italics"}, std::pair{style.underline, "underline"},
          std::pair{style.double_width, "double width"}, std::pair{style.double_height, "double height"},
          std::pair{style.condensed, "condensed"}})
        if (on) text += std::string(", ") + name;
    return text;
}

// The lines of a page in the order printed: the characters of one line
// position, left to right.
std::vector<std::vector<const PlacedChar*>> page_lines(const notation::Page& page) {
    std::vector<std::vector<const PlacedChar*>> lines;
    std::vector<double> tops;
    for (const PlacedChar& placed : page.chars) {
        std::size_t at = 0;
        while (at < tops.size() && std::abs(tops[at] - placed.y) > 1e-6) ++at;
        if (at == tops.size()) {
            tops.push_back(placed.y);
            lines.emplace_back();
        }
        lines[at].push_back(&placed);
    }
    // The heights are sorted through indexes, so that tops and lines keep matching places until
    // the lines are moved out. Smaller y comes first, whatever the order of printing.
    std::vector<std::size_t> order(lines.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return tops[a] < tops[b]; });
    std::vector<std::vector<const PlacedChar*>> sorted;
    for (const std::size_t i : order) sorted.push_back(std::move(lines[i]));
    return sorted;
}

// A line's characters as text: later characters at the same place print over
// earlier ones, a gap wider than a character is filled with blanks.
std::string line_text(std::vector<const PlacedChar*> chars, double left) {
    // The sort must be stable: characters at the same x keep their printing order, and the
    // overprinting test below relies on the last one being the latest.
    std::stable_sort(chars.begin(), chars.end(), [](const PlacedChar* a, const PlacedChar* b) { return a->x < b->x; });
    std::string text;
    double x = left;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        const PlacedChar& placed = *chars[i];
        if (i + 1 < chars.size() && std::abs(chars[i + 1]->x - placed.x) < 1e-6) continue;  // printed over
        // Half a character of slack absorbs rounding. With x at 0, a width of 0.1 and the next
        // character at 0.3, blanks are added at 0, 0.1 and 0.2, then 0.35 is no longer below 0.3.
        // The width must be positive for x to advance.
        while (x + placed.width / 2 < placed.x) {
            text += ' ';
            x += placed.width;
        }
        text += static_cast<char>(shown_byte(placed));
        // Taken from the character's own place and not added up, so rounding errors do not pile up
        // along the line.
        x = placed.x + placed.width;
    }
    // For a line of blanks or an empty one find_last_not_of gives npos, and npos + 1 wraps to 0,
    // so the whole text is erased.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

}  // namespace

char32_t printed_character(const PlacedChar& placed) {
    using notation::codes::CharTable;
    // Codes from 80 hex up depend on the table: ascii_only prints nothing for them, while
    // user_defined and other give '?' because their shape is not known here.
    switch (placed.table) {
    case CharTable::pc437:
    case CharTable::italic:
    case CharTable::unknown: return placed.code == 0 ? 0 : screen::cp437_to_unicode(placed.code);
    case CharTable::roman8: return notation::roman8_character(placed.code);
    case CharTable::ascii_only: return placed.code < 0x80 ? placed.code : 0;
    case CharTable::user_defined:
    case CharTable::other: return placed.code < 0x80 ? placed.code : U'?';
    }
    return 0;
}

std::vector<std::string> preview_assumptions(const notation::PageModel& model, std::string_view screen_name,
                                             std::size_t rows) {
    const std::size_t pages = model.pages.size();
    return {
        "Printer family: " + std::string(notation::family_title(model.family)) + " (" +
            std::string(notation::family_key(model.family)) + "); paper: " + std::string(notation::paper_name(model.paper)),
        "Assumed at power-on: " + notation::power_on_assumptions(model.family, model.paper),
        "Screen: " + std::string(screen_name) + ", " + std::to_string(rows) + " rows; " + std::to_string(pages) +
            (pages == 1 ? " page" : " pages"),
    };
}

// Both the text and the picture's legend take their lines from here, so the two previews name the
// same gaps.
std::vector<std::string> not_rendered_lines(const notation::PageModel& model) {
    std::vector<std::string> lines;
    for (const notation::NotRendered& item : model.not_rendered)
        lines.push_back(item.what + ", " + std::to_string(item.count) + (item.count == 1 ? " byte" : " bytes") + " (" +
                        notation::origin_text(item.origin) + ")");
    return lines;
}

std::string preview_text(const notation::PageModel& model, std::string_view screen_name, std::size_t rows) {
    std::string text;
    for (const std::string& line : preview_assumptions(model, screen_name, rows)) text += line + "\n";
    text += "\nFindings:\n";
    for (const std::string& line : notation::findings_lines(notation::print_findings(model))) text += "  " + line + "\n";
    const std::vector<std::string> missing = not_rendered_lines(model);
    if (!missing.empty()) {
        text += "\nNot rendered:\n";
        for (const std::string& line : missing) text += "  " + line + "\n";
    }
    for (std::size_t number = 0; number < model.pages.size(); ++number) {
        text += "\nPage " + std::to_string(number + 1) + "\n";
        // Starts empty on each page, and a look is never empty, so the first line of a page gets
        // its note.
        std::string last_look;
        for (const auto& chars : page_lines(model.pages[number])) {
            // The first character in the model's order speaks for the line; a change of style
            // further along it adds no note. A group holds at least one character, so front() is
            // valid.
            const std::string now = look(*chars.front());
            if (now != last_look) text += "  -- " + now + "\n";
            last_look = now;
            text += "  " + line_text(chars, model.line_left) + "\n";
        }
    }
    return text;
}

}  // namespace app
