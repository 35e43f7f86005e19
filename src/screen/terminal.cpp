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
// The 80 x 25 screen stands at the terminal's top-left corner. A terminal
// smaller than that shows a notice instead, and the whole screen again once
// it has been enlarged (curses reports the resize as KEY_RESIZE).
//
// Signals while the full screen is open: SIGTERM, SIGINT and SIGQUIT give the
// terminal back at once and then end the process by the same signal; SIGHUP
// makes read_key report the end of input. The handlers touch nothing but the
// terminal (a prepared byte string and the saved terminal modes).
#include "screen/terminal.hpp"

#include <fcntl.h>
#include <poll.h>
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
#include "screen/terminal_motion.hpp"
#include "screen/terminal_keys.hpp"
#include "screen/terminal_text.hpp"

namespace screen::terminal {

namespace {

constexpr std::size_t cell_count = screen_columns * screen_rows;
// Most of the screen is program text, light green on black. Its colours are
// made curses' normal colours (pair 0): curses falls back to its normal
// attributes at the end of every update, and text in them then needs no
// attribute change at all.
constexpr std::uint8_t common_attribute = 10;
constexpr int escape_delay_ms = 25;  // a lone Esc answers after this long
constexpr wint_t escape = 27;

// Curses attributes and colour pair of one PC attribute byte.
struct Style {
    attr_t attrs = A_NORMAL;
    short pair = 0;
    bool ready = false;  // made on first use
};

constexpr std::array handled_signals{SIGTERM, SIGINT, SIGQUIT, SIGHUP};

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
    bool too_small = false;                   // the terminal is under 80 x 25

