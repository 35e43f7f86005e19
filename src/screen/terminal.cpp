// screen/terminal: the full screen on a real terminal, through ncursesw.
//
// The screen model is the truth and curses only mirrors it. present() hands
// curses just the cells that look different from what it was given last
// (`shown`; a blank counts only by its background, see blank_attribute), so
// a screen drawn again unchanged sends nothing but a cursor move. Every
// PC character is shown as its code page 437 glyph, or as an ASCII look-alike
// where the locale cannot show that glyph: no byte of the screen ever
// reaches the terminal as it is.
//
// The 80 x 25 screen stands in the middle of a larger terminal, the surround
// blank in the terminal's default colours. On a terminal of 24 rows, rows 1
// to 24 are shown and row 25, which holds only the version line, is laid
// over the bottom border: its non-blank cells replace the border's. A
// terminal smaller than 80 x 24 shows a notice instead, in which Esc or
// Ctrl-C end the input, and the whole screen again once it has been enlarged
// (read_key follows a resize, see below).
//
// Input is read a byte at a time (curses decodes the key sequences) and
// decoded in the locale's encoding here: a byte that starts no character of
// the locale is taken as the PC character of that code, so no input but the
// real end of it ends a run. Where the terminal supports it, bracketed paste
// is on and pasted text comes out marked; the cursor's shape follows the
// line editor's mode where terminfo has Ss (DECSCUSR).
//
// Signals while the full screen is open: SIGTERM, SIGINT and SIGQUIT give the
// terminal back at once and then end the process by the same signal; SIGHUP
// makes read_key report the end of input; SIGTSTP and SIGCONT make it give
// the terminal back and stop, and take it again after any stop. The handlers
// touch nothing but the terminal (a prepared byte string and the saved
// terminal modes) and flags that read_key looks at.
//
// A resize (SIGWINCH) is ours too, not curses': it is held back except while
// read_key waits for input, so it never cuts into curses' wait for the rest
// of a key sequence, and it is followed where it stands in the input: the
// keys that were there before it are taken at the old size. A key that
// arrives while the notice is shown is taken at the size the terminal has
// then, so a key typed just after the window was enlarged is not dropped.
#include "screen/terminal.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

#include "screen/terminal_curses.hpp"
#include "screen/terminal_attrs.hpp"
#include "screen/terminal_keys.hpp"
#include "screen/terminal_text.hpp"

namespace screen::terminal {

namespace {

constexpr std::size_t cell_count = screen_columns * screen_rows;
// Most of the screen is program text, light green on black (see prepare_colors).
constexpr std::uint8_t common_attribute = 10;
constexpr int escape_delay_ms = 25;  // a lone Esc answers after this long
constexpr int escape = 27;
constexpr std::uint16_t ctrl_c = 3;
// A paste whose end mark has not come after this pause has ended.
constexpr int paste_pause_ms = 1000;
// DECSCUSR styles: the terminal's own, blinking underline, blinking block.
constexpr std::array<int, 3> cursor_styles{0, 3, 1};

constexpr std::string_view too_small_notice =
    "Enlarge the window to 80 x 24, or press Esc to leave without saving.";

// Curses attributes and colour pair of one PC attribute byte.
struct Style {
    attr_t attrs = A_NORMAL;
    short pair = 0;
    bool ready = false;  // made on first use
};

constexpr std::array handled_signals{SIGTERM, SIGINT, SIGQUIT, SIGHUP, SIGTSTP, SIGCONT, SIGWINCH};

struct Session {
    SCREEN* screen = nullptr;                 // the curses screen; null while closed
    std::string failure;                      // why the last open() failed
    ColorMode colors = ColorMode::none;
    std::array<wchar_t, 256> glyphs{};        // what each PC character shows as
    std::array<Style, 256> styles{};          // per PC attribute byte
    std::array<short, 16 * 8> pairs{};        // pair of foreground * 8 + background; -1 = none yet
    int next_pair = 1;                        // next free colour pair
    std::array<Cell, cell_count> latest{};    // the cells of the last present()
    int cursor_column = 1;                    // its cursor, 1..80
    int cursor_row = 1;                       // 1..25
    std::array<Cell, cell_count> shown{};     // the cells as curses holds them (as_shown)
    bool shown_valid = false;                 // false: curses holds something else
    bool surround = false;                    // the terminal is larger than the screen

    // Where the screen stands on the terminal.
    bool too_small = false;                   // the terminal is under 80 x 24
    int rows_shown = screen_rows;             // 25, or 24 with row 25 over the border
    int top = 0;                              // terminal row of screen row 1, from 0
    int left = 0;                             // terminal column of screen column 1, from 0

