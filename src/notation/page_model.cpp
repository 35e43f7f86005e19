// notation/page_model: the printer's state played piece by piece.
//
// The print position is a page index and a position on that page. A
// dot-matrix or daisywheel printer feeds continuous paper: a line feed past
// the page's length goes on on the next page, a form feed or a new top of
// form (ESC @, ESC C) starts one. A PCL printer prints between its top
// margin and the end of its text length; a line feed past it, a form feed
// or ESC E after printed text ejects the page.
#include "notation/page_model.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "notation/printer_codes.hpp"

namespace notation {

namespace {

using codes::CharTable;
using codes::Effect;

// Slack for comparing sums of inches: eighty steps of 1/10 inch may add up to a hair more than
// 8.0, and without it the eightieth character of a 10 cpi line could count as past the end.
constexpr double eps = 1e-6;
constexpr double inch_per_mm = 1 / 25.4;
constexpr double dot_matrix_line = 8.0;     // inches a narrow carriage prints: 80 columns of 10 cpi
constexpr double pcl_top_margin = 0.5;      // inches, after a reset
constexpr double condensed_from_10 = 120.0 / 7;  // cpi: 7 dots of 1/120 inch
constexpr double condensed_from_12 = 20;

bool is_page_printer(Family family) { return family == Family::pcl; }

// PCL's text length after a reset: 6 lines less than a page of `length`
// inches holds at 6 lines an inch.
int pcl_text_lines(double length) { return static_cast<int>(std::floor(length * 6 + eps)) - 6; }

// The modes that a reset gives up: reset() replaces the whole struct with power_on(), so a field
// added here returns to its initial value with the others. What must outlive a reset, such as the
// page number, belongs in Printer.
struct State {
    double pitch = 10;   // cpi
    double hmi = 0;      // inches a character when set (PCL ESC &k#H, Diablo ESC US); 0: from the pitch
    Style style;
    bool double_width_line = false;  // SO: up to the line's end
    Origin double_width_line_by;     // the SO that set it
    bool bold_to_cr = false, underline_to_cr = false;  // Diablo: up to the next CR
    bool proportional = false;
    // Must stay above zero, as lines_per_page() divides by it; spacing() turns away other values.
    double spacing = 1.0 / 6;        // inches a line
    double stored_spacing = 0;       // IBM ESC A, applied by ESC 2; 0: none stored
    int selected_table = 0;          // ESC t
    std::array<CharTable, 4> assigned{CharTable::italic, CharTable::pc437, CharTable::user_defined, CharTable::pc437};
    CharTable symbol_set = CharTable::roman8;  // PCL's primary symbol set
    bool upper_printable = false;    // bytes 80-9F print (ESC 6)
    int country = 0;                 // ESC R: 0 USA
    bool cr_feeds = false;           // a CR also feeds a line
    bool lf_returns = false;         // a LF (and FF) also returns the carriage (PCL ESC &k2G)
    double left_margin = 0;          // inches from the line's left end
    // Unlike left_margin this is measured from the paper's edge, not from the line's left end, so
    // it holds line_left already.
    double right_end = 0;            // inches from the paper's left where the line ends; 0: the whole line
    // Worked out when the command is played: 6 lines at 1/6 inch give 1 inch, and a later change
    // of line spacing leaves that inch as it is.
    double skip = 0;                 // inches left blank at the foot of each page (ESC N)
    // Indexed by the numeric value of a Leftover, so a Leftover numbered above 7 would need a
    // larger array.
    std::array<Origin, 8> set_by{};  // by Leftover: the piece that last set it
    Origin table_by;                 // the piece that last chose the character table
};

// Serves three times: as the state a print starts from, as what reset() returns to, and as what
// note_left_over() compares the final state with.
State power_on(Family family) {
    State state;
    if (family == Family::escp2) state.assigned = {CharTable::italic, CharTable::pc437, CharTable::user_defined,
                                                   CharTable::pc437};
    return state;
}

// Notes the piece even when the value it sets is the one already in force, so the origin is that
// of the last command, not of the last change.
void set(State& state, Leftover what, const Origin& origin) { state.set_by[static_cast<std::size_t>(what)] = origin; }

// A4 comes to about 8.27 by 11.69 inches.
double paper_width_of(Paper paper) { return paper == Paper::letter ? 8.5 : 210 * inch_per_mm; }
double paper_height_of(Paper paper) { return paper == Paper::letter ? 11 : 297 * inch_per_mm; }

// Plays a job in the order the printer receives it, keeping modes, geometry and print position
// from one string to the next. The order of calls matters: the constructor, INIT, then each row
// followed by LINE, then ENDP, and finish() last, after which the model can be taken.
struct Printer {
    // A reference, so the job must outlive the Printer.
    const PrintJob& job;
    PageModel model;
    State state;
    // Geometry of the page as the print stands.
    bool landscape = false;
    // Set by lay_out() from the paper and the orientation; the margins commands never move it,
    // they work on the state's margins instead.
    double line_left = 0;      // inches from the paper's left to the line's left end
    double line_width = 0;     // inches of the printable line
    double page_length = 0;    // dot-matrix: inches a page; PCL: the logical page's height
    double text_top = 0;       // PCL: the top margin, inches
    double text_bottom = 0;    // PCL: where the text length ends, inches
    // The print position.
    int page = 0;
    double x = 0;              // inches from the paper's left
    double y = 0;              // inches from the page's top
    // Set by put() for a placed character, a space included. It decides whether a PCL page is
    // ejected and whether a new top of form counts as a new page.
    bool page_has_text = false;
    // The screen row being printed, -1 outside the rows.
    int row = -1;
    // Page breaks are judged against the page of row 0, so pages that INIT feeds before the first
    // row do not count as a break.
    int first_row_page = 0;
    // lose() measures from here to tell a row that is too wide from one that merely started too
    // far right.
    double row_start = 0;      // where the row being printed started, inches from the paper's left
    // Together with the page below, where the last row started; -1 is no position a row can start
    // at before one has been noted.
    double previous_row_y = -1;
    int previous_row_page = -1;

