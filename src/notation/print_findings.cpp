// notation/print_findings: the findings worded from the model's traits.
#include "notation/print_findings.hpp"

#include <cmath>

namespace notation {

namespace {

using codes::CharTable;

// The high nibble indexes the first digit and the low nibble the second, so 0xC4 gives "C4". The
// braces build the string from the two characters; two arguments in parentheses would be taken as
// a count and a fill character.
std::string hex(std::uint8_t byte) {
    constexpr std::string_view digits = "0123456789ABCDEF";
    return {digits[byte >> 4], digits[byte & 15]};
}

// The string a finding's cure goes into when its origin is the power-on state.
std::string where(const Origin& origin, std::string_view otherwise) {
    // A power-on state was set by no byte, so there is none to point at. The caller passes the
    // name of the string that lacks the cure, or another phrase for the state.
    if (origin.source == Source::power_on) return std::string(otherwise);
    return origin_text(origin);
}

// An empty member means that no cure is offered for that state in this family, and the wording
// code tests for it before naming one.
struct Cures {
    std::string_view condensed, bold, double_strike, italic, underline, double_width, pitch, spacing, reset, wide;
    double wide_cpi = 12;  // the pitch `wide` sets
};

// The initialisers are positional and follow the member order of Cures, so a member added in the
// middle shifts the ones after it. No family sets wide_cpi, so each `wide` sequence must set 12
// cpi.
Cures cures(Family family) {
    switch (family) {
    case Family::escp:
    case Family::escp2:
        return {"DC2 (12)", "ESC F (1B 46)", "ESC H (1B 48)", "ESC 5 (1B 35)", "ESC - 0 (1B 2D 00)",
                "ESC W 0 (1B 57 00)", "ESC P (1B 50)", "ESC 2 (1B 32)", "ESC @ (1B 40)", "ESC M (1B 4D, 12 cpi)"};
    // DC2 serves twice because on this family it sets 10 cpi and ends condensed in one step. The
    // spacing cure needs both sequences: ESC A 12 only stores 12/72 = 1/6 inch, and ESC 2 puts it
    // into force.
    case Family::ibm:
        return {"DC2 (12)", "ESC F (1B 46)", "ESC H (1B 48)", "", "ESC - 0 (1B 2D 00)", "ESC W 0 (1B 57 00)",
                "DC2 (12)", "ESC A 12 ESC 2 (1B 41 0C 1B 32)", "", "ESC : (1B 3A, 12 cpi)"};
    case Family::pcl:
        return {"", "ESC (s0B (1B 28 73 30 42)", "", "ESC (s0S (1B 28 73 30 53)", "ESC &d@ (1B 26 64 40)", "",
                "ESC (s10H (1B 28 73 31 30 48)", "ESC &l6D (1B 26 6C 36 44)", "ESC E (1B 45)",
                "ESC (s12H (1B 28 73 31 32 48, 12 cpi)"};
    // The spacing bytes are one more than the amount they set: 0D is 13, so 12/120 inch or 10 cpi;
    // 0B gives 10/120 inch or 12 cpi; 09 gives 8/48 = 1/6 inch.
    case Family::diablo:
        return {"", "ESC & (1B 26)", "", "", "ESC R (1B 52)", "", "ESC US 0D (1B 1F 0D)", "ESC RS 09 (1B 1E 09)", "",
                "ESC US 0B (1B 1F 0B, 12 cpi)"};
    case Family::ascii: break;
    }
    // Plain ASCII has no cures, so its findings carry no escape sequence from this table.
    return {};
}

std::string_view cure_of(const Cures& cure, Leftover what) {
    switch (what) {
    case Leftover::condensed: return cure.condensed;
    case Leftover::bold: return cure.bold;
    case Leftover::double_strike: return cure.double_strike;
    case Leftover::italic: return cure.italic;
    case Leftover::underline: return cure.underline;
    case Leftover::double_width: return cure.double_width;
    case Leftover::pitch: return cure.pitch;
    case Leftover::spacing: return cure.spacing;
    }
    return {};
}

// Row and byte are counted from 0 in the model and from 1 in the text; here the byte is the
// column, so row 2, byte 79 reads "row 3, column 80".
std::string first_cell(const Origin& origin) { return "row " + std::to_string(origin.row + 1) + ", column " + std::to_string(origin.byte + 1); }

void add(std::vector<Finding>& findings, FindingKind kind, const Origin& origin, std::string text) {
    findings.push_back(Finding{kind, origin, std::move(text)});
}

void table_findings(const PageModel& model, std::vector<Finding>& findings) {
    const PrintTraits& traits = model.traits;
    if (traits.off_table_count > 0) {
        const std::string at = where(traits.table_origin, "INIT");
        const std::string first = hex(traits.off_table_byte) + " at " + first_cell(traits.off_table_first);
        const std::string count = std::to_string(traits.off_table_count);
        switch (traits.off_table) {
        case CharTable::italic: {
            // The upper half of the italic table repeats the lower half in italics, so taking 80
            // from the byte gives the letter that appears: C4 prints as an italic D (44).
            const auto plain = static_cast<char>(traits.off_table_byte - 0x80);
            // Only 21 to 7E can be shown as a character. The rest, such as the 20 that comes from
            // A0, is written in hex so that the message stays readable.
            add(findings, FindingKind::box_table, traits.table_origin,
                at + ": bytes 80 to FF print from the italic table, so box-drawing characters come out as italic "
                     "letters (" + count + " of them; the first, " + first + ", as an italic " +
                    (plain >= 0x21 && plain < 0x7F ? std::string(1, plain) : hex(static_cast<std::uint8_t>(plain))) +
                    "). Add ESC t 1 (1B 74 01) to INIT" +
                    (model.family == Family::escp2 ? ": table 1 holds PC437." : ": the graphics table."));
            break;
        }
        case CharTable::roman8:
            add(findings, FindingKind::box_table, traits.table_origin,
                at + ": bytes 80 to FF print from Roman-8, which holds no box-drawing characters (" + count +
                    " of them; the first, " + first +
                    "). Add ESC (10U (1B 28 31 30 55, the PC-8 symbol set) to INIT.");
            break;
        // Both branches report characters that do not print, but only the symbol set can be
        // changed by a string; a wheel has to be changed by hand, so no cure is named for it.
        case CharTable::ascii_only:
            add(findings, FindingKind::box_table, traits.table_origin,
                at + ": " +
                    (model.family == Family::diablo
                         ? std::string("an ASCII print wheel has no characters for bytes 80 to FF: ") + count +
                               " of them print nothing (the first, " + first +
                               "); no string changes the wheel."
                         : std::string("the ASCII symbol set has no characters for bytes 80 to FF: ") + count +
                               " of them print nothing (the first, " + first +
                               "). Add ESC (10U (1B 28 31 30 55, PC-8) to INIT."));
            break;
        default: break;
        }
    }
    // This is tested apart from the table finding, so one print can yield both.
    if (traits.upper_controls_count > 0)
        add(findings, FindingKind::upper_controls, {},
            "INIT: bytes 80 to 9F are control codes to this printer, so " + std::to_string(traits.upper_controls_count) +
                " characters print nothing (the first, " + hex(traits.upper_controls_byte) + " at " +
                first_cell(traits.upper_controls_first) + "). Add ESC 6 (1B 36) to INIT.");
}

std::string inches(double value) {
    const long hundredths = std::lround(value * 100);
    std::string text = std::to_string(hundredths / 100) + "." + std::to_string(hundredths % 100 / 10);
    if (hundredths % 10) text += std::to_string(hundredths % 10);
    return text + " inch";
}

void geometry_findings(const PageModel& model, std::vector<Finding>& findings) {
    const PrintTraits& traits = model.traits;
    const Cures cure = cures(model.family);
    if (traits.lost_rows > 0) {
        // The lowest pitch at which a full row fits: 80 columns on an 8 inch line need 10 cpi.
        const double needed = static_cast<double>(print_columns) / traits.line_width;  // cpi
        // Rounds up to a whole pitch, so 12.5 asks for 13. The small subtraction keeps a rounding
        // error just above 10 from asking for 11.
        const auto at_least = [](double cpi) { return std::to_string(static_cast<int>(std::ceil(cpi - 1e-6))); };
        std::string text = where(traits.pitch_origin, "INIT") + ": " +
                           (traits.lost_rows == 1 ? "row " + std::to_string(traits.lost_first_row + 1) + " reaches"
                                                  : std::to_string(traits.lost_rows) + " rows, the first row " +
                                                        std::to_string(traits.lost_first_row + 1) + ", reach") +
                           " past the printable width of " + inches(traits.line_width) + ": columns " +
                           std::to_string(traits.lost_first_column + 1) + " to 80 are lost.";
        if (traits.lost_double_width) {
            // A narrower pitch alone does not cure double width: it doubles whatever pitch is set.
            const std::string in = traits.pitch_origin.source == Source::power_on
                                       ? std::string("INIT")
                                       : std::string(source_name(traits.pitch_origin.source));
            text += " Double width doubles each character: ";
            // One-line double width comes from SO and ends by itself, so removing the SO is the
            // cure. The lasting kind can also be cancelled, if the family has a sequence for that.
            text += traits.lost_one_line ? "take SO (0E) out of " + in
                    : cure.double_width.empty()
                        ? "take it out of " + in
                        : "take it out of " + in + ", or cancel it with " + std::string(cure.double_width);
            // Each character takes two cells under double width, so the pitch needed doubles: 20
            // cpi on an 8 inch line.
            text += " (under double width 80 columns need " + at_least(2 * needed) + " cpi or more).";
        } else {
            text += " 80 columns need " + at_least(needed) + " cpi or more";
            const bool cures_it = !cure.wide.empty() && cure.wide_cpi + 1e-6 >= needed && traits.lost_cpi < cure.wide_cpi;
            text += cures_it ? ": add " + std::string(cure.wide) + " to INIT." : ".";
        }
        add(findings, FindingKind::too_wide, traits.pitch_origin, std::move(text));
    }
    // A negative row means that the print stays on one page.
    if (traits.page_break_row >= 0)
        add(findings, FindingKind::too_long, traits.spacing_origin,
            where(traits.spacing_origin, "LINE") + ": row " + std::to_string(traits.page_break_row + 1) +
                " starts page 2: " + std::string(model.paper == Paper::a4 ? "an A4" : "a Letter") + " page holds " +
                std::to_string(traits.lines_per_page) + " lines at this spacing" +
                (model.family == Family::pcl ? " inside its margins." : ".") +
                " Closer lines (1/8 inch) or fewer rows keep the print on one page.");
    if (model.family == Family::pcl && !traits.last_page_ejected)
        add(findings, FindingKind::page_kept, Origin{Source::endp, 0, 0},
            "ENDP: neither a form feed (0C) nor ESC E follows the text, so the last page stays in the printer "
            "until the next job. Add 0C to ENDP.");
}

// Each state left over becomes its own finding, in the order of the model's list.
void left_over_findings(const PageModel& model, std::vector<Finding>& findings) {
    const Cures cure = cures(model.family);
    for (const LeftState& left : model.left_over) {
        std::string text = "ENDP leaves " + left.value + " (set by " + where(left.origin, "the power-on state") +
                           "): the next job inherits it.";
        const std::string_view fix = cure_of(cure, left.what);
        if (!fix.empty()) text += " Add " + std::string(fix) + " to ENDP";
        // The advice is joined from up to two parts. With both it reads "Add ESC F (1B 46) to
        // ENDP, or a reset, ESC @ (1B 40), to ENDP."; with only a reset that part opens the
        // sentence itself, and with neither no advice and no second full stop appear.
        if (!cure.reset.empty())
            text += std::string(fix.empty() ? " Add" : ", or") + " a reset, " + std::string(cure.reset) + ", to ENDP";
        if (!fix.empty() || !cure.reset.empty()) text += '.';
        add(findings, FindingKind::left_over, left.origin, std::move(text));
    }
}

void line_findings(const PageModel& model, std::vector<Finding>& findings) {
    const PrintTraits& traits = model.traits;
    if (traits.overprinted_rows > 0)
        add(findings, FindingKind::overprint, Origin{Source::line, 0, 0},
            "LINE feeds no line: " + std::to_string(traits.overprinted_rows) +
                " rows print over the row before. Add 0A to LINE (LINE=0D 0A).");
    if (traits.run_on_rows > 0)
        add(findings, FindingKind::run_on, Origin{Source::line, 0, 0},
            "LINE returns no carriage: " + std::to_string(traits.run_on_rows) +
                " rows start where the row before ended and run on past the right edge. Add 0D to LINE "
                "(LINE=0D 0A).");
}

}  // namespace

// Shared by the findings and by other callers through the header. A row origin is worded as a
// cell, while one in a string is worded as a byte position counted from 1.
std::string origin_text(const Origin& origin) {
    switch (origin.source) {
    case Source::power_on: return "the power-on state";
    case Source::row: return first_cell(origin);
    case Source::init:
    case Source::line:
    case Source::endp: return std::string(source_name(origin.source)) + " byte " + std::to_string(origin.byte + 1);
    }
    return {};
}

// The order of these calls is the order in which the user reads the findings; none of the four
// looks at what an earlier one added.
std::vector<Finding> print_findings(const PageModel& model) {
    std::vector<Finding> findings;
    table_findings(model, findings);
    geometry_findings(model, findings);
    left_over_findings(model, findings);
    line_findings(model, findings);
    return findings;
}

// An empty list still yields one line, so a caller has something to show.
std::vector<std::string> findings_lines(const std::vector<Finding>& findings) {
    if (findings.empty()) return {"No findings."};
    std::vector<std::string> lines;
    for (const Finding& finding : findings) lines.push_back(finding.text);
    return lines;
}

}  // namespace notation