    // Modes beyond curses'.
    bool alternate_screen = true;             // smcup/rmcup keep the shell's screen
    std::string clear_screen;                 // the terminal's clear, for leaving without them
    std::string paste_on;                     // bracketed paste; empty where unsupported
    std::string paste_off;
    bool in_paste = false;                    // between the paste marks
    std::string cursor_style;                 // Ss, or empty
    CursorShape shape_wanted = CursorShape::normal;
    CursorShape shape_sent = CursorShape::normal;
    bool shape_changed = false;               // the user's shape must come back at the end

    // Used by the signal handlers.
    std::array<char, 256> leave_bytes{};      // give the terminal back: attributes, cursor, keypad, screen
    std::size_t leave_size = 0;
    termios shell_modes{};                    // the terminal's modes before we opened it
    bool have_shell_modes = false;
    int wake_read = -1;                       // a pipe that a hang-up writes into,
    int wake_write = -1;                      // so that a waiting read_key wakes up
    volatile std::sig_atomic_t hung_up = 0;
    volatile std::sig_atomic_t stop_asked = 0;  // SIGTSTP: give the terminal back and stop
    volatile std::sig_atomic_t resumed = 0;     // SIGCONT: take the full screen again
    volatile std::sig_atomic_t resized = 0;     // SIGWINCH: follow the terminal's size
    std::array<struct sigaction, handled_signals.size()> previous{};  // dispositions to restore
    sigset_t outer_mask{};                    // the signal mask outside the full screen
};

Session session;

WINDOW* window() { return stdscr; }  // curses' standard screen
int lines() { return LINES; }        // the terminal's size as curses has it
int columns() { return COLS; }

// ---- signals ----------------------------------------------------------------

void give_back_at_once() {
    const ssize_t written = ::write(STDOUT_FILENO, session.leave_bytes.data(), session.leave_size);
    (void)written;  // nothing more can be done from a handler
    if (session.have_shell_modes) ::tcsetattr(STDIN_FILENO, TCSANOW, &session.shell_modes);
}

// SA_RESETHAND has made the action the default again; the signal raised here
// stays pending until the handler returns, and then ends the process.
void on_fatal_signal(int sig) {
    give_back_at_once();
    std::raise(sig);
}

void wake_up() {
    const char byte = 0;
    const ssize_t written = ::write(session.wake_write, &byte, 1);
    (void)written;  // the pipe is non-blocking; one byte in it is enough
}

// The interrupted code may be about to look at errno, so it is kept.
void on_hangup(int) {
    const int saved_errno = errno;
    session.hung_up = 1;
    wake_up();
    errno = saved_errno;
}

// Runs only while read_key waits (SIGWINCH is held back elsewhere), which
// the signal interrupts.
void on_resize(int) { session.resized = 1; }

void on_job_control(int sig) {
    const int saved_errno = errno;
    if (sig == SIGTSTP) {
        session.stop_asked = 1;
    } else {
        session.resumed = 1;
    }
    wake_up();
    errno = saved_errno;
}

void install_handlers() {
    for (std::size_t i = 0; i < handled_signals.size(); ++i) {
        const int sig = handled_signals[i];
        struct sigaction action {};
        sigemptyset(&action.sa_mask);
        for (int other : handled_signals) sigaddset(&action.sa_mask, other);
        if (sig == SIGHUP) {
            action.sa_handler = on_hangup;  // no SA_RESTART: a waiting poll() returns
        } else if (sig == SIGTSTP || sig == SIGCONT) {
            action.sa_handler = on_job_control;
        } else if (sig == SIGWINCH) {
            action.sa_handler = on_resize;
        } else {
            action.sa_handler = on_fatal_signal;
            action.sa_flags = SA_RESETHAND;
        }
        sigaction(sig, nullptr, &session.previous[i]);
        // A signal ignored by whoever started us stays ignored.
        if (session.previous[i].sa_handler == SIG_IGN) continue;
        sigaction(sig, &action, nullptr);
    }
}

void restore_handlers() {
    for (std::size_t i = 0; i < handled_signals.size(); ++i)
        sigaction(handled_signals[i], &session.previous[i], nullptr);
}

// Holds the handled signals back while the full screen opens, so that none
// reaches a handler before the bytes it writes are ready. Returns the signal
// mask to put back afterwards.
sigset_t hold_signals() {
    sigset_t held;
    sigemptyset(&held);
    for (int sig : handled_signals) sigaddset(&held, sig);
    sigset_t previous;
    sigprocmask(SIG_BLOCK, &held, &previous);
    return previous;
}

// `mask` with SIGWINCH held back (held) or let through.
sigset_t with_resize(sigset_t mask, bool held) {
    if (held) {
        sigaddset(&mask, SIGWINCH);
    } else {
        sigdelset(&mask, SIGWINCH);
    }
    return mask;
}

bool has_capability(const char* name) {
    const char* value = ::tigetstr(name);
    return value != nullptr && value != reinterpret_cast<char*>(-1) && *value != '\0';
}

// A terminfo string without its padding marks ($<5>), for writing it raw.
void append_capability(std::string& out, const char* name) {
    if (!has_capability(name)) return;
    for (const char* p = ::tigetstr(name); *p != '\0'; ++p) {
        if (p[0] == '$' && p[1] == '<') {
            const char* end = std::strchr(p, '>');
            if (end != nullptr) {
                p = end;
                continue;
            }
        }
        out.push_back(*p);
    }
}

std::string capability_text(const char* name) {
    std::string text;
    append_capability(text, name);
    return text;
}

// The cursor in one of the DECSCUSR styles; empty without Ss.
std::string cursor_style_bytes(CursorShape shape) {
    if (session.cursor_style.empty()) return {};
    const char* bytes = ::tiparm(session.cursor_style.c_str(), cursor_styles[static_cast<std::size_t>(shape)]);
    return bytes != nullptr ? bytes : "";
}

// Our own modes off again: bracketed paste, and the user's cursor shape.
std::string own_modes_off() {
    std::string bytes = session.paste_off;
    if (session.shape_changed) bytes += cursor_style_bytes(CursorShape::normal);
    return bytes;
}

// What the signal handlers write. Without an alternate screen the frame
// would stay on the shell's screen, so it is cleared.
void prepare_leave_bytes() {
    std::string bytes = own_modes_off();
    for (const char* name : {"op", "sgr0", "rmkx", "rmcup", "cnorm"}) append_capability(bytes, name);
    if (!session.alternate_screen) bytes += session.clear_screen;
    const sigset_t previous = hold_signals();
    session.leave_size = std::min(bytes.size(), session.leave_bytes.size());
    std::copy_n(bytes.begin(), session.leave_size, session.leave_bytes.begin());
    sigprocmask(SIG_SETMASK, &previous, nullptr);
}

// Bracketed paste where terminfo tells how (BE, BD), else on the terminals
// known to have it (the xterm family and tmux) with the standard sequences.
void prepare_paste_mode() {
    session.paste_on = capability_text("BE");
    session.paste_off = capability_text("BD");
    if (session.paste_on.empty() || session.paste_off.empty()) {
        const char* type = std::getenv("TERM");
        const std::string_view name = type != nullptr ? type : "";
        const bool known = name.starts_with("xterm") || name.starts_with("tmux");
        session.paste_on = known ? "\033[?2004h" : "";
        session.paste_off = known ? "\033[?2004l" : "";
    }
    if (session.paste_on.empty()) return;
    const std::string start = has_capability("PS") ? capability_text("PS") : "\033[200~";
    const std::string end = has_capability("PE") ? capability_text("PE") : "\033[201~";
    ::define_key(start.c_str(), terminal_key_paste_start);
    ::define_key(end.c_str(), terminal_key_paste_end);
}

void prepare_modes() {
    session.alternate_screen = has_capability("smcup") && has_capability("rmcup");
    session.clear_screen = capability_text("clear");
    session.cursor_style = has_capability("Ss") ? ::tigetstr("Ss") : "";
    session.shape_wanted = session.shape_sent = CursorShape::normal;
    session.shape_changed = false;
    session.in_paste = false;
    prepare_paste_mode();
}

void close_wake_pipe() {
    if (session.wake_read >= 0) ::close(session.wake_read);
    if (session.wake_write >= 0) ::close(session.wake_write);
    session.wake_read = session.wake_write = -1;
}

// ---- set-up ----------------------------------------------------------------

ColorMode choose_colors() {
    const char* no_color = std::getenv("NO_COLOR");
    if ((no_color != nullptr && *no_color != '\0') || !::has_colors()) return ColorMode::none;
    if (::start_color() == ERR) return ColorMode::none;
    return COLORS >= 16 ? ColorMode::sixteen : ColorMode::eight;
}

// Sequences bound to keys beyond what terminfo tells. `replace` takes a
// sequence over from another binding (Ctrl with the arrows has no curses
// name, so whatever code curses gave it is of no use to us).
struct KeyBinding {
    const char* capability;  // terminfo name of the sequence, or null
    const char* sequence;    // the sequence itself when there is no capability
    int code;
    bool replace;
};

constexpr std::array key_bindings{
    KeyBinding{"kLFT5", nullptr, terminal_key_ctrl_left, true},
    KeyBinding{nullptr, "\033[1;5D", terminal_key_ctrl_left, true},   // xterm
    KeyBinding{nullptr, "\033[5D", terminal_key_ctrl_left, true},     // older xterm, screen
    KeyBinding{nullptr, "\033Od", terminal_key_ctrl_left, true},      // rxvt
    KeyBinding{"kRIT5", nullptr, terminal_key_ctrl_right, true},
    KeyBinding{nullptr, "\033[1;5C", terminal_key_ctrl_right, true},
    KeyBinding{nullptr, "\033[5C", terminal_key_ctrl_right, true},
    KeyBinding{nullptr, "\033Oc", terminal_key_ctrl_right, true},
    KeyBinding{nullptr, "\033[1~", KEY_HOME, false},  // VT220 style
    KeyBinding{nullptr, "\033[7~", KEY_HOME, false},  // rxvt
    KeyBinding{nullptr, "\033[H", KEY_HOME, false},   // cursor keys in normal mode
    KeyBinding{nullptr, "\033OH", KEY_HOME, false},   // and in application mode
    KeyBinding{nullptr, "\033[4~", KEY_END, false},
    KeyBinding{nullptr, "\033[8~", KEY_END, false},
    KeyBinding{nullptr, "\033[F", KEY_END, false},
    KeyBinding{nullptr, "\033OF", KEY_END, false},
    // The VT220 editing keys and function keys, which many terminals send
    // under a TERM (vt100) whose description lacks them.
    KeyBinding{nullptr, "\033[2~", KEY_IC, false},
    KeyBinding{nullptr, "\033[3~", KEY_DC, false},
    KeyBinding{nullptr, "\033[5~", KEY_PPAGE, false},
    KeyBinding{nullptr, "\033[6~", KEY_NPAGE, false},
    KeyBinding{nullptr, "\033[15~", KEY_F(5), false},
    KeyBinding{nullptr, "\033[17~", KEY_F(6), false},
    KeyBinding{nullptr, "\033[18~", KEY_F(7), false},
    KeyBinding{nullptr, "\033[19~", KEY_F(8), false},
    KeyBinding{nullptr, "\033[20~", KEY_F(9), false},
    KeyBinding{nullptr, "\033[21~", KEY_F(10), false},
    // The keypad's arrows in application mode (xterm, rxvt), which curses
    // knows only by their extended names.
    KeyBinding{"ka2", nullptr, KEY_UP, true},
    KeyBinding{"kb1", nullptr, KEY_LEFT, true},
    KeyBinding{"kb3", nullptr, KEY_RIGHT, true},
    KeyBinding{"kc2", nullptr, KEY_DOWN, true},
};

void bind_keys() {
    for (const KeyBinding& binding : key_bindings) {
        const char* sequence = binding.sequence;
        if (binding.capability != nullptr) {
            if (!has_capability(binding.capability)) continue;
            sequence = ::tigetstr(binding.capability);
        }
        const int bound = ::key_defined(sequence);
        if (bound == binding.code || bound < 0) continue;  // ours already, or a prefix of longer keys
        if (bound > 0) {
            if (!binding.replace) continue;
            ::define_key(sequence, 0);
        }
        ::define_key(sequence, binding.code);
    }
}

// Curses on the terminal of standard input and output, in the modes this
// program needs; null when the terminal's type is unknown or it cannot place
// its cursor.
SCREEN* start_curses() {
    SCREEN* screen = ::newterm(nullptr, stdout, stdin);
    if (screen == nullptr) return nullptr;
    ::set_term(screen);
    if (!has_capability("cup")) {
        ::endwin();
        ::delscreen(screen);
        return nullptr;
    }
    ::raw();          // Ctrl-C, Ctrl-S, Ctrl-Z and the rest arrive as characters
    ::noecho();
    ::nonl();         // Enter arrives as 13
    ::keypad(window(), TRUE);
    ::typeahead(-1);  // every update is finished, also when keys are waiting
    if (std::getenv("ESCDELAY") == nullptr) ::set_escdelay(escape_delay_ms);
    return screen;
}

std::string open_failure_for_terminal_type() {
    const char* type = std::getenv("TERM");
    if (type == nullptr || *type == '\0') return "kvxcfg: the full screen needs the terminal's type in TERM.";
    return std::string("kvxcfg: the terminal type \"") + type + "\" is unknown or cannot show the full screen.";
}

// ---- drawing ----------------------------------------------------------------

short& pair_slot(const CellStyle& style) {
    return session.pairs[static_cast<std::size_t>(style.foreground * 8 + style.background)];
}

// The colour pair of a style's colours, made on first use; -1 when curses has no pair left.
short pair_for(const CellStyle& style) {
    short& pair = pair_slot(style);
    if (pair < 0 && session.next_pair < COLOR_PAIRS && session.next_pair <= SHRT_MAX) {
        pair = static_cast<short>(session.next_pair++);
        ::init_pair(pair, static_cast<short>(style.foreground), static_cast<short>(style.background));
    }
    return pair;
}

// Colours for the current size. Where the screen fills the terminal, the
// program text's colours are made curses' normal colours (pair 0): curses
// falls back to its normal attributes at the end of every update, and text in
// them then needs no attribute change at all. Where a surround shows, pair 0
// must be the terminal's own colours, and the text gets a pair of its own.
void prepare_colors(bool surround) {
    session.styles = {};
    session.pairs.fill(-1);
    session.next_pair = 1;
    session.surround = surround;
    if (session.colors == ColorMode::none) return;
    if (surround) {
        ::use_default_colors();
        return;
    }
    const CellStyle common = map_attribute(common_attribute, session.colors);
    if (::assume_default_colors(common.foreground, common.background) == OK) pair_slot(common) = 0;
}

bool needs_surround() { return lines() > session.rows_shown || columns() > screen_columns; }

attr_t curses_attrs(const CellStyle& style) {
    attr_t attrs = A_NORMAL;
    if (style.bold) attrs |= A_BOLD;
    if (style.reverse) attrs |= A_REVERSE;
    if (style.blink) attrs |= A_BLINK;
    return attrs;
}

const Style& style_of(std::uint8_t attribute) {
    Style& style = session.styles[attribute];
    if (style.ready) return style;
    CellStyle cell = map_attribute(attribute, session.colors);
    if (session.colors != ColorMode::none) {
        style.pair = pair_for(cell);
        // Out of colour pairs: show this attribute as a terminal without colours would.
        if (style.pair < 0) {
            style.pair = 0;
            cell = map_attribute(attribute, ColorMode::none);
        }
    }
    style.attrs = curses_attrs(cell);
    style.ready = true;
    return style;
}

void put_cell(int column, int row, Cell cell) {
    const Style& style = style_of(cell.attr);
    const std::array<wchar_t, 2> text{session.glyphs[cell.ch], L'\0'};
    cchar_t shown_cell{};
    ::setcchar(&shown_cell, text.data(), style.attrs, style.pair, nullptr);
    ::mvwadd_wchnstr(window(), session.top + row - 1, session.left + column - 1, &shown_cell, 1);
}

// The notice from the top-left corner, broken at blanks to the width.
void draw_notice() {
    ::werase(window());
    const auto width = static_cast<std::size_t>(std::max(columns(), 1));
    std::string_view rest = too_small_notice;
    for (int row = 0; !rest.empty() && row < lines(); ++row) {
        std::size_t take = rest.size();
        if (take > width) {
            const std::size_t blank = rest.rfind(' ', width);
            take = blank != std::string_view::npos && blank > 0 ? blank : width;
        }
        ::mvwaddnstr(window(), row, 0, rest.data(), static_cast<int>(take));
        rest.remove_prefix(take);
        while (rest.starts_with(' ')) rest.remove_prefix(1);
    }
    ::wnoutrefresh(window());
    ::doupdate();
    session.shown_valid = false;
}

// Where the screen goes on a terminal of the current size.
void place_screen() {
    session.too_small = lines() < screen_rows - 1 || columns() < screen_columns;
    session.rows_shown = lines() >= screen_rows ? screen_rows : screen_rows - 1;
    session.top = std::max(0, (lines() - screen_rows) / 2);
    session.left = std::max(0, (columns() - screen_columns) / 2);
}

bool blank_glyph(Cell cell) { return session.glyphs[cell.ch] == L' '; }

// The cell the terminal shows at (column, row): on 24 rows the text of row
// 25, from its first to its last non-blank cell, stands over the bottom
// border.
Cell screen_cell(int column, int row) {
    const Cell cell = session.latest[cell_index(column, row)];
    if (session.rows_shown == screen_rows || row != session.rows_shown) return cell;
    const auto below = [](int c) { return session.latest[cell_index(c, screen_rows)]; };
    int first = 1;
    int last = screen_columns;
    while (first <= last && blank_glyph(below(first))) ++first;
    while (last >= first && blank_glyph(below(last))) --last;
    return column >= first && column <= last ? below(column) : cell;
}

void send_cursor_shape() {
    if (session.cursor_style.empty() || session.shape_wanted == session.shape_sent) return;
    write_all(STDOUT_FILENO, cursor_style_bytes(session.shape_wanted));
    session.shape_sent = session.shape_wanted;
    if (!session.shape_changed) {
        session.shape_changed = true;
        prepare_leave_bytes();
    }
}

// The cell as the terminal is to show it: a blank (any character whose glyph
// is a blank) becomes a blank in the attribute it can be told apart by.
Cell as_shown(Cell cell) {
    if (session.glyphs[cell.ch] != L' ') return cell;
    return Cell{' ', blank_attribute(cell.attr, common_attribute)};
}

// Gives curses the cells of `latest` that it does not show yet, places the
// cursor and updates the terminal.
void draw() {
    if (session.too_small) {
        draw_notice();
        return;
    }
    for (int row = 1; row <= session.rows_shown; ++row) {
        for (int column = 1; column <= screen_columns; ++column) {
            const std::size_t i = cell_index(column, row);
            const Cell cell = as_shown(screen_cell(column, row));
            if (session.shown_valid && cell == session.shown[i]) continue;
            put_cell(column, row, cell);
            session.shown[i] = cell;
        }
    }
    session.shown_valid = true;
    const int cursor_row = std::min(session.cursor_row, session.rows_shown);
    ::wmove(window(), session.top + cursor_row - 1, session.left + session.cursor_column - 1);
    ::wnoutrefresh(window());
    ::doupdate();
    send_cursor_shape();
}

// Curses takes the terminal's size as it is now (a resize counts from here
// on). True when that size differs from the one curses had.
bool follow_terminal_size() {
    session.resized = 0;
    winsize size{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) return false;
    if (size.ws_row == lines() && size.ws_col == columns()) return false;
    ::resize_term(size.ws_row, size.ws_col);
    return true;
}

// After a resize the terminal's content is unknown: clear it and draw all.
void redraw_after_resize() {
    place_screen();
    if (needs_surround() != session.surround) prepare_colors(needs_surround());
    ::werase(window());
    ::clearok(curscr, TRUE);
    session.shown_valid = false;
    draw();
}

// ---- job control ------------------------------------------------------------

// SIGTSTP: the terminal back as the shell had it, then stopped by the same
// signal, so that the shell sees the job stop. (In an orphaned process group
// the system drops it, and the run goes on at once.)
void stop_for_shell() {
    session.stop_asked = 0;
    write_all(STDOUT_FILENO, own_modes_off());
    ::endwin();
    struct sigaction ours {};
    struct sigaction stop {};
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGTSTP, &stop, &ours);
    sigset_t tstp;
    sigemptyset(&tstp);
    sigaddset(&tstp, SIGTSTP);
    sigset_t previous;
    sigprocmask(SIG_UNBLOCK, &tstp, &previous);
    std::raise(SIGTSTP);
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    sigaction(SIGTSTP, &ours, nullptr);
    session.resumed = 1;
}

// After any stop the shell has had the terminal: its modes, perhaps its
// size and screen. The full screen is taken again and drawn whole.
void take_back() {
    session.resumed = 0;
    if (::isendwin() == FALSE) ::endwin();  // stopped from outside (SIGSTOP): curses still thinks it runs
    follow_terminal_size();
    write_all(STDOUT_FILENO, session.paste_on);
    session.in_paste = false;
    session.shape_sent = CursorShape::normal;
    if (session.shape_changed) write_all(STDOUT_FILENO, cursor_style_bytes(CursorShape::normal));
    redraw_after_resize();  // the first update after endwin puts curses' modes back
}

// ---- input ------------------------------------------------------------------

enum class Wait : std::uint8_t { input, interrupted, quiet, ended };

void drain_wake_pipe() {
    std::array<char, 64> bytes{};
    while (::read(session.wake_read, bytes.data(), bytes.size()) > 0) {
    }
}

// Blocks (no wake-ups but the timeout, -1 for none) until input arrives, a
// signal interrupts, or input has ended or hung up. A resize held back
// until now interrupts it at once.
Wait wait_for_input(int timeout_ms) {
    std::array<pollfd, 2> fds{pollfd{STDIN_FILENO, POLLIN, 0}, pollfd{session.wake_read, POLLIN, 0}};
    timespec timeout{timeout_ms / 1000, static_cast<long>(timeout_ms % 1000) * 1000000L};
    sigset_t mask;
    sigprocmask(SIG_SETMASK, nullptr, &mask);
    const sigset_t waiting = with_resize(mask, false);
    const int ready = ::ppoll(fds.data(), fds.size(), timeout_ms >= 0 ? &timeout : nullptr, &waiting);
    if (ready < 0) return errno == EINTR ? Wait::interrupted : Wait::ended;
    if (ready == 0) return Wait::quiet;
    if (fds[1].revents != 0) {
        drain_wake_pipe();
        return session.hung_up ? Wait::ended : Wait::interrupted;
    }
    if ((fds[0].revents & POLLIN) != 0) return Wait::input;
    return Wait::ended;  // POLLHUP, POLLERR or POLLNVAL
}

// The next input from curses: a byte (0..255), a key code, or ERR once input
// has ended. Stops and continues the run as the signals ask on the way.
int next_input() {
    for (;;) {
        if (session.hung_up) return ERR;
        if (session.stop_asked) stop_for_shell();
        if (session.resumed) take_back();
        ::wtimeout(window(), 0);
        int got = ::wgetch(window());  // input curses holds already
        if (got != ERR) return got;
        if (session.resized) {  // after the input that came before it
            follow_terminal_size();
            return KEY_RESIZE;
        }
        switch (wait_for_input(session.in_paste ? paste_pause_ms : -1)) {
        case Wait::ended: return ERR;
        case Wait::interrupted: continue;  // perhaps a resize: followed above
        case Wait::quiet: session.in_paste = false; continue;
        case Wait::input: break;
        }
        ::wtimeout(window(), -1);
        errno = 0;
        got = ::wgetch(window());
        // A blocking read that yields nothing has met the end of input or an
        // error (EIO after a hang-up), unless a signal interrupted it.
        if (got != ERR) return got;
        if (errno != EINTR) return ERR;
    }
}

// The byte that follows at once, or within the escape delay; ERR if none.
int following_input() {
    ::wtimeout(window(), 0);
    const int got = ::wgetch(window());
    if (got != ERR) return got;
    pollfd fd{STDIN_FILENO, POLLIN, 0};
    if (::poll(&fd, 1, escape_delay_ms) <= 0) return ERR;
    return ::wgetch(window());
}

bool is_key_code(int got) { return got > 0xFF; }

// Puts input back to be read again, the last first.
void read_again(std::string_view bytes) {
    for (std::size_t i = bytes.size(); i-- > 0;) ::ungetch(static_cast<unsigned char>(bytes[i]));
}

// A typed character from its first byte in the locale's encoding. A byte that
// starts no character is the PC character of that code (as a Latin-1 or DOS
// terminal meant it); what followed it is read again.
std::optional<std::uint16_t> read_character(int first) {
    std::string bytes(1, static_cast<char>(first));
    for (;;) {
        const TypedChar typed = decode_typed(bytes);
        if (typed.kind == TypedChar::Kind::character) return translate_char(typed.ch);
        if (typed.kind == TypedChar::Kind::incomplete && bytes.size() < MB_LEN_MAX) {
            const int next = following_input();
            if (next != ERR && !is_key_code(next)) {
                bytes.push_back(static_cast<char>(next));
                continue;
            }
            if (next != ERR) ::ungetch(next);
        }
        read_again(std::string_view(bytes).substr(1));
        return static_cast<std::uint8_t>(bytes[0]);
    }
}

// The rest of an escape sequence that curses did not recognise: a control
// sequence (ESC [) up to its final byte, or the one byte after ESC O. What
// cannot belong to it (a control character, a key, a resize) ends it and is
// read again; so does a pause longer than the escape delay.
void skip_sequence(int introducer) {
    for (;;) {
        const int got = following_input();
        if (got == ERR) return;
        if (got >= 0x40 && got <= 0x7E) return;  // the final byte
        if (introducer == 'O' || got < 0x20 || got > 0x3F) {
            ::ungetch(got);
            return;
        }
    }
}

// Esc has arrived: alone it is Esc; followed at once by a key it is Alt with
// that key.
std::optional<std::uint16_t> read_after_escape() {
    ::wtimeout(window(), 0);
    const int next = ::wgetch(window());
    if (next == ERR) return static_cast<std::uint16_t>(escape);
    if (next == '[' || next == 'O') {
        skip_sequence(next);
        return std::nullopt;
    }
    if (next < 0x80)
        if (const auto alt = translate_alt(static_cast<char32_t>(next))) return alt;
    // Esc and then another Esc, a key, or a key that has no Alt form (Enter,
    // a blank): both count.
    ::ungetch(next);
    return static_cast<std::uint16_t>(escape);
}

// One input as a PC key; nullopt for input that makes none (and for the
// paste marks, which switch the paste state).
std::optional<std::uint16_t> decode_input(int got) {
    if (got == KEY_RESIZE) {
        redraw_after_resize();
        return std::nullopt;
    }
    if (got == terminal_key_paste_start || got == terminal_key_paste_end) {
        session.in_paste = got == terminal_key_paste_start;
        return std::nullopt;
    }
    if (is_key_code(got)) return translate_key(got);
    // Pasted text holds no keys: an Esc in it is the character.
    if (got == escape && !session.in_paste) return read_after_escape();
    return read_character(got);
}

// ---- leaving ----------------------------------------------------------------

// Rows 1..rows of the grid as the glyphs they showed, trailing blanks cut.
std::string kept_text(const Grid& grid, int rows) {
    std::string text;
    for (int row = 1; row <= rows; ++row) {
        std::string line;
        for (int column = 1; column <= screen_columns; ++column)
            line.push_back(static_cast<char>(grid.cells[cell_index(column, row)].ch));
        while (!line.empty() && session.glyphs[static_cast<std::uint8_t>(line.back())] == L' ') line.pop_back();
        text += line + '\n';
    }
    return terminal_text(text);
}

// Everything the open curses screen needs before the first present().
void prepare_session() {
    session.colors = choose_colors();
    place_screen();
    prepare_colors(needs_surround());
    session.glyphs = terminal_glyphs();
    bind_keys();
    prepare_modes();
    prepare_leave_bytes();
    write_all(STDOUT_FILENO, session.paste_on);
    session.shown_valid = false;
}

}  // namespace