    // The order matters: left_end() needs line_left from lay_out() and the margin from the state,
    // and text_top is 0 until lay_out() has run.
    explicit Printer(const PrintJob& print) : job(print) {
        model.family = job.family;
        model.paper = job.paper;
        state = power_on(job.family);
        lay_out();
        y = is_page_printer(job.family) ? text_top : 0;
        x = left_end();
    }

    // ---- geometry -----------------------------------------------------------

    void lay_out() {
        // Landscape swaps the two sides. On Letter a dot-matrix line starts 0.25 inch in, (8.5 -
        // 8.0) / 2. A PCL page in portrait ends its text at 0.5 + 60 / 6 = 10.5 inches, in
        // landscape at 0.5 + 45 / 6 = 8.0. Running this again discards page length, top margin and
        // text length set by commands.
        const double width = paper_width_of(job.paper), height = paper_height_of(job.paper);
        model.paper_width = landscape ? height : width;
        model.paper_height = landscape ? width : height;
        if (!is_page_printer(job.family)) {
            line_width = dot_matrix_line;
            line_left = (model.paper_width - line_width) / 2;
            page_length = model.paper_height;
            return;
        }
        // The logical page: 8.0 inches on Letter, 7.79 on A4 in portrait; in
        // landscape 0.2 inch in from each end of the paper's length.
        line_width = landscape ? model.paper_width - 0.4 : job.paper == Paper::letter ? 8.0 : 7.79;
        line_left = (model.paper_width - line_width) / 2;
        page_length = model.paper_height;
        text_top = pcl_top_margin;
        text_bottom = text_top + pcl_text_lines(page_length) / 6.0;
    }

    // The margin is added at each call, so a change of margin takes effect at the next return of
    // the carriage and does not move x by itself.
    double left_end() const { return line_left + state.left_margin; }
    double right_end() const { return state.right_end > 0 ? state.right_end : line_left + line_width; }

    // A width set in inches (hmi) goes before the pitch and is not narrowed by condensed, but
    // double width still doubles it. Condensed alters 10 and 12 cpi only: 10 cpi becomes 7/120
    // inch a character, so 8 inches hold 137 of them, while 15 cpi stays as it is.
    double character_width() const {
        double width = state.hmi;
        if (width <= 0) {
            double pitch = state.pitch;
            if (state.style.condensed && !is_page_printer(job.family)) {
                if (std::abs(pitch - 10) < eps) pitch = condensed_from_10;
                else if (std::abs(pitch - 12) < eps) pitch = condensed_from_12;
            }
            width = 1 / pitch;
        }
        if (state.style.double_width || state.double_width_line) width *= 2;
        return width;
    }

    // Letter at 1/6 inch gives 66 lines on continuous paper, 60 with a skip of 1 inch, and 60 on
    // PCL's default text area. The slack keeps a quotient such as 65.9999999 from being cut to 65.
    int lines_per_page() const {
        const double height = is_page_printer(job.family) ? text_bottom - text_top : page_length - state.skip;
        return static_cast<int>(std::floor(height / state.spacing + eps));
    }

    // ---- motion -------------------------------------------------------------

    void next_page() {
        // Leaves x alone: a feed to the next page does not return the carriage, so callers that
        // want the left end set it themselves.
        ++page;
        y = is_page_printer(job.family) ? text_top : 0;
        page_has_text = false;
    }

    // A PCL page with nothing on it is not ejected, so repeated form feeds or resets there add no
    // pages; on continuous paper the page always advances.
    void eject_if_printed() {
        if (page_has_text || !is_page_printer(job.family)) next_page();
    }

