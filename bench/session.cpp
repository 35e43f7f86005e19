/*
 * Drives a program on a pseudo-terminal through a terminal emulator, decides when it has finished
 * drawing, and sorts the bytes it sent by purpose. A step goes out through send, settle reads
 * until the expected screen stands and the program waits for a key, and take hands over the
 * collected bytes with the screens before and after. The end screen of one take is the start
 * screen of the next, and a second emulator replays the bytes, so takes must follow the order of
 * the output. The lower bound is worked out apart from the session, from two screens alone.
 */
#include "session.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <sstream>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vterm.h>

namespace bench {

// ---- code page 437 ------------------------------------------------------------

namespace {

// Indexed by the code less 0x80. Code 0xC4 gives index 68, the fifth entry of the ninth row, which
// is U+2500, the horizontal line.
constexpr std::array<std::uint16_t, 128> cp437_high{
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

}  // namespace

// Codes below 0x80 come back unchanged, those below 0x20 included; just the upper half goes
// through the table.
std::uint32_t cp437_to_unicode(std::uint8_t ch) {
    if (ch >= 0x80) return cp437_high[ch - 0x80];
    return ch;
}

// ---- cells and the lower bound ---------------------------------------------------

namespace {

constexpr std::uint8_t flag_bold = 1, flag_underline = 2, flag_blink = 4, flag_reverse = 8, flag_italic = 16,
                       flag_strike = 32;
// The flags that show on a cell without a glyph. Bold, blink and italic change nothing visible
// there, nor does the foreground colour, so they cost nothing on a blank.
constexpr std::uint8_t flags_seen_on_blank = flag_underline | flag_reverse | flag_strike;

bool blank_like(const TermCell& c) { return c.ch == ' ' && (c.flags & flags_seen_on_blank) == 0; }

// Decimal digits of a count that is not negative: 0 and 9 give 1, 80 gives 2.
std::size_t digits(long n) {
    std::size_t d = 1;
    while (n >= 10) {
        n /= 10;
        ++d;
    }
    return d;
}

std::size_t utf8_length(std::uint32_t ch) {
    if (ch < 0x80) return 1;
    if (ch < 0x800) return 2;
    if (ch < 0x10000) return 3;
    return 4;
}

// ESC [ n X for a count n; the count is left out when it is 1.
std::size_t counted(long n) { return n == 1 ? 3 : 3 + digits(n); }

// Cheapest way along one row. From column 10 to column 8, CHA takes 4 bytes, CUB 4 and two
// backspaces 2, so the answer is 2.
std::size_t horizontal(int from, int to) {
    if (from == to) return 0;
    std::size_t best = to == 1 ? 1 : 3 + digits(to);  // CR, or CHA
    if (to > 1) best = std::min(best, 1 + counted(to - 1));  // CR then CUF
    if (to > from) best = std::min(best, counted(to - from));
    if (to < from) best = std::min({best, counted(from - to), static_cast<std::size_t>(from - to)});  // CUB or BS
    return best;
}

// Cheapest way between rows, with the column kept. From row 3 to row 5, VPA and CUD take 4 bytes
// each and two line feeds 2, so the answer is 2.
std::size_t vertical(int from, int to) {
    if (from == to) return 0;
    std::size_t best = to == 1 ? 3 : 3 + digits(to);  // VPA
    if (to > from) best = std::min({best, counted(to - from), static_cast<std::size_t>(to - from)});  // CUD or LF
    if (to < from) best = std::min(best, counted(from - to));
    return best;
}

// Bytes of a CUP, whose parameters may be left out where they are 1. Row 12, column 40 needs both:
// 4 + 2 + 2 = 8.
std::size_t absolute(int column, int row) {
    if (row == 1 && column == 1) return 3;              // ESC [ H
    if (column == 1) return 3 + digits(row);            // ESC [ r H
    if (row == 1) return 4 + digits(column);            // ESC [ ; c H
    return 4 + digits(row) + digits(column);            // ESC [ r ; c H
}

// Length of one colour parameter without separators around it. A negative colour is the default
// one; index 200 is written 38;5;200 and takes 5 + 3 = 8 bytes.
std::size_t colour_parameter(std::int32_t colour, bool background) {
    if (colour < 0) return 2;                       // 39 / 49
    if (colour < 8) return 2;                       // 3n / 4n
    if (colour < 16) return background ? 3 : 2;     // 9n / 10n
    if (colour < 256) return 5 + digits(colour);    // 38;5;n
    const long rgb = colour & 0xFFFFFF;
    return 9 + digits(rgb >> 16) + digits((rgb >> 8) & 0xFF) + digits(rgb & 0xFF);  // 38;2;r;g;b
}

// The lengths of the parameters that switch a flag on and off: one digit on, such as 1 for bold,
// and two digits off, such as 22.
struct FlagParameter {
    std::uint8_t flag;
    std::size_t on, off;
};
constexpr std::array flag_parameters{
    FlagParameter{flag_bold, 1, 2},      FlagParameter{flag_underline, 1, 2}, FlagParameter{flag_blink, 1, 2},
    FlagParameter{flag_reverse, 1, 2},   FlagParameter{flag_italic, 1, 2},    FlagParameter{flag_strike, 1, 2},
};

// What writing a cell needs of the pen: a blank needs only its background
// and no underline, reverse or strike-out.
struct Need {
    Pen pen;
    bool blank;
};

Need need_of(const TermCell& c) { return Need{Pen{c.fg, c.bg, c.flags}, blank_like(c)}; }

// A blank accepts a pen of any foreground, bold or not, as long as the background agrees and
// nothing visible would be drawn. A glyph needs exactly its own pen.
bool pen_fits(const Pen& pen, const Need& need) {
    if (need.blank) return pen.bg == need.pen.bg && (pen.flags & flags_seen_on_blank) == 0;
    return pen == need.pen;
}

// ESC, the bracket, the parameters, a semicolon between neighbours and the final m. Parameters 31
// and 1 have 3 bytes, so the whole is 2 + 3 + 1 + 1 = 7.
std::size_t sgr_bytes(std::size_t parameter_bytes, std::size_t parameters) {
    return parameters == 0 ? 3 : 2 + parameter_bytes + (parameters - 1) + 1;
}

// The shortest SGR that makes `pen` fit `need`, either changing what differs
// or resetting first; `pen` becomes the pen that results.
std::size_t sgr_cost(Pen& pen, const Need& need) {
    if (pen_fits(pen, need)) return 0;
    Pen target = need.pen;
    if (need.blank) {
        // For a blank the pen's foreground and its invisible flags are kept, so no bytes are
        // charged for a change that nobody could see.
        target = pen;
        target.bg = need.pen.bg;
        target.flags = static_cast<std::uint8_t>(pen.flags & ~flags_seen_on_blank);
    }
    std::size_t bytes = 0, count = 0;
    auto add = [&](std::size_t b) { bytes += b, ++count; };
    if (target.fg != pen.fg) add(colour_parameter(target.fg, false));
    if (target.bg != pen.bg) add(colour_parameter(target.bg, true));
    for (const auto& f : flag_parameters)
        if ((target.flags & f.flag) != (pen.flags & f.flag)) add((target.flags & f.flag) ? f.on : f.off);
    const std::size_t changing = sgr_bytes(bytes, count);

    // Reset (an empty first parameter), then what the target has that is not default.
    Pen reset_target = need.blank ? Pen{-1, need.pen.bg, 0} : need.pen;
    std::size_t rbytes = 0, rcount = 0;
    if (reset_target.fg >= 0) rbytes += colour_parameter(reset_target.fg, false), ++rcount;
    if (reset_target.bg >= 0) rbytes += colour_parameter(reset_target.bg, true), ++rcount;
    for (const auto& f : flag_parameters)
        if (reset_target.flags & f.flag) rbytes += f.on, ++rcount;
    // ESC[m alone is 3 bytes. With one parameter, as in ESC[;1m, it is 2 + 1 + 1 + 0 + 1 = 5,
    // where the semicolon stands after the empty reset parameter.
    const std::size_t resetting = rcount == 0 ? 3 : 2 + 1 + rbytes + rcount - 1 + 1;  // ESC [ ; p..m

    // A bold, underlined red pen going back to the default costs 11 bytes change by change
    // (39;22;24) and 3 as a reset. On a tie the single changes win. The choice decides which pen
    // the later cells start from, so the caller's pen must be updated to match.
    if (resetting < changing) {
        pen = reset_target;
        return resetting;
    }
    pen = target;
    return changing;
}

struct Cursor {
    int column, row;  // column 81: just wrote column 80, the next glyph goes to the next row
};

// At column 81 the terminal still has its cursor on column 80 with the wrap pending. A glyph for
// the first column of the next row goes there free of charge; any other move, or a mere placing of
// the cursor, is counted from column 80.
std::size_t move_from(const Cursor& from, int column, int row, bool to_write) {
    if (from.column == 81) {
        if (to_write && column == 1 && row == from.row + 1) return 0;
        return move_bytes(80, from.row, column, row);
    }
    return move_bytes(from.column, from.row, column, row);
}

}  // namespace

// Two blanks are the same when their backgrounds agree, whatever their other attributes. This rule
// decides which cells count as changed, both in the lower bound and when bytes are classified.
bool looks_same(const TermCell& a, const TermCell& b) {
    if (blank_like(a) && blank_like(b)) return a.bg == b.bg;
    return a == b;
}

std::size_t address_bytes(int column, int row) { return absolute(column, row); }

// Takes either one absolute address or a move by row and a move by column. From column 10, row 5
// to column 1, row 6 the address costs 4 bytes, but LF and CR together just 2.
std::size_t move_bytes(int from_column, int from_row, int to_column, int to_row) {
    if (from_column == to_column && from_row == to_row) return 0;
    return std::min(absolute(to_column, to_row),
                    vertical(from_row, to_row) + horizontal(from_column, to_column));
}

// Works in three stages: the changed cells are cut into items, each item is priced with the cursor
// and pen that the previous one left, and the last move of the cursor is added. The item order is
// fixed, and a choice looks no further than the next item.
std::size_t lower_bound_bytes(const TermScreen& before, const TermScreen& after) {
    // The changed cells as items, row by row: a text item is a run of adjacent
    // changed cells that are not blank; a blank item spans changed blanks of
    // one background together with the blanks between them that look the same
    // (an erase may run over those).
    struct Item {
        int row, first, last;
        bool blank;
    };
    auto changed = [&](int column, int row) { return !looks_same(before.at(column, row), after.at(column, row)); };
    auto blank_on = [&](int column, int row, std::int32_t bg) {
        const TermCell& cell = after.at(column, row);
        return blank_like(cell) && cell.bg == bg;
    };
    std::vector<Item> items;
    for (int row = 1; row <= 25; ++row) {
        int column = 1;
        while (column <= 80) {
            if (!changed(column, row)) {
                ++column;
                continue;
            }
            const TermCell& cell = after.at(column, row);
            Item item{row, column, column, blank_like(cell)};
            if (!item.blank) {
                // Stops at a blank even if that cell changed, since blanks form items of their own
                // that may be erased instead of written.
                while (item.last + 1 <= 80 && changed(item.last + 1, row) && !blank_like(after.at(item.last + 1, row)))
                    ++item.last;
            } else {
                // Reach on to the next changed blank over blanks that look the same.
                for (int c = item.last + 1; c <= 80 && blank_on(c, row, cell.bg); ++c)
                    if (changed(c, row)) item.last = c;
            }
            items.push_back(item);
            // Scanning goes on behind the item, so no cell lands in two items.
            column = item.last + 1;
        }
    }

    std::size_t cost = 0;
    Cursor cur{before.column, before.row};
    Pen pen = before.pen;
    // A cursor move, or rewriting the unchanged cells in between on the same
    // row when they need no colour change, whichever is cheaper.
    auto move_or_rewrite = [&](const Cursor& from, int column, int row, bool to_write) {
        std::size_t move = move_from(from, column, row, to_write);
        // Writing moves the cursor to the right, so rewriting can replace a move only to a later
        // column of the same row.
        if (from.row == row && from.column < column) {
            std::size_t rewrite = 0;
            bool fits = true;
            for (int c = from.column; c < column && fits; ++c) {
                // The cells in between already look as they should: each was either unchanged or
                // dealt with by an earlier item. Writing their final content again alters nothing
                // visible. Over two plain ASCII cells that fit the pen this costs 2 bytes, against
                // 4 for CUF.
                const TermCell& cell = after.at(c, row);
                fits = pen_fits(pen, need_of(cell));
                rewrite += utf8_length(cell.ch);
            }
            if (fits) move = std::min(move, rewrite);
        }
        return move;
    };
    for (std::size_t k = 0; k < items.size(); ++k) {
        const Item& item = items[k];
        cost += move_or_rewrite(cur, item.first, item.row, true);
        if (!item.blank) {
            for (int c = item.first; c <= item.last; ++c) {
                const TermCell& cell = after.at(c, item.row);
                cost += sgr_cost(pen, need_of(cell)) + utf8_length(cell.ch);
            }
            // An item that ends in column 80 leaves the cursor at 81, the pending wrap that
            // move_from knows about.
            cur = Cursor{item.last + 1, item.row};
            continue;
        }
        const TermCell& cell = after.at(item.first, item.row);
        // One pen serves the whole item, because its blanks share a background. An erase needs the
        // pen set as well, since the erased cells take its background.
        cost += sgr_cost(pen, need_of(cell));
        const long n = item.last - item.first + 1;
        bool to_end = true;
        // EL may be used only when every cell behind the item is to be a blank of the same
        // background; otherwise it would wipe out something that belongs on the screen.
        for (int c = item.last + 1; c <= 80 && to_end; ++c) to_end = blank_on(c, item.row, cell.bg);
        const std::size_t erase = to_end ? 3 : counted(n);  // EL, or ECH
        // Where the cursor has to go afterwards: the next item, or the final cursor position when
        // there is none. Both ways are compared with this move included.
        const Cursor next = k + 1 < items.size() ? Cursor{items[k + 1].first, items[k + 1].row}
                                                 : Cursor{after.column, after.row};
        const Cursor behind{item.last + 1, item.row};
        const Cursor at{item.first, item.row};
        // Blanks leave the cursor behind the item, an erase leaves it at the start. For columns 10
        // to 12 with the next item at 13, blanks cost 3 + 0, while ECH costs 4 and CUF another 4,
        // so blanks win. Clearing 5 to 80 with the cursor ending at 5 costs 3 with EL.
        const std::size_t by_blanks = static_cast<std::size_t>(n) + move_from(behind, next.column, next.row, true);
        const std::size_t by_erase = erase + move_from(at, next.column, next.row, true);
        if (by_erase < by_blanks) {
            cost += erase;
            cur = at;
        } else {
            cost += static_cast<std::size_t>(n);
            cur = behind;
        }
    }
    // No glyph follows here, so a pending wrap does not bring the cursor to the next row for
    // nothing.
    cost += move_or_rewrite(cur, after.column, after.row, false);
    return cost;
}

// Puts into words what the cost functions above count; a change to either has to be carried over
// to the other.
const char* lower_bound_definition() {
    return "Lower bound of a step: the fewest bytes that turn the screen before the step into the screen after it,\n"
           "writing only the cells that look different (a blank shows only its background). The changed cells are\n"
           "taken row by row, left to right, in runs: adjacent changed cells that are not blank, or changed blanks\n"
           "of one background with the same-looking blanks between them. Each run costs: a cursor move to its first\n"
           "cell, the cheapest of CUP (ESC[r;cH, parts left out where 1), CHA (ESC[cG), CR, CUF/CUB (ESC[nC/D, n left\n"
           "out when 1), BS per column, CUU/CUD/VPA, LF per row, or rewriting the cells in between when they need no\n"
           "colour change (a run that starts right after column 80 of the row above needs no move); then per cell\n"
           "its character's UTF-8 bytes, plus an SGR (ESC[...m, one parameter per colour or flag that differs:\n"
           "3n/9n/38;5;n, 4n/10n/48;5;n, 39/49, 1/22 and so on, or a reset ESC[;...m when shorter) wherever the\n"
           "pen does not fit the cell; a run of blanks costs a blank per cell, or ECH (ESC[nX) or EL (ESC[K, when\n"
           "blanks of that background reach column 80), whichever is cheaper with the move to the next run. At the\n"
           "end, a move to the cursor's new place. Inserting, deleting, repeating (REP) or scrolling cells can beat it: a ratio below 1 is possible.\n"
           "Curses never moves the cursor down with a bare LF (the terminal's output modes, ONLCR, may send it as CR LF):\n"
           "where the bound goes down a row with LF (1 byte), curses pays VPA, CUD or CUP (4 to 8 bytes).";
}

// ---- the session -------------------------------------------------------------------

namespace {

std::int32_t colour_code(const VTermColor& c, bool background) {
    if (background ? VTERM_COLOR_IS_DEFAULT_BG(&c) : VTERM_COLOR_IS_DEFAULT_FG(&c)) return -1;
    if (VTERM_COLOR_IS_INDEXED(&c)) return c.indexed.idx;
    // The bit above the 24 colour bits keeps RGB values apart from palette indexes: RGB black is
    // 0x1000000, index 0 is 0, and the default is -1.
    return 0x1000000 | (c.rgb.red << 16) | (c.rgb.green << 8) | c.rgb.blue;
}

TermScreen read_screen(VTerm* vt) {
    TermScreen s;
    VTermScreen* vs = vterm_obtain_screen(vt);
    for (int row = 0; row < 25; ++row) {
        for (int col = 0; col < 80; ++col) {
            VTermScreenCell c;
            vterm_screen_get_cell(vs, VTermPos{row, col}, &c);
            TermCell& t = s.cells[static_cast<std::size_t>(row * 80 + col)];
            // A cell that was never written has no character in the emulator; it is read as a
            // blank so that it compares equal to a written one. The first code point stands for
            // the cell.
            t.ch = c.chars[0] == 0 ? ' ' : c.chars[0];
            t.fg = colour_code(c.fg, false);
            t.bg = colour_code(c.bg, true);
            t.flags = static_cast<std::uint8_t>((c.attrs.bold ? flag_bold : 0) | (c.attrs.underline ? flag_underline : 0) |
                                                (c.attrs.blink ? flag_blink : 0) | (c.attrs.reverse ? flag_reverse : 0) |
                                                (c.attrs.italic ? flag_italic : 0) | (c.attrs.strike ? flag_strike : 0));
        }
    }
    VTermState* st = vterm_obtain_state(vt);
    VTermPos pos;
    vterm_state_get_cursorpos(st, &pos);
    // The emulator counts from 0, the screens here from 1.
    s.column = pos.col + 1;
    s.row = pos.row + 1;
    VTermValue v;
    // The pen comes from the emulator's state, not from a cell: it is what the next glyph would be
    // drawn with, and so where the price of the next colour change starts.
    vterm_state_get_penattr(st, VTERM_ATTR_FOREGROUND, &v);
    s.pen.fg = colour_code(v.color, false);
    vterm_state_get_penattr(st, VTERM_ATTR_BACKGROUND, &v);
    s.pen.bg = colour_code(v.color, true);
    std::uint8_t flags = 0;
    const struct { VTermAttr attr; std::uint8_t flag; } flag_attrs[] = {
        {VTERM_ATTR_BOLD, flag_bold},     {VTERM_ATTR_UNDERLINE, flag_underline}, {VTERM_ATTR_BLINK, flag_blink},
        {VTERM_ATTR_REVERSE, flag_reverse}, {VTERM_ATTR_ITALIC, flag_italic},   {VTERM_ATTR_STRIKE, flag_strike},
    };
    for (const auto& fa : flag_attrs) {
        vterm_state_get_penattr(st, fa.attr, &v);
        // Underline is a number, as it has several styles, and any style sets the flag; the other
        // attributes are plain booleans.
        if (fa.attr == VTERM_ATTR_UNDERLINE ? v.number != 0 : v.boolean != 0) flags |= fa.flag;
    }
    s.pen.flags = flags;
    return s;
}

// Reads and drops what the emulator wants to answer, such as replies to queries in the output.
// During the replay nobody waits for these answers.
void drain_output(VTerm* vt) {
    char buf[256];
    while (vterm_output_read(vt, buf, sizeof buf) > 0) {
    }
}

// A file that cannot be opened gives an empty string, as happens with /proc once the process has
// gone; callers take this as no data.
std::string read_file(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Number after the given name, or 0 when the name is missing. strtoull skips the blanks before the
// digits and stops at the unit behind them.
std::uint64_t status_field(const std::string& status, const char* name) {
    const auto at = status.find(name);
    if (at == std::string::npos) return 0;
    return std::strtoull(status.c_str() + at + std::strlen(name), nullptr, 10);
}

// One token of terminal output and what it does.
enum class TokenClass { text, move, sgr, erase, other };

struct Token {
    std::size_t length;
    TokenClass cls;
};

// Needs at least one byte. A sequence cut off at the end of the data is returned as long as it
// goes, so the length never exceeds n and is never 0, and the caller always gets on.
Token next_token(const char* p, std::size_t n) {
    const auto b = static_cast<unsigned char>(p[0]);
    if (b == 0x1B) {
        if (n < 2) return {1, TokenClass::other};
        const char kind = p[1];
        if (kind == '[') {
            std::size_t i = 2;
            while (i < n && !(static_cast<unsigned char>(p[i]) >= 0x40 && static_cast<unsigned char>(p[i]) <= 0x7E)) ++i;
            // In ESC[12;5H the final byte H is at index 6, so the length is 7. Without a final
            // byte the token takes the rest and falls through to other.
            const std::size_t len = std::min(i + 1, n);
            const char final = i < n ? p[i] : 0;
            if (final == 'm') return {len, TokenClass::sgr};
            // The check of final is needed because strchr also finds the terminating null of its
            // list, so an unfinished sequence would count as a move.
            if (std::strchr("HfABCDEFGd`ae", final) && final) return {len, TokenClass::move};
            // Besides erasing, this class holds inserting, deleting, scrolling and repeating of
            // cells.
            if (std::strchr("KJX@PLMSTb", final) && final) return {len, TokenClass::erase};
            return {len, TokenClass::other};
        }
        // Strings such as a window title run up to BEL or ESC backslash. Their content must not be
        // taken for text on the screen.
        if (kind == ']' || kind == 'P' || kind == '_' || kind == '^') {
            std::size_t i = 2;
            while (i < n && p[i] != 0x07 && !(p[i] == 0x1B && i + 1 < n && p[i + 1] == '\\')) ++i;
            return {std::min(i + (i < n && p[i] == 0x1B ? 2 : 1), n), TokenClass::other};
        }
        // A character set selection, such as ESC ( B, has one more byte behind the intermediate
        // one.
        if (std::strchr("()*+", kind)) return {std::min<std::size_t>(3, n), TokenClass::other};
        if (std::strchr("78MDE", kind)) return {2, TokenClass::move};
        return {2, TokenClass::other};
    }
    if (b == '\r' || b == '\n' || b == '\b' || b == '\t' || b == 0x0B || b == 0x0C) return {1, TokenClass::move};
    if (b < 0x20 || b == 0x7F) return {1, TokenClass::other};
    std::size_t len = 1;
    // The lead byte gives the length of a UTF-8 character, so one glyph is one token: 0xE2 starts
    // three bytes.
    if (b >= 0xF0) len = 4;
    else if (b >= 0xE0) len = 3;
    else if (b >= 0xC0) len = 2;
    return {std::min(len, n), TokenClass::text};
}

}  // namespace

Session::Session(const std::vector<std::string>& argv, const std::string& dir) : run_(80, 25) {
    ptyrun::Launch launch;
    launch.argv = argv;
    launch.directory = dir;
    // The program sees just the variables listed below, so terminal type and locale do not vary
    // with the caller's shell.
    launch.clear_environment = true;
    launch.env = {{"TERM", "xterm-256color"}, {"LANG", "C.UTF-8"}, {"HOME", dir}, {"PATH", "/usr/bin:/bin"}};
    launch.keep_slave = true;  // to see how much input the program has not read yet
    replay_ = ptyrun::new_emulator(80, 25);
    vt_ = run_.emulator();
    vs_ = run_.screen();
    // The first take compares with this screen, so it has to be read before the program can draw.
    mark_ = read_screen(vt_);
    // Set before the launch, so times measured from it include the start of the process.
    started_ = Clock::now();
    if (const std::string failure = run_.start(launch); !failure.empty()) throw std::runtime_error(failure);
    // Adds non-blocking mode to the flags already set, so that a read of the master with nothing
    // there returns at once.
    fcntl(run_.master(), F_SETFL, fcntl(run_.master(), F_GETFL) | O_NONBLOCK);
}

// vt_ and vs_ were obtained from run_ and are not freed here; replay_ is the session's own.
Session::~Session() { vterm_free(replay_); }

void Session::kill_now() { run_.kill_now(); }

// The emulator turns the key into bytes, so cursor keys follow the mode the program has set. Just
// the terminal form of the step is used, not its PC code.
void Session::send(const Step& step) {
    const auto none = VTERM_MOD_NONE;
    switch (step.term) {
    case TermKey::character: vterm_keyboard_unichar(vt_, static_cast<unsigned char>(step.character), none); break;
    case TermKey::enter: vterm_keyboard_key(vt_, VTERM_KEY_ENTER, none); break;
    case TermKey::esc: vterm_keyboard_key(vt_, VTERM_KEY_ESCAPE, none); break;
    case TermKey::backspace: vterm_keyboard_key(vt_, VTERM_KEY_BACKSPACE, none); break;
    case TermKey::del: vterm_keyboard_key(vt_, VTERM_KEY_DEL, none); break;
    case TermKey::home: vterm_keyboard_key(vt_, VTERM_KEY_HOME, none); break;
    case TermKey::end: vterm_keyboard_key(vt_, VTERM_KEY_END, none); break;
    case TermKey::left: vterm_keyboard_key(vt_, VTERM_KEY_LEFT, none); break;
    case TermKey::right: vterm_keyboard_key(vt_, VTERM_KEY_RIGHT, none); break;
    case TermKey::ctrl_left: vterm_keyboard_key(vt_, VTERM_KEY_LEFT, VTERM_MOD_CTRL); break;
    case TermKey::ctrl_right: vterm_keyboard_key(vt_, VTERM_KEY_RIGHT, VTERM_MOD_CTRL); break;
    case TermKey::ctrl_y: vterm_keyboard_unichar(vt_, 'y', VTERM_MOD_CTRL); break;
    case TermKey::f2: vterm_keyboard_key(vt_, static_cast<VTermKey>(VTERM_KEY_FUNCTION(2)), none); break;
    case TermKey::f3: vterm_keyboard_key(vt_, static_cast<VTermKey>(VTERM_KEY_FUNCTION(3)), none); break;
    }
}

// Waits up to the timeout for the first bytes only, then takes whatever else is there without
// waiting. A timeout also returns true; false means that the terminal was closed.
bool Session::read_available(int timeout_ms) {
    const auto seen = [this](std::string_view bytes) { pending_.insert(pending_.end(), bytes.begin(), bytes.end()); };
    ptyrun::ReadResult result = run_.read_output(timeout_ms, seen);
    while (result == ptyrun::ReadResult::bytes) {
        // Stamped at every read that brought bytes, so it ends as the arrival time of the last
        // output; settle uses it as the moment the screen was complete.
        last_arrival_ = Clock::now();
        result = run_.read_output(0, seen);
    }
    return result != ptyrun::ReadResult::closed;  // closed: hung up
}

// True when the process sleeps in a system call that waits for input with no time limit. Anything
// unclear, such as an unreadable file, gives false, so settle merely goes on looking.
bool Session::waiting_for_key() const {
    const std::string stat_text = read_file("/proc/" + std::to_string(pid()) + "/stat");
    // The program name stands in parentheses and may itself hold blanks or parentheses, so the
    // last one is searched for; the state letter follows after a blank.
    const auto close_paren = stat_text.rfind(')');
    if (close_paren == std::string::npos || close_paren + 2 >= stat_text.size()) return false;
    if (stat_text[close_paren + 2] != 'S') return false;
    std::istringstream sc(read_file("/proc/" + std::to_string(pid()) + "/syscall"));
    long number = -1;
    // While the process runs, the file holds a word in place of a number, and the extraction
    // fails.
    if (!(sc >> number)) return false;
    std::array<unsigned long long, 6> a{};
    for (auto& x : a) {
        std::string hex;
        sc >> hex;
        x = std::strtoull(hex.c_str(), nullptr, 16);
    }
    constexpr unsigned long long infinite = ~0ULL;
    // The case labels are the x86-64 system call numbers; another architecture needs its own list.
    switch (number) {
    case 0: return a[0] == 0;                          // read(0, ...)
    // A timeout of -1 is a 32-bit int and may show up with or without its upper half filled, so
    // both forms are accepted. A finite timeout does not count: the program may go on by itself
    // when it runs out.
    case 7: return a[2] == infinite || a[2] == 0xFFFFFFFFULL;  // poll without a timeout
    case 23: case 270: return a[4] == 0;               // select, pselect6 without a timeout
    case 271: return a[2] == 0;                        // ppoll without a timeout
    case 232: case 281: return a[3] == infinite || a[3] == 0xFFFFFFFFULL;  // epoll_wait, epoll_pwait
    default: return false;
    }
}

// Compares characters and cursor position only; the attributes of the snapshot are not looked at.
bool Session::matches(const Snapshot& expected) const {
    for (int row = 0; row < 25; ++row) {
        for (int col = 0; col < 80; ++col) {
            VTermScreenCell c;
            vterm_screen_get_cell(vs_, VTermPos{row, col}, &c);
            const std::uint32_t shown = c.chars[0] == 0 ? ' ' : c.chars[0];
            if (shown != cp437_to_unicode(expected.chars[static_cast<std::size_t>(row * 80 + col)])) return false;
        }
    }
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    // The emulator's cursor stays within 80 columns, so an expected column past the edge is taken
    // as 80.
    return pos.col + 1 == std::min(expected.column, 80) && pos.row + 1 == expected.row;
}

// Returns true once four things hold together: the screen matches, the key has been read, the
// program waits for the next one, and a last read brings no more bytes. On a hang-up or timeout it
// returns false with the reason in why.
bool Session::settle(const Snapshot& expected, std::chrono::milliseconds limit, std::string& why) {
    const auto deadline = Clock::now() + limit;
    bool matched = false;
    for (;;) {
        if (matches(expected)) {
            // Keeps the arrival time of the bytes that completed the screen, not the later moment
            // when the program was found waiting. Should further output spoil the match, the next
            // match sets it anew.
            if (!matched) matched_at_ = last_arrival_;
            matched = true;
            int unread = 0;
            // Input still queued means that the program has not taken the key yet. For an ignored
            // key the screen matches from the start, so without this test the step would end
            // before it was handled.
            ioctl(run_.slave(), FIONREAD, &unread);
            if (unread == 0 && waiting_for_key()) {
                const std::size_t before = pending_.size();
                read_available(0);
                // Output may have arrived between the comparison and the test for waiting; in that
                // case the screen is compared again.
                if (pending_.size() == before) return true;
                continue;
            }
            read_available(0);
            std::this_thread::yield();
        } else if (matched = false; !read_available(20)) {
            why = "the terminal hung up";
            return false;
        }
        if (Clock::now() > deadline) {
            const TermScreen s = screen();
            std::ostringstream out;
            out << "screen did not settle; cursor (" << s.column << "," << s.row << "), expected (" << expected.column
                << "," << expected.row << ")\n";
            int shown_rows = 0;
            // At most six differing rows are reported. Characters outside ASCII are shown as #, so
            // a row that differs only in those is not listed.
            for (int row = 1; row <= 25 && shown_rows < 6; ++row) {
                std::string want, got;
                for (int col = 1; col <= 80; ++col) {
                    const std::uint32_t e = cp437_to_unicode(expected.chars[static_cast<std::size_t>((row - 1) * 80 + col - 1)]);
                    const std::uint32_t g = s.at(col, row).ch;
                    want.push_back(e < 0x80 ? static_cast<char>(e) : '#');
                    got.push_back(g < 0x80 ? static_cast<char>(g) : '#');
                }
                if (want != got) {
                    out << "row " << row << " expected |" << want << "|\n       shown    |" << got << "|\n";
                    ++shown_rows;
                }
            }
            why = out.str();
            return false;
        }
    }
}

// Returns the exit status, 128 plus the signal number (137 for signal 9), or -1 when the limit
// passes first.
int Session::wait_exit(std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
        if (const std::optional<ptyrun::Ended> ended = run_.reap(false)) {
            // Picks up the output that was still in the terminal when the process ended.
            read_available(0);
            const int st = ended->raw_status;
            return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        }
        // Keeps the output flowing while waiting; a program whose terminal buffer is full would
        // block and never exit.
        read_available(5);
    }
    return -1;
}

// Collects output for the whole span and returns how many bytes came. They stay in pending_ and
// are part of the next take.
std::size_t Session::watch(std::chrono::milliseconds span) {
    const std::size_t before = pending_.size();
    const auto deadline = Clock::now() + span;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        // The remaining time is cut to whole milliseconds, so the watch ends when less than one is
        // left.
        if (left <= 0) break;
        read_available(static_cast<int>(left));
    }
    return pending_.size() - before;
}

Session::Taken Session::take() {
    Taken t;
    // The new vector is empty, so the swap also clears pending_ for the next step.
    t.bytes.swap(pending_);
    t.before = mark_;
    t.after = screen();
    // Has to run for every take, even if the result is not wanted, since it moves the replay
    // emulator on to the state in which the next bytes begin.
    t.classes = classify(t.bytes, t.before, t.after);
    mark_ = t.after;
    return t;
}

TermScreen Session::screen() const { return read_screen(vt_); }

// Feeds the bytes token by token to the replay emulator and asks for the cursor before each one,
// which tells the cell a glyph goes into. A glyph counts as changed when that cell differs between
// the two screens, not by what it held in the meantime.
ByteClasses Session::classify(const std::vector<char>& bytes, const TermScreen& before, const TermScreen& after) {
    ByteClasses out;
    VTermState* st = vterm_obtain_state(replay_);
    bool wrap_next = false;  // the last glyph went into column 80
    // A stretch of glyphs written over cells that stay as they were: writing
    // through is fine as long as it costs no more than moving over them.
    struct Through {
        int row = 0, next_column = 0, cells = 0;
        std::size_t bytes = 0;
    } through;
    auto end_through = [&] {
        // Six unchanged ASCII cells cost 6 bytes where CUF needs 4, so 2 are excess; three cells
        // cost 3 and give none.
        if (through.cells > 0 && through.bytes > counted(through.cells)) out.unchanged_excess += through.bytes - counted(through.cells);
        through = Through{};
    };
    std::size_t i = 0;
    while (i < bytes.size()) {
        const Token t = next_token(bytes.data() + i, bytes.size() - i);
        VTermPos pos;
        vterm_state_get_cursorpos(st, &pos);
        int column = pos.col + 1, row = pos.row + 1;
        // After a glyph in column 80 the emulator still reports that column, although the next
        // glyph goes to the start of the next row. In row 25 there is no row below, so the
        // reported position is kept.
        if (t.cls == TokenClass::text && wrap_next && row < 25) {
            column = 1;
            ++row;
        }
        vterm_input_write(replay_, bytes.data() + i, t.length);
        drain_output(replay_);
        switch (t.cls) {
        case TokenClass::text: {
            const bool changed = !looks_same(before.at(column, row), after.at(column, row));
            (changed ? out.text_changed : out.text_unchanged) += t.length;
            // A changed cell ends the stretch, and so does a glyph that does not directly follow
            // the last one.
            if (changed || through.row != row || through.next_column != column) end_through();
            if (!changed) {
                through.row = row;
                through.next_column = column + 1;
                ++through.cells;
                through.bytes += t.length;
            }
            wrap_next = column == 80;
            break;
        }
        case TokenClass::move: out.moves += t.length; wrap_next = false; end_through(); break;
        // A colour change does not move the cursor, so it ends neither the stretch nor the pending
        // wrap.
        case TokenClass::sgr: out.sgr += t.length; break;
        case TokenClass::erase: out.erase += t.length; wrap_next = false; end_through(); break;
        case TokenClass::other: out.other += t.length; break;
        }
        i += t.length;
    }
    // Settles a stretch that was still open when the bytes ran out.
    end_through();
    return out;
}

ProcStat Session::stat() const {
    ProcStat p;
    const std::string base = "/proc/" + std::to_string(pid());
    std::istringstream sched(read_file(base + "/schedstat"));
    // The first number of schedstat is the time spent on the CPU, in nanoseconds.
    sched >> p.cpu_ns;
    const std::string stat_text = read_file(base + "/stat");
    const auto close_paren = stat_text.rfind(')');
    if (close_paren != std::string::npos) {
        std::istringstream fields(stat_text.substr(close_paren + 2));
        std::string f;
        // Counting starts at 3 because the process id and the name have been cut off. Fields 14
        // and 15 are the user and system time in clock ticks, added together.
        for (int index = 3; fields >> f; ++index) {
            if (index == 14 || index == 15) p.ticks += std::strtoull(f.c_str(), nullptr, 10);
            if (index == 15) break;
        }
    }
    const std::string status = read_file(base + "/status");
    // The leading newline ties the name to the start of a line; without it the first search could
    // also match inside nonvoluntary_ctxt_switches.
    p.switches = status_field(status, "\nvoluntary_ctxt_switches:") + status_field(status, "\nnonvoluntary_ctxt_switches:");
    p.hwm_kib = status_field(status, "\nVmHWM:");
    p.rss_kib = status_field(status, "\nVmRSS:");
    return p;
}

}  // namespace bench
