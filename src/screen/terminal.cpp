// screen/terminal: the full screen on a real terminal, through ncursesw:
// the curses session, its modes and signals, and the wait for input. The
// drawing is screen/terminal_draw's, the decoding of input into keys
// screen/terminal_input's.
//
// A terminal smaller than 80 x 24 shows a notice instead of the screen, in
// which Esc or Ctrl-C end the input, and the whole screen again once it has
// been enlarged (read_key follows a resize, see below).
//
// Input is read a byte at a time, curses decoding the key sequences it knows
// (keypad mode, with the bindings of key_bindings added). Where the terminal
// supports it, bracketed paste is on; the cursor's shape follows the line
// editor's mode where terminfo has Ss (DECSCUSR).
//
// Signals while the full screen is open: every signal whose default action
// ends the process (SIGTERM, SIGINT, SIGQUIT, SIGUSR1, ...) gives the
// terminal back at once, and the signal then ends the process; SIGHUP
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
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "screen/terminal_curses.hpp"
#include "screen/terminal_draw.hpp"
#include "screen/terminal_input.hpp"
#include "screen/terminal_keys.hpp"
#include "screen/terminal_text.hpp"

namespace screen::terminal {

namespace {

// DECSCUSR styles: the terminal's own, blinking underline, blinking block.
constexpr std::array<int, 3> cursor_styles{0, 3, 1};

// Signals with handlers of their own while the full screen is open.
constexpr std::array own_signals{SIGHUP, SIGTSTP, SIGCONT, SIGWINCH};
// The signals whose default action ends the process (but SIGHUP, and SIGKILL,
// which cannot be caught); so do the real-time signals, SIGRTMIN to SIGRTMAX.
constexpr std::array fatal_signals{
    SIGTERM, SIGINT,  SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,   SIGXCPU, SIGXFSZ, SIGPIPE,
    SIGIO,   SIGPWR,  SIGSYS,  SIGTRAP, SIGABRT, SIGBUS,  SIGFPE,    SIGILL,    SIGSEGV, SIGSTKFLT,
};

// Calls `act` with each signal the full screen handles.
template <typename Act>
void for_each_handled_signal(Act act) {
    for (int sig : own_signals) act(sig);
    for (int sig : fatal_signals) act(sig);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) act(sig);
}

sigset_t handled_signals() {
    sigset_t set;
    sigemptyset(&set);
    for_each_handled_signal([&set](int sig) { sigaddset(&set, sig); });
    return set;
}

struct Session {
    SCREEN* screen = nullptr;                 // the curses screen; null while closed
    std::string failure;                      // why the last open() failed
    View view;                                // what is drawn, and where
    InputDecoder decoder;
    std::vector<ConsoleKey> keys;             // decoded, not read yet from next_key on
    std::size_t next_key = 0;

    // Modes beyond curses'.
    bool alternate_screen = true;             // smcup/rmcup keep the shell's screen
    std::string clear_screen;                 // the terminal's clear, for leaving without them
    std::string paste_on;                     // bracketed paste; empty where unsupported
    std::string paste_off;
    std::string cursor_style;                 // Ss, or empty
    CursorShape shape_wanted = CursorShape::normal;
    CursorShape shape_sent = CursorShape::normal;
    bool shape_changed = false;               // the user's shape must come back at the end