    // Ends the modes that last only to the line's end or the next CR; those in state.style go on.
    void carriage_return() {
        x = left_end();
        state.double_width_line = false;
        state.bold_to_cr = state.underline_to_cr = false;
    }

    // On PCL y is the top of a line, and the page turns once a whole further line no longer fits:
    // with the text ending at 10.5 inches and 1/6 inch lines, the 60th feed from the top margin
    // starts the next page. On continuous paper the turn comes when y reaches the page's length,
    // less the skip.
    void feed(double inches) {
        y += inches;
        if (is_page_printer(job.family)) {
            if (y + state.spacing > text_bottom + eps) next_page();
            return;
        }
        if (y + eps >= page_length - state.skip) {
            // Continuous paper: the line goes on on the next sheet, unless a
            // skip over the perforation takes it to the next top of form.
            const double over = state.skip > 0 ? 0 : y - page_length;
            // next_page() sets y to 0, so the overshoot has to be worked out before it and stored
            // after it. A feed to 11.1 inches on an 11 inch page goes on at 0.1 inch.
            next_page();
            y = over;
        }
    }

    // x stays where it is unless a LF also returns the carriage; start_row() finds a row that
    // begins short of a return by this.
    void line_feed() {
        if (state.lf_returns) carriage_return();
        state.double_width_line = false;
        feed(state.spacing);
    }

    // The position goes to the left end in either mode; lf_returns also ends the modes that last
    // to a CR.
    void form_feed() {
        if (state.lf_returns) carriage_return();
        x = left_end();
        if (is_page_printer(job.family)) {
            eject_if_printed();
            return;
        }
        next_page();
    }

    // ESC @, ESC C: the current line becomes the top of form.
    void top_of_form() {
        // Without text the page number stays, so an INIT that resets the printer or sets the page
        // length before printing does not leave an empty first page. x is not moved; reset() does
        // that for itself.
        if (is_page_printer(job.family)) return;
        if (page_has_text) ++page;  // the lines below the text so far belong to its page
        page_has_text = false;
        y = 0;
    }

    // The state goes first, since left_end() at the end must see the cleared margin. On PCL the
    // page is ejected before the geometry is laid out anew, and y is set after that, as
    // next_page() used the old top margin. The reset becomes the origin of all the modes, since it
    // was the last to set them.
    void reset(const Origin& origin) {
        state = power_on(job.family);
        state.set_by.fill(origin);
        state.table_by = origin;
        if (is_page_printer(job.family)) {
            eject_if_printed();
            landscape = false;
            lay_out();
            y = text_top;
        } else {
            top_of_form();
        }
        x = left_end();
    }

    // ---- what is not drawn --------------------------------------------------

    void not_rendered(std::string what, const Origin& origin, std::size_t count) {
        // Entries are merged by their exact text, keeping the origin of the first. A text that
        // varied from character to character would fill the list with entries of count 1.
        for (NotRendered& known : model.not_rendered)
            if (known.what == what) {
                known.count += count;
                return;
            }
        model.not_rendered.push_back(NotRendered{std::move(what), origin, count});
    }

    // ---- characters ---------------------------------------------------------

    CharTable table() const {
        // The table that bytes 80-FF are taken from. Only ESC/P looks at the table slots, where
        // the mask keeps the index within the four entries.
        switch (job.family) {
        case Family::escp:
        case Family::escp2: return state.assigned[static_cast<std::size_t>(state.selected_table) & 3];
        case Family::ibm: return CharTable::pc437;
        case Family::pcl: return state.symbol_set;
        case Family::diablo: return CharTable::ascii_only;
        case Family::ascii: break;
        }
        return CharTable::unknown;
    }

    bool upper_are_controls() const {
        switch (job.family) {
        case Family::escp:
        case Family::escp2:
        case Family::ibm: return !state.upper_printable;
        default: return false;
        }
    }

    // Only the first such byte is described, with the command that had chosen the table at that
    // moment; later ones are counted.
    void note_off_table(CharTable used, std::uint8_t byte, const Origin& origin) {
        PrintTraits& traits = model.traits;
        if (traits.off_table_count++ == 0) {
            traits.off_table_first = origin;
            traits.off_table_byte = byte;
            traits.off_table = used;
            traits.table_origin = state.table_by;
        }
    }