bool open() {
    if (session.screen != nullptr) return true;
    session.failure.clear();
    if (::isatty(STDIN_FILENO) == 0 || ::isatty(STDOUT_FILENO) == 0) {
        session.failure = "kvxcfg: the full screen needs a terminal on standard input and output.";
        return false;
    }
    std::setlocale(LC_CTYPE, "");
    std::array<int, 2> wake{};
    if (::pipe2(wake.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
        session.failure = "kvxcfg: cannot open the full screen (out of file descriptors).";
        return false;
    }
    session.wake_read = wake[0];
    session.wake_write = wake[1];
    session.hung_up = 0;
    session.stop_asked = 0;
    session.resumed = 0;
    session.have_shell_modes = ::tcgetattr(STDIN_FILENO, &session.shell_modes) == 0;
    // Ours before curses starts, so that curses leaves these signals to us.
    const sigset_t signal_mask = hold_signals();
    install_handlers();
    session.screen = start_curses();
    if (session.screen == nullptr) {
        restore_handlers();
        sigprocmask(SIG_SETMASK, &signal_mask, nullptr);
        close_wake_pipe();
        session.failure = open_failure_for_terminal_type();
        return false;
    }
    prepare_session();
    session.outer_mask = signal_mask;
    session.resized = 0;
    const sigset_t open_mask = with_resize(signal_mask, true);
    sigprocmask(SIG_SETMASK, &open_mask, nullptr);
    return true;
}

std::string_view open_failure() { return session.failure; }

void present(const Grid& grid, CursorShape shape) {
    if (session.screen == nullptr) return;
    session.latest = grid.cells;
    session.shape_wanted = shape;
    session.cursor_column = std::clamp(grid.column, 1, screen_columns);
    session.cursor_row = std::clamp(grid.row, 1, screen_rows);
    draw();
}

std::optional<ConsoleKey> read_key() {
    if (session.screen == nullptr) return std::nullopt;
    for (;;) {
        const int got = next_input();
        if (got == ERR) return std::nullopt;
        const std::optional<std::uint16_t> code = decode_input(got);
        if (!code) continue;
        const ConsoleKey key{*code, session.in_paste};
        if (!session.too_small) return key;
        // The notice. A key read after the window has been enlarged belongs
        // to the full screen, though the resize is not followed yet.
        if (follow_terminal_size()) {
            redraw_after_resize();
            if (!session.too_small) return key;
        }
        // Esc or Ctrl-C leave, keys typed while the screen cannot be seen are
        // dropped.
        if (!key.pasted && (key.code == escape || key.code == ctrl_c)) return std::nullopt;
    }
}

void close(const Grid& grid, int keep_rows) {
    if (session.screen == nullptr) return;
    restore_handlers();
    sigprocmask(SIG_SETMASK, &session.outer_mask, nullptr);
    write_all(STDOUT_FILENO, own_modes_off());
    ::endwin();
    ::delscreen(session.screen);
    session.screen = nullptr;
    close_wake_pipe();
    // Without an alternate screen the frame would stay: the shell gets a
    // cleared screen, with the kept rows from its top.
    if (!session.alternate_screen) {
        std::fflush(stdout);
        write_all(STDOUT_FILENO, session.clear_screen);
    }
    if (keep_rows > 0) {
        std::fflush(stdout);
        write_all(STDOUT_FILENO, kept_text(grid, std::min(keep_rows, screen_rows)));
    }
}

}  // namespace screen::terminal