    // Used by the signal handlers.
    std::array<char, 256> leave_bytes{};      // give the terminal back: attributes, cursor, keypad, screen
    volatile std::sig_atomic_t leave_size = 0;  // 0 once the terminal is back
    termios shell_modes{};                    // the terminal's modes before we opened it
    bool have_shell_modes = false;
    int wake_read = -1;                       // a pipe that a hang-up writes into,
    int wake_write = -1;                      // so that a waiting read_key wakes up
    volatile std::sig_atomic_t hung_up = 0;
    volatile std::sig_atomic_t stop_asked = 0;  // SIGTSTP: give the terminal back and stop
    volatile std::sig_atomic_t resumed = 0;     // SIGCONT: take the full screen again
    volatile std::sig_atomic_t resized = 0;     // SIGWINCH: follow the terminal's size
    std::array<struct sigaction, NSIG> previous{};  // dispositions to restore, by signal number
    sigset_t outer_mask{};                    // the signal mask outside the full screen
};

// The one terminal of the run. Program-wide because the signal handlers,
// which take no arguments, must reach it.
Session session;

WINDOW* window() { return stdscr; }  // curses' standard screen

// ---- signals ----------------------------------------------------------------

// The signal's action as it was before open(), its default as a rule, is put
// back; the signal raised here stays pending until the handler returns, and
// then ends the process.
void on_fatal_signal(int sig) {
    give_back_at_once();
    sigaction(sig, &session.previous[static_cast<std::size_t>(sig)], nullptr);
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
    const sigset_t handled = handled_signals();
    for_each_handled_signal([&handled](int sig) {
        struct sigaction action {};
        action.sa_mask = handled;
        if (sig == SIGHUP) {
            action.sa_handler = on_hangup;  // no SA_RESTART: a waiting poll() returns
        } else if (sig == SIGTSTP || sig == SIGCONT) {
            action.sa_handler = on_job_control;
        } else if (sig == SIGWINCH) {
            action.sa_handler = on_resize;
        } else {
            action.sa_handler = on_fatal_signal;
        }
        struct sigaction& previous = session.previous[static_cast<std::size_t>(sig)];
        sigaction(sig, nullptr, &previous);
        // A signal ignored by whoever started us stays ignored.
        if (previous.sa_handler == SIG_IGN) return;
        sigaction(sig, &action, nullptr);
    });
}

void restore_handlers() {
    for_each_handled_signal([](int sig) { sigaction(sig, &session.previous[static_cast<std::size_t>(sig)], nullptr); });
}

// Holds the handled signals back (while the full screen opens, so that none
// reaches a handler before the bytes it writes are ready; while it closes).
// Returns the signal mask to put back afterwards.
sigset_t hold_signals() {
    const sigset_t held = handled_signals();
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
    const std::size_t size = std::min(bytes.size(), session.leave_bytes.size());
    std::copy_n(bytes.begin(), size, session.leave_bytes.begin());
    session.leave_size = static_cast<std::sig_atomic_t>(size);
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
    session.decoder = {};
    session.keys.clear();
    session.next_key = 0;
    prepare_paste_mode();
}

void close_wake_pipe() {
    if (session.wake_read >= 0) ::close(session.wake_read);
    if (session.wake_write >= 0) ::close(session.wake_write);
    session.wake_read = session.wake_write = -1;
}

// ---- set-up ----------------------------------------------------------------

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
    ::nonl();         // Enter arrives as 13 (key::enter)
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

// ---- the screen --------------------------------------------------------------

void send_cursor_shape() {
    if (session.cursor_style.empty() || session.shape_wanted == session.shape_sent) return;
    // The way back to the user's shape is in the handlers' bytes before the
    // shape changes: a signal in between must not leave the editor's shape.
    if (!session.shape_changed) {
        session.shape_changed = true;
        prepare_leave_bytes();
    }
    write_all(STDOUT_FILENO, cursor_style_bytes(session.shape_wanted));
    session.shape_sent = session.shape_wanted;
}

void draw_screen() {
    draw(session.view);
    send_cursor_shape();
}

// Curses takes the terminal's size as it is now (a resize counts from here
// on). True when that size differs from the one curses had.
bool follow_terminal_size() {
    session.resized = 0;
    winsize size{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) return false;
    if (size.ws_row == LINES && size.ws_col == COLS) return false;
    ::resize_term(size.ws_row, size.ws_col);
    return true;
}

// After a resize the terminal's content is unknown: clear it and draw all.
void redraw_after_resize() {
    draw_whole(session.view);
    send_cursor_shape();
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
    session.decoder.in_paste = false;
    session.shape_sent = CursorShape::normal;
    if (session.shape_changed) write_all(STDOUT_FILENO, cursor_style_bytes(CursorShape::normal));
    redraw_after_resize();  // the first update after endwin puts curses' modes back
}

// ---- input ------------------------------------------------------------------

// What waiting for input gave.
struct Input {
    enum class Kind : std::uint8_t {
        unit,    // `unit`: a byte (0..255) or a curses key code
        quiet,   // nothing within the time asked for
        resize,  // the terminal's size has changed (and is followed)
        ended,   // input has ended or hung up
    };
    Kind kind = Kind::ended;
    int unit = 0;
};

constexpr Input unit_of(int got) { return got == KEY_RESIZE ? Input{Input::Kind::resize} : Input{Input::Kind::unit, got}; }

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

// The next input from curses between keys, waiting at most timeout_ms (-1:
// for ever). Stops and continues the run as the signals ask on the way.
Input next_input(int timeout_ms) {
    for (;;) {
        if (session.hung_up) return Input{};
        if (session.stop_asked) stop_for_shell();
        if (session.resumed) take_back();
        ::wtimeout(window(), 0);
        int got = ::wgetch(window());  // input curses holds already
        if (got != ERR) return unit_of(got);
        if (session.resized) {  // after the input that came before it
            follow_terminal_size();
            return Input{Input::Kind::resize};
        }
        switch (wait_for_input(timeout_ms)) {
        case Wait::ended: return Input{};
        case Wait::interrupted: continue;  // perhaps a resize: followed above
        case Wait::quiet: return Input{Input::Kind::quiet};
        case Wait::input: break;
        }
        ::wtimeout(window(), -1);
        errno = 0;
        got = ::wgetch(window());
        // A blocking read that yields nothing has met the end of input or an
        // error (EIO after a hang-up), unless a signal interrupted it.
        if (got != ERR) return unit_of(got);
        if (errno != EINTR) return Input{};
    }
}

// The input that follows within timeout_ms, in the middle of a key: signals
// wait until it is complete. An end of input counts as quiet here (the key
// is taken as far as it came); a resize is left for next_input.
Input following_input(int timeout_ms) {
    ::wtimeout(window(), 0);
    int got = ::wgetch(window());
    if (got == ERR) {
        pollfd fd{STDIN_FILENO, POLLIN, 0};
        if (timeout_ms > 0 && ::poll(&fd, 1, timeout_ms) > 0) got = ::wgetch(window());
    }
    if (got == KEY_RESIZE) {
        ::ungetch(got);
        got = ERR;
    }
    return got != ERR ? Input{Input::Kind::unit, got} : Input{Input::Kind::quiet};
}

// The next decoded key; nullopt once input has ended.
std::optional<ConsoleKey> next_key() {
    for (;;) {
        if (session.next_key < session.keys.size()) return session.keys[session.next_key++];
        session.keys.clear();
        session.next_key = 0;
        const int wait_ms = input_wait_ms(session.decoder);
        const Input input = input_pending(session.decoder) ? following_input(wait_ms) : next_input(wait_ms);
        switch (input.kind) {
        case Input::Kind::ended: return std::nullopt;
        case Input::Kind::quiet: decode_quiet(session.decoder, session.keys); break;
        case Input::Kind::resize: redraw_after_resize(); break;
        case Input::Kind::unit: decode_input(session.decoder, input.unit, session.keys); break;
        }
    }
}

// Everything the open curses screen needs before the first present().
void prepare_session() {
    prepare_view(session.view);
    bind_keys();
    prepare_modes();
    prepare_leave_bytes();
    write_all(STDOUT_FILENO, session.paste_on);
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
    session.view.latest = grid.cells;
    session.view.cursor_column = std::clamp(grid.column, 1, screen_columns);
    session.view.cursor_row = std::clamp(grid.row, 1, screen_rows);
    session.shape_wanted = shape;
    draw_screen();
}

std::optional<ConsoleKey> read_key() {
    if (session.screen == nullptr) return std::nullopt;
    for (;;) {
        const std::optional<ConsoleKey> key = next_key();
        if (!key) return std::nullopt;
        if (!session.view.too_small) return key;
        // The notice. A key read after the window has been enlarged belongs
        // to the full screen, though the resize is not followed yet.
        if (follow_terminal_size()) {
            redraw_after_resize();
            if (!session.view.too_small) return key;
        }
        // Esc or Ctrl-C leave, keys typed while the screen cannot be seen are
        // dropped.
        if (!key->pasted && (key->code == key::esc || key->code == key::ctrl_c)) return std::nullopt;
    }
}

void give_back_at_once() {
    const auto size = static_cast<std::size_t>(session.leave_size);
    if (size == 0) return;
    session.leave_size = 0;
    const ssize_t written = ::write(STDOUT_FILENO, session.leave_bytes.data(), size);
    (void)written;  // nothing more can be done from a handler
    if (session.have_shell_modes) ::tcsetattr(STDIN_FILENO, TCSANOW, &session.shell_modes);
}

void close(const Grid& grid, int keep_rows) {
    if (session.screen == nullptr) return;
    // Curses' modes are left with the signals held: a signal meanwhile
    // arrives once the terminal is back and the handlers are the caller's.
    hold_signals();
    write_all(STDOUT_FILENO, own_modes_off());
    ::endwin();
    ::delscreen(session.screen);
    session.screen = nullptr;
    session.leave_size = 0;
    restore_handlers();
    sigprocmask(SIG_SETMASK, &session.outer_mask, nullptr);
    close_wake_pipe();
    // Without an alternate screen the frame would stay: the shell gets a
    // cleared screen, with the kept rows from its top.
    if (!session.alternate_screen) {
        std::fflush(stdout);
        write_all(STDOUT_FILENO, session.clear_screen);
    }
    if (keep_rows > 0) {
        std::fflush(stdout);
        write_all(STDOUT_FILENO, kept_text(session.view, grid, std::min(keep_rows, screen_rows)));
    }
}

}  // namespace screen::terminal