    // Must run before any character of the row is put, while x and y are still where the last LINE
    // left them.
    void start_row(int number) {
        row = number;
        PrintTraits& traits = model.traits;
        if (number == 0) first_row_page = page;
        if (number > 0) {
            // The same height on the same page means that LINE fed no paper, so this row prints
            // over the one before.
            if (page == previous_row_page && std::abs(y - previous_row_y) < eps) ++traits.overprinted_rows;
            // A row starting right of the margin means that LINE did not return the carriage:
            // after 80 columns at 10 cpi and a bare line feed, x is still 8 inches in. Row 0 is
            // left out of both counts, as no LINE comes before it.
            if (x > left_end() + eps) ++traits.run_on_rows;
        }
        // Noted once, at the first row that lands on another page, with the line spacing then in
        // force and the piece that set it.
        if (page != first_row_page && traits.page_break_row < 0) {
            traits.page_break_row = number;
            traits.lines_per_page = lines_per_page();
            traits.spacing_origin = state.set_by[static_cast<std::size_t>(Leftover::spacing)];
        }
        previous_row_y = y;
        previous_row_page = page;
        row_start = x;
    }

    void put(std::uint8_t byte, const Origin& origin) {
        // Taken once and used for the placed character, the line end test and the advance, so the
        // three cannot differ.
        const double width = character_width();
        // code starts as the byte itself and is changed only for the italic table. A column is
        // kept for screen rows only; characters from the strings get 0.
        PlacedChar placed{x, y, width, byte, byte, table(), state.style, state.pitch, state.spacing,
                          std::max(row, 0), origin.source == Source::row ? static_cast<int>(origin.byte) : 0};
        // The modes that end with the line or at a CR are folded into the character's own style,
        // not into state.style, where they would outlive the line.
        placed.style.double_width = state.style.double_width || state.double_width_line;
        placed.style.bold = state.style.bold || state.bold_to_cr;
        placed.style.underline = state.style.underline || state.underline_to_cr;
        // Comes before the table is looked at, so these bytes are not also counted as off the
        // table.
        if (byte >= 0x80 && byte < 0xA0 && upper_are_controls()) {
            if (model.traits.upper_controls_count++ == 0) {
                model.traits.upper_controls_first = origin;
                model.traits.upper_controls_byte = byte;
            }
            return;  // a control code of the upper half: nothing prints, the position stays
        }
        if (byte >= 0x80) {
            switch (placed.table) {
            case CharTable::italic:
                // The upper half repeats the lower in italics: byte C1 becomes code 41, an italic
                // A.
                placed.code = static_cast<std::uint8_t>(byte - 0x80);
                placed.style.italic = true;
                note_off_table(placed.table, byte, origin);
                // Here the subtraction would give codes 00-1F, so a space is drawn; the character
                // still takes its width.
                if (byte < 0xA0) {  // what the italic table holds at 80-9F is not known
                    placed.code = ' ';
                    not_rendered("bytes 80-9F from the italic table", origin, 1);
                }
                break;
            case CharTable::roman8:
            case CharTable::ascii_only: note_off_table(placed.table, byte, origin); break;
            case CharTable::user_defined:
                not_rendered("bytes 80-FF from the user-defined characters", origin, 1);
                break;
            case CharTable::other: not_rendered("bytes 80-FF from a code page not held", origin, 1); break;
            case CharTable::pc437:
            case CharTable::unknown: break;
            }
        }
        // The twelve characters listed are the ones reported as differing between national sets;
        // they are still placed, in their USA shapes.
        if (state.country != 0 && std::string_view("#$@[\\]^`{|}~").find(static_cast<char>(byte)) != std::string_view::npos)
            not_rendered("characters of international set " + std::to_string(state.country) +
                             " drawn from the USA set",
                         origin, 1);
        // At 10 cpi on an 8 inch line the 80th character ends at 8.0 and fits, the 81st would end
        // at 8.1 and is lost.
        if (x + width > right_end() + eps) {
            lose(byte, origin, width);
        } else {
            // Pages come into being with their first character, so pages passed over by feeds
            // appear here as empty ones; finish() decides which of them stay.
            if (model.pages.size() <= static_cast<std::size_t>(page)) model.pages.resize(static_cast<std::size_t>(page) + 1);
            Page& on = model.pages[static_cast<std::size_t>(page)];
            // The page takes the paper size in force now, which keeps landscape and portrait pages
            // apart in one print.
            on.chars.push_back(placed);
            on.width = model.paper_width;
            on.height = model.paper_height;
            page_has_text = true;
        }
        // Advances for a lost character too, so what follows it on the line is not drawn in its
        // place.
        x += width;
    }