    // Used by the signal handlers.
    std::array<char, 256> leave_bytes{};      // give the terminal back: attributes, cursor, keypad, screen
    std::size_t leave_size = 0;
    termios shell_modes{};                    // the terminal's modes before we opened it
    bool have_shell_modes = false;
    int wake_read = -1;                       // a pipe that a hang-up writes into,
    int wake_write = -1;                      // so that a waiting read_key wakes up
    volatile std::sig_atomic_t hung_up = 0;
    std::array<struct sigaction, handled_signals.size()> previous{};  // dispositions to restore
};

Session session;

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

// The interrupted code may be about to look at errno, so it is kept.
void on_hangup(int) {
    const int saved_errno = errno;
    session.hung_up = 1;
    const char byte = 0;
    const ssize_t written = ::write(session.wake_write, &byte, 1);
    (void)written;  // the pipe is non-blocking; one byte in it is enough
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

bool has_capability(const char* name) {
    const char* value = tigetstr(name);
    return value != nullptr && value != reinterpret_cast<char*>(-1) && *value != '\0';
}

// A terminfo string without its padding marks ($<5>), for writing it raw.
void append_capability(std::string& out, const char* name) {
    if (!has_capability(name)) return;
    for (const char* p = tigetstr(name); *p != '\0'; ++p) {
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

void prepare_leave_bytes() {
    std::string bytes;
    for (const char* name : {"op", "sgr0", "rmkx", "rmcup", "cnorm"}) append_capability(bytes, name);
    session.leave_size = std::min(bytes.size(), session.leave_bytes.size());
    std::copy_n(bytes.begin(), session.leave_size, session.leave_bytes.begin());
}

void close_wake_pipe() {
    if (session.wake_read >= 0) ::close(session.wake_read);
    if (session.wake_write >= 0) ::close(session.wake_write);
    session.wake_read = session.wake_write = -1;
}

// ---- set-up ----------------------------------------------------------------

ColorMode choose_colors() {
    const char* no_color = std::getenv("NO_COLOR");
    if ((no_color != nullptr && *no_color != '\0') || !has_colors()) return ColorMode::none;
    if (start_color() == ERR) return ColorMode::none;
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
};

void bind_keys() {
    for (const KeyBinding& binding : key_bindings) {
        const char* sequence = binding.sequence;
        if (binding.capability != nullptr) {
            if (!has_capability(binding.capability)) continue;
            sequence = tigetstr(binding.capability);
        }
        const int bound = key_defined(sequence);
        if (bound == binding.code || bound < 0) continue;  // ours already, or a prefix of longer keys
        if (bound > 0) {
            if (!binding.replace) continue;
            define_key(sequence, 0);
        }
        define_key(sequence, binding.code);
    }
}

// Curses on the terminal of standard input and output, in the modes this
// program needs; null when the terminal's type is unknown or it cannot place
// its cursor.
SCREEN* start_curses() {
    SCREEN* screen = newterm(nullptr, stdout, stdin);
    if (screen == nullptr) return nullptr;
    set_term(screen);
    if (!has_capability("cup")) {
        endwin();
        delscreen(screen);
        return nullptr;
    }
    prefer_vertical_tab_for_cursor_down();
    raw();          // Ctrl-C, Ctrl-S, Ctrl-Z and the rest arrive as characters
    noecho();
    nonl();         // Enter arrives as 13
    keypad(stdscr, TRUE);
    typeahead(-1);  // every update is finished, also when keys are waiting
    if (std::getenv("ESCDELAY") == nullptr) set_escdelay(escape_delay_ms);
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
        init_pair(pair, static_cast<short>(style.foreground), static_cast<short>(style.background));
    }
    return pair;
}

void prepare_colors() {
    session.styles = {};
    session.pairs.fill(-1);
    session.next_pair = 1;
    if (session.colors == ColorMode::none) return;
    const CellStyle common = map_attribute(common_attribute, session.colors);
    if (assume_default_colors(common.foreground, common.background) == OK) pair_slot(common) = 0;
}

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
    setcchar(&shown_cell, text.data(), style.attrs, style.pair, nullptr);
    mvwadd_wchnstr(stdscr, row - 1, column - 1, &shown_cell, 1);
}

void draw_notice() {
    constexpr std::array<const char*, 2> lines{"The terminal is too small.", "Please enlarge it to 80 x 25."};
    werase(stdscr);
    for (std::size_t i = 0; i < lines.size() && static_cast<int>(i) < LINES; ++i)
        mvwaddnstr(stdscr, static_cast<int>(i), 0, lines[i], COLS);
    wnoutrefresh(stdscr);
    doupdate();
    session.shown_valid = false;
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
    for (int row = 1; row <= screen_rows; ++row) {
        for (int column = 1; column <= screen_columns; ++column) {
            const std::size_t i = cell_index(column, row);
            const Cell cell = as_shown(session.latest[i]);
            if (session.shown_valid && cell == session.shown[i]) continue;
            put_cell(column, row, cell);
            session.shown[i] = cell;
        }
    }
    session.shown_valid = true;
    wmove(stdscr, session.cursor_row - 1, session.cursor_column - 1);
    wnoutrefresh(stdscr);
    doupdate();
}

// After a resize the terminal's content is unknown: clear it and draw all.
void redraw_after_resize() {
    session.too_small = LINES < screen_rows || COLS < screen_columns;
    werase(stdscr);
    clearok(curscr, TRUE);
    session.shown_valid = false;
    draw();
}

// ---- input ------------------------------------------------------------------

enum class Wait : std::uint8_t { input, interrupted, ended };

// Blocks (no timer, no wake-ups) until input arrives, a signal interrupts,
// or input has ended or hung up.
Wait wait_for_input() {
    std::array<pollfd, 2> fds{pollfd{STDIN_FILENO, POLLIN, 0}, pollfd{session.wake_read, POLLIN, 0}};
    if (::poll(fds.data(), fds.size(), -1) < 0) return errno == EINTR ? Wait::interrupted : Wait::ended;
    if (fds[1].revents != 0 || session.hung_up) return Wait::ended;
    if ((fds[0].revents & POLLIN) != 0) return Wait::input;
    return Wait::ended;  // POLLHUP, POLLERR or POLLNVAL
}

// The next input from curses: OK with a character, KEY_CODE_YES with a key
// code, or ERR once input has ended.
int next_input(wint_t& ch) {
    for (;;) {
        if (session.hung_up) return ERR;
        wtimeout(stdscr, 0);
        int kind = wget_wch(stdscr, &ch);  // input curses holds already
        if (kind != ERR) return kind;
        switch (wait_for_input()) {
        case Wait::ended: return ERR;
        case Wait::interrupted: continue;  // perhaps a resize: curses reports it
        case Wait::input: break;
        }
        wtimeout(stdscr, -1);
        errno = 0;
        kind = wget_wch(stdscr, &ch);
        // A blocking read that yields nothing has met the end of input or an
        // error (EIO after a hang-up), unless a signal interrupted it.
        if (kind != ERR) return kind;
        if (errno != EINTR) return ERR;
    }
}

// The rest of an escape sequence that curses did not recognise.
void skip_sequence(wint_t introducer) {
    wint_t ch = 0;
    wtimeout(stdscr, 0);
    if (introducer == 'O') {
        wget_wch(stdscr, &ch);
        return;
    }
    while (wget_wch(stdscr, &ch) == OK)
        if (ch >= 0x40 && ch <= 0x7E) return;  // the final byte of CSI
}

// Esc has arrived: alone it is Esc; followed at once by a key it is Alt with
// that key.
std::optional<std::uint16_t> read_after_escape() {
    wint_t next = 0;
    wtimeout(stdscr, 0);
    const int kind = wget_wch(stdscr, &next);
    if (kind == ERR) return escape;
    if (kind == KEY_CODE_YES || next == escape) {
        // Esc followed by another key: both count.
        if (kind == KEY_CODE_YES) {
            ungetch(static_cast<int>(next));
        } else {
            unget_wch(static_cast<wchar_t>(next));
        }
        return escape;
    }
    if (next == '[' || next == 'O') {
        skip_sequence(next);
        return std::nullopt;
    }
    if (const auto alt = translate_alt(static_cast<char32_t>(next))) return alt;
    // Esc and then a key that has no Alt form (Enter, a blank): both count.
    unget_wch(static_cast<wchar_t>(next));
    return escape;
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
    session.colors = choose_colors();
    prepare_colors();
    session.glyphs = terminal_glyphs();
    bind_keys();
    prepare_leave_bytes();
    sigprocmask(SIG_SETMASK, &signal_mask, nullptr);
    session.shown_valid = false;
    session.too_small = LINES < screen_rows || COLS < screen_columns;
    return true;
}

std::string_view open_failure() { return session.failure; }

void present(const Grid& grid) {
    if (session.screen == nullptr) return;
    session.latest = grid.cells;
    session.cursor_column = std::clamp(grid.column, 1, screen_columns);
    session.cursor_row = std::clamp(grid.row, 1, screen_rows);
    draw();
}

std::optional<std::uint16_t> read_key() {
    if (session.screen == nullptr) return std::nullopt;
    for (;;) {
        wint_t ch = 0;
        const int kind = next_input(ch);
        if (kind == ERR) return std::nullopt;
        std::optional<std::uint16_t> key;
        if (kind == KEY_CODE_YES) {
            if (ch == KEY_RESIZE) {
                redraw_after_resize();
                continue;
            }
            key = translate_key(static_cast<int>(ch));
        } else if (ch == escape) {
            key = read_after_escape();
        } else {
            key = translate_char(static_cast<char32_t>(ch));
        }
        // Keys typed while the screen cannot be seen are dropped.
        if (key && !session.too_small) return key;
    }
}

void close(const Grid& grid, int keep_rows) {
    if (session.screen == nullptr) return;
    restore_handlers();
    endwin();
    delscreen(session.screen);
    session.screen = nullptr;
    close_wake_pipe();
    if (keep_rows > 0) {
        std::fflush(stdout);
        write_all(STDOUT_FILENO, kept_text(grid, std::min(keep_rows, screen_rows)));
    }
}

}  // namespace screen::terminal