    // A character `width` wide past the line's end: lost (a printer either
    // drops it or prints it on a line of its own, out of place either way).
    // Where the row would have held it from the left margin, the row's start
    // is at fault (a run-on row), not its width.
    void lose(std::uint8_t byte, const Origin& origin, double width) {
        PrintTraits& traits = model.traits;
        // Losing a blank changes nothing on paper, and text of the strings is no part of the
        // screen, so neither counts.
        if (byte == ' ' || origin.source != Source::row) return;
        // With a row that starts 4 inches in at 10 cpi, its 50th character ends at 9 inches on an
        // 8 inch line, yet only 5 inches from the row's start: it would have fitted, so it is not
        // counted here.
        if (x - row_start + width <= right_end() - left_end() + eps) return;
        const int column = static_cast<int>(origin.byte);
        // The first lost character settles which width and which command the report names.
        if (traits.lost_first_row < 0) {
            traits.lost_first_row = row;
            traits.lost_first_column = column;
            traits.line_width = right_end() - left_end();
            traits.lost_one_line = state.double_width_line && !state.style.double_width;
            traits.lost_double_width = state.style.double_width || state.double_width_line;
            // Given as the pitch before doubling: a double-width character of 0.2 inch counts as
            // 10 cpi.
            traits.lost_cpi = 1 / (traits.lost_double_width ? width / 2 : width);
            // The piece named is the one that made the line double wide, else the one that turned
            // double width on, else the one that set the pitch.
            traits.pitch_origin = traits.lost_one_line ? state.double_width_line_by
                                  : state.style.double_width
                                      ? state.set_by[static_cast<std::size_t>(Leftover::double_width)]
                                      : state.set_by[static_cast<std::size_t>(Leftover::pitch)];
        }
        // Counts a row once however many characters it loses; this relies on rows being played one
        // after another.
        if (row != last_lost_row) ++traits.lost_rows;
        last_lost_row = row;
        // The leftmost loss of the whole print, which may be in another row than lost_first_row:
        // losses from column 80 in one row and from 40 in a later one give 40.
        traits.lost_first_column = std::min(traits.lost_first_column, column);
    }
    int last_lost_row = -1;

    // ---- the effects --------------------------------------------------------

    void master_select(int bits, const Origin& origin) {
        // Sets all these modes at once, turning off those whose bit is 0: 25 is 1 + 8 + 16, so 12
        // cpi, bold and double-strike, with the others off.
        state.pitch = bits & 1 ? 12 : 10;
        state.proportional = bits & 2;
        state.style.condensed = bits & 4;
        state.style.bold = bits & 8;
        state.style.double_strike = bits & 16;
        state.style.double_width = bits & 32;
        state.style.italic = bits & 64;
        state.style.underline = bits & 128;
        state.hmi = 0;
        // Saved around the fill below, because this command leaves the line spacing alone and its
        // origin must not change.
        const Origin spacing_by = state.set_by[static_cast<std::size_t>(Leftover::spacing)];
        state.set_by.fill(origin);  // every mode but the line spacing
        state.set_by[static_cast<std::size_t>(Leftover::spacing)] = spacing_by;
    }

    void on_off(bool& flag, Leftover what, double value, const Origin& origin) {
        // The origin is noted for turning off as well; note_left_over() uses it only where the
        // final mode differs from power-on.
        flag = value != 0;
        set(state, what, origin);
    }

    void spacing(double inches, const Origin& origin) {
        // Zero or less is ignored, with the old spacing and its origin kept.
        if (inches <= 0) return;
        state.spacing = inches;
        set(state, Leftover::spacing, origin);
    }

    void pitch(double cpi, const Origin& origin) {
        if (cpi <= 0) return;
        state.pitch = cpi;
        // character_width() prefers hmi, so a new pitch would have no effect while an older width
        // in inches stood.
        state.hmi = 0;
        set(state, Leftover::pitch, origin);
    }

    // 1 and 3 are landscape, other values portrait. Asking for the orientation already in force
    // does nothing, neither ejecting the page nor clearing margins. On a change the margins are
    // cleared because they were measured on the old page, and y is set after lay_out() has given
    // the new top margin.
    void orientation(int value) {
        const bool wanted = value == 1 || value == 3;
        if (wanted == landscape) return;
        eject_if_printed();
        landscape = wanted;
        lay_out();
        y = text_top;
        state.left_margin = 0;
        state.right_end = 0;
        x = left_end();
    }

    void apply(const Piece& piece, const Origin& origin) {
        const double value = piece.value;
        const int unit = piece.play.unit;
        // A count of units becomes inches: 36 with unit 216 is 1/6 inch. Without a unit the value
        // is taken as it stands.
        const double inches = unit > 0 ? value / unit : value;
        switch (piece.play.effect) {
        case Effect::none: break;
        case Effect::unmodelled: not_rendered(piece.mnemonic + ": " + piece.meaning + " (not followed)", origin, 1); break;
        case Effect::unrendered:  // named by what it is, its counts left out: "raster data"
            not_rendered(piece.meaning.substr(0, piece.meaning.find(',')), origin, piece.count);
            break;
        case Effect::reset: reset(origin); break;
        case Effect::carriage_return:
            carriage_return();
            // When a LF also returns the carriage, line_feed() returns it a second time, which
            // changes nothing more.
            if (state.cr_feeds) line_feed();
            break;
        case Effect::line_feed: line_feed(); break;
        case Effect::form_feed: form_feed(); break;
        // Steps back by the width in force now, not by that of the character last printed, and
        // stops at the left margin.
        case Effect::backspace: x = std::max(left_end(), x - character_width()); break;
        case Effect::line_spacing: spacing(inches, origin); break;
        case Effect::store_spacing: state.stored_spacing = inches; break;
        // With nothing stored this restores 1/6 inch.
        case Effect::stored_spacing: spacing(state.stored_spacing > 0 ? state.stored_spacing : 1.0 / 6, origin); break;
        case Effect::feed: feed(inches); break;
        case Effect::half_line_feed: feed(state.spacing / 2); break;
        case Effect::pitch: pitch(value, origin); break;
        case Effect::pitch_ends_condensed:
            pitch(value, origin);
            on_off(state.style.condensed, Leftover::condensed, 0, origin);
            break;
        case Effect::character_spacing:
            if (inches > 0) state.hmi = inches;
            set(state, Leftover::pitch, origin);
            break;
        case Effect::default_spacing:
            state.hmi = 0;
            set(state, Leftover::pitch, origin);
            break;
        case Effect::condensed: on_off(state.style.condensed, Leftover::condensed, value, origin); break;
        case Effect::double_width: on_off(state.style.double_width, Leftover::double_width, value, origin); break;
        case Effect::double_width_line:
            state.double_width_line = value != 0;
            state.double_width_line_by = origin;
            break;
        case Effect::double_height: state.style.double_height = value != 0; break;
        case Effect::bold: on_off(state.style.bold, Leftover::bold, value, origin); break;
        case Effect::bold_to_cr: state.bold_to_cr = true; break;
        case Effect::double_strike: on_off(state.style.double_strike, Leftover::double_strike, value, origin); break;
        case Effect::italic: on_off(state.style.italic, Leftover::italic, value, origin); break;
        case Effect::underline: on_off(state.style.underline, Leftover::underline, value, origin); break;
        case Effect::underline_to_cr: state.underline_to_cr = true; break;
        case Effect::end_modes:
            state.bold_to_cr = state.underline_to_cr = false;
            on_off(state.style.bold, Leftover::bold, 0, origin);
            on_off(state.style.underline, Leftover::underline, 0, origin);
            break;
        case Effect::master_select: master_select(static_cast<int>(value), origin); break;
        case Effect::character_table:
            // ESC/P2 has tables 0 to 3, the others 0 to 2; a higher number is reported and the
            // table chosen before stays.
            if (value > (job.family == Family::escp2 ? 3 : 2)) {
                not_rendered(piece.mnemonic + ": " + piece.meaning + " (not followed)", origin, 1);
                break;
            }
            state.selected_table = static_cast<int>(value);
            state.table_by = origin;
            break;
        case Effect::assign_table:
            // value picks the slot, masked to the four there are, and value2 carries the number of
            // the CharTable to put in it.
            state.assigned[static_cast<std::size_t>(value) & 3] = static_cast<CharTable>(piece.value2);
            state.table_by = origin;
            break;
        case Effect::upper_controls: state.upper_printable = value != 0; break;
        case Effect::national_set: state.country = static_cast<int>(value); break;
        case Effect::symbol_set:
            state.symbol_set = static_cast<CharTable>(static_cast<int>(value));
            state.table_by = origin;
            break;
        case Effect::page_length_lines:
            if (is_page_printer(job.family)) break;  // PCL: a paper size, kept as the paper given
            // Fixed in inches at the present spacing: 66 lines at 1/6 inch make 11 inches, and a
            // later spacing does not change that.
            page_length = value * state.spacing;
            top_of_form();
            break;
        case Effect::page_length_inches:
            page_length = value;
            top_of_form();
            break;
        case Effect::top_of_form: top_of_form(); break;
        case Effect::skip_perforation: state.skip = value * state.spacing; break;
        case Effect::top_margin: {
            // The text length is kept and moves down with the margin, up to the end of the page:
            // on Letter 10 inches of text under a 2 inch margin would end at 12, so they are cut
            // at 11.
            const double length = text_bottom - text_top;
            text_top = value * state.spacing;
            text_bottom = std::min(page_length, text_top + length);
            break;
        }
        case Effect::text_length: text_bottom = std::min(page_length, text_top + value * state.spacing); break;
        // Fixed in inches by the character width at this moment, so a later change of pitch does
        // not move the margin.
        case Effect::left_margin: state.left_margin = value * character_width(); break;
        // Columns count from the line's left end, not from the left margin; 0 gives back the whole
        // line.
        case Effect::right_margin: state.right_end = value > 0 ? line_left + value * character_width() : 0; break;
        case Effect::margins:
            // The left column is counted from 1 and its left edge is wanted, while the right one
            // ends at its right edge: 1 and 80 at 10 cpi give margins of 0 and 8 inches. A 0
            // leaves that margin as it was.
            if (value > 0) state.left_margin = (value - 1) * character_width();
            if (piece.value2 > 0) state.right_end = line_left + piece.value2 * character_width();
            break;
        case Effect::clear_margins:
            state.left_margin = 0;
            state.right_end = 0;
            break;
        case Effect::auto_line_feed: state.cr_feeds = value != 0; break;
        case Effect::line_termination: {
            const int mode = static_cast<int>(value);
            // Mode 1 adds a line feed to a CR, 2 adds a return to LF and FF, 3 does both, and
            // other values do neither.
            state.cr_feeds = mode == 1 || mode == 3;
            state.lf_returns = mode == 2 || mode == 3;
            break;
        }
        case Effect::orientation: orientation(static_cast<int>(value)); break;
        case Effect::lines_per_inch:
            if (value > 0) spacing(1 / value, origin);
            break;
        case Effect::pitch_mode: {
            const int mode = static_cast<int>(value);
            // Mode 4 is 12 cpi, mode 2 is 16.67, and the rest fall to 10.
            pitch(mode == 4 ? 12 : mode == 2 ? 16.67 : 10, origin);
            break;
        }
        case Effect::pcl_style: on_off(state.style.italic, Leftover::italic, value == 1 ? 1 : 0, origin); break;
        case Effect::pcl_weight: on_off(state.style.bold, Leftover::bold, value > 0 ? 1 : 0, origin); break;
        case Effect::proportional:
            state.proportional = value != 0;
            if (state.proportional) not_rendered("proportional spacing: drawn in fixed widths", origin, 1);
            break;
        }
    }

    // ---- the strings --------------------------------------------------------

    void play(std::span<const std::uint8_t> bytes, const std::vector<Piece>& pieces, Source source) {
        // The pieces must have been decoded from these same bytes, as first and count index into
        // them. Text is put byte by byte so that a report can point at the exact byte.
        for (const Piece& piece : pieces) {
            const Origin origin{source, std::max(row, 0), piece.first};
            switch (piece.kind) {
            case PieceKind::text:
                for (std::size_t i = 0; i < piece.count; ++i)
                    put(bytes[piece.first + i], Origin{source, std::max(row, 0), piece.first + i});
                break;
            case PieceKind::control:
            case PieceKind::command: apply(piece, origin); break;
            case PieceKind::unknown: not_rendered(piece.mnemonic + ": " + piece.meaning, origin, piece.count); break;
            // Each string is decoded by itself, so a command cut off here takes no bytes from the
            // row or string that follows.
            case PieceKind::incomplete:
                not_rendered(piece.mnemonic + ": cut off at the end of " + std::string(source_name(source)), origin,
                             piece.count);
                break;
            }
        }
    }

    void play_row(int number, const ScreenRow& bytes) {
        // Screen bytes go straight to put() and are never decoded: a byte 1B on the screen takes a
        // character cell and starts no command.
        start_row(number);
        for (std::size_t column = 0; column < bytes.size(); ++column)
            put(bytes[column], Origin{Source::row, number, column});
    }

    // What differs from the power-on state once the print has ended.
    void note_left_over() {
        const State fresh = power_on(job.family);
        // Reads the origin from set_by, so a mode listed here needs its setter to have called
        // set(); the entries keep the order of the calls below.
        const auto left = [&](Leftover what, bool differs, std::string value) {
            if (differs)
                model.left_over.push_back(LeftState{what, std::move(value), state.set_by[static_cast<std::size_t>(what)]});
        };
        left(Leftover::condensed, state.style.condensed, "condensed on");
        left(Leftover::bold, state.style.bold, "bold on");
        left(Leftover::double_strike, state.style.double_strike, "double-strike on");
        left(Leftover::italic, state.style.italic, "italics on");
        left(Leftover::underline, state.style.underline, "underline on");
        left(Leftover::double_width, state.style.double_width, "double width on");
        // Widths are compared, not the ways they were set: a width of 1/10 inch set directly
        // counts as 10 cpi and so as nothing left over.
        const double width = state.hmi > 0 ? state.hmi : 1 / state.pitch;
        left(Leftover::pitch, std::abs(width - 1 / fresh.pitch) > eps, cpi_text(1 / width));
        left(Leftover::spacing, std::abs(state.spacing - fresh.spacing) > eps, inch_text(state.spacing) + " lines");
    }

    // Runs after ENDP, since it reports the modes and the page as the print leaves them.
    void finish() {
        note_left_over();
        model.line_left = line_left;
        model.line_width = line_width;
        model.traits.last_page_ejected = !page_has_text;
        if (is_page_printer(job.family)) {
            // A page printer prints no empty pages.
            std::erase_if(model.pages, [](const Page& p) { return p.chars.empty(); });
        } else {
            while (!model.pages.empty() && model.pages.back().chars.empty()) model.pages.pop_back();
        }
        // Gives callers at least one page, even for a print that placed nothing.
        if (model.pages.empty()) model.pages.push_back(Page{{}, model.paper_width, model.paper_height});
    }
};

}  // namespace

std::string_view paper_name(Paper paper) { return paper == Paper::letter ? "Letter" : "A4"; }

std::string_view source_name(Source source) {
    switch (source) {
    case Source::power_on: return "power-on";
    case Source::init: return "INIT";
    case Source::row: return "the screen";
    case Source::line: return "LINE";
    case Source::endp: return "ENDP";
    }
    // Reached only by a value outside the enumeration.
    return "";
}

std::string_view table_name(CharTable table) {
    switch (table) {
    case CharTable::pc437: return "the PC character set (code page 437)";
    case CharTable::italic: return "the italic table";
    case CharTable::roman8: return "Roman-8";
    case CharTable::ascii_only: return "ASCII only";
    case CharTable::user_defined: return "the user-defined characters";
    case CharTable::other: return "a code page other than 437";
    case CharTable::unknown: return "an unknown table";
    }
    return "";
}

std::string cpi_text(double cpi) {
    // Rounded to hundredths and written without trailing zeros: 17.142857 gives "17.14 cpi", 12.5
    // gives "12.5 cpi", and 12 gives "12 cpi".
    const long hundredths = std::lround(cpi * 100);
    std::string text = std::to_string(hundredths / 100);
    if (hundredths % 100)
        text += "." + std::to_string(hundredths % 100 / 10) + (hundredths % 10 ? std::to_string(hundredths % 10) : "");
    return text + " cpi";
}

std::string inch_text(double inches) {
    // The first unit that fits within the tolerance wins, and the fraction is then reduced: 0.25
    // is 2/8 and reads "1/4 inch", 7/72 fits none before 72.
    for (const long unit : {6, 8, 12, 72, 180, 216, 360})
        if (const double parts = inches * static_cast<double>(unit); std::abs(parts - std::round(parts)) < 1e-4) {
            const long whole = std::lround(parts), common = std::gcd(whole, unit);
            return std::to_string(whole / common) + "/" + std::to_string(unit / common) + " inch";
        }
    const long thousandths = std::lround(inches * 1000);
    // Adding 1000 and dropping the first digit keeps leading zeros: 1005 thousandths read "1.005
    // inch".
    return std::to_string(thousandths / 1000) + "." + std::to_string(1000 + thousandths % 1000).substr(1) + " inch";
}

// These words restate the defaults in State, power_on() and lay_out(), so a change there needs one
// here. The PCL line count is computed: 60 on Letter, 64 on A4.
std::string power_on_assumptions(Family family, Paper paper) {
    std::string text = "10 cpi, 1/6 inch lines, auto line feed off, ";
    switch (family) {
    case Family::escp: return text + "the italic table for 80-FF (a DIP switch may choose the graphics table), 80-9F control codes";
    case Family::escp2: return text + "character table 0 (italic) for 80-FF, 80-9F control codes; ESC 3 n is n/180 inch";
    case Family::ibm: return text + "character set 1 (80-9F control codes, A0-FF PC characters)";
    case Family::pcl:
        return text + "Courier 12 point, Roman-8 for 80-FF, 1/2 inch top margin, 6 lines less than the page holds (" +
               std::to_string(pcl_text_lines(paper_height_of(paper))) + " on " + std::string(paper_name(paper)) + ")";
    case Family::diablo: return text + "an ASCII print wheel: 80-FF have no print";
    case Family::ascii: return text + "the printer's table for 80-FF is not known (drawn as code page 437)";
    }
    return text;
}

PrintJob print_job(const core::Settings& settings, std::span<const ScreenRow> rows, Family family, Paper paper) {
    const auto slot = [&](core::StringSlot which) {
        return core::slot_bytes(settings.header.slot_lengths, settings.area, which);
    };
    return PrintJob{slot(core::StringSlot::init), slot(core::StringSlot::line), slot(core::StringSlot::endp), rows,
                    family, paper};
}

// LINE is decoded once and played after each row, the last included; its effect can still differ
// from row to row, as the state carries on.
PageModel model_print(const PrintJob& job) {
    Printer printer(job);
    const std::vector<Piece> line = decode_printer_string(job.line, job.family);
    printer.play(job.init, decode_printer_string(job.init, job.family), Source::init);
    for (std::size_t number = 0; number < job.rows.size(); ++number) {
        printer.play_row(static_cast<int>(number), job.rows[number]);
        printer.play(job.line, line, Source::line);
    }
    // ENDP belongs to no row; left at the last number, its characters and origins would be tied to
    // that row.
    printer.row = -1;
    printer.play(job.endp, decode_printer_string(job.endp, job.family), Source::endp);
    printer.finish();
    // A member of a local variable is not moved by a plain return, so without the move all the
    // pages would be copied.
    return std::move(printer.model);
}

}  // namespace notation
