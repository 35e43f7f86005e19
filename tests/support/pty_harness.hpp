// Test support: a program run in a pseudo-terminal and its screen read back
// through a terminal emulator (libvterm), as a user would see it.
//
//     kvxtest::PtyProgram run({.program = KVXCFG_BINARY, .directory = dir});
//     ASSERT_TRUE(run.wait_for_text("Version 2.1")) << run.dump();
//     run.press("Esc");
//     run.type("y");
//     const auto status = run.wait_exit();
//     ASSERT_TRUE(status && status->exited && status->code == 0);
//
// The terminal is xterm-256color of the given size, in the C.UTF-8 locale
// unless the test says otherwise. Keys are sent as the emulated terminal
// sends them in its current modes (cursor keys in application mode once the
// program asks for it). Every wait polls the pseudo-terminal with poll() up
// to its timeout, feeding all output to the emulator; a wait that times out
// returns false (or nullopt) and leaves the program running. The destructor
// kills a program that is still running.
//
// Positions are (column, row), both from 1, as on the program's own screen.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pty_runner.hpp"

namespace kvxtest {

using namespace std::chrono_literals;

constexpr std::chrono::milliseconds default_timeout = 10s;
// How often a wait looks at its condition when the program writes nothing.
constexpr std::chrono::milliseconds recheck_interval = 20ms;

struct PtyOptions {
    std::string program;                                     // path of the executable
    std::vector<std::string> args;                           // its arguments (argv[1] on)
    std::vector<std::pair<std::string, std::string>> env;    // variables set in its environment
    std::vector<std::string> unset_env;                      // variables removed from it
    std::string directory;                                   // working directory; empty: ours
    int columns = 80;
    int rows = 25;
    bool stdin_from_null = false;  // standard input from /dev/null instead of the terminal
    std::vector<int> ignored_signals;  // signals it starts with ignored (SIGHUP: as under nohup)
};
// The child's environment is ours with TERM=xterm-256color, LANG=LC_ALL=C.UTF-8
// and without NO_COLOR, BIOS, ESCDELAY, COLUMNS and LINES; then `env` and
// `unset_env` are applied.

struct ExitStatus {
    bool exited = false;  // ended by exit: `code` holds its status
    int code = -1;
    int signal = 0;       // ended by this signal (0 when it exited)
};

struct ScreenCell {
    std::string text = " ";  // the glyph in UTF-8; a blank for an empty cell
    int foreground = -1;     // palette index 0..255; -1 the terminal's default, -2 direct RGB
    int background = -1;
    bool bold = false;
    bool reverse = false;
    bool blink = false;
    bool underline = false;
};

class PtyProgram {
public:
    // Starts the program; started() tells whether that worked.
    explicit PtyProgram(PtyOptions options);
    ~PtyProgram();
    PtyProgram(const PtyProgram&) = delete;
    PtyProgram& operator=(const PtyProgram&) = delete;

    bool started() const { return run_.pid() > 0; }
    pid_t pid() const { return run_.pid(); }  // e.g. for /proc/<pid>/stat

    // ---- the screen (as far as output has been read; waits read more) ----
    std::string row_text(int row) const;  // UTF-8, trailing blanks cut
    std::string screen_text() const;      // all rows, each ended by '\n'
    std::string glyph(int column, int row) const;
    ScreenCell cell(int column, int row) const;
    int cursor_column() const;
    int cursor_row() const;
    bool cursor_visible() const { return cursor_visible_; }
    bool alternate_screen() const { return alternate_screen_; }
    // The window title (or icon name) the program set, the last one; empty when it set none.
    const std::string& title() const { return title_; }
    int columns() const { return columns_; }
    int rows() const { return rows_; }
    // The screen framed with row numbers and the cursor, for failure messages.
    std::string dump() const;

    // ---- keys -----------------------------------------------------------
    // A key by name: Enter Esc Tab Backspace Up Down Left Right Home End PgUp
    // PgDn Ins Del F1..F12, or one character; with any of the prefixes
    // Ctrl- Alt- Shift- (Ctrl-Left, Ctrl-Y, Alt-Q, Shift-Tab). An unknown
    // name fails the test.
    void press(std::string_view key);
    // Each character of the UTF-8 text as typed.
    void type(std::string_view text);
    // Bytes straight to the program's input.
    void send_bytes(std::string_view bytes);

    // ---- waiting --------------------------------------------------------
    bool wait_for(const std::function<bool()>& condition, std::chrono::milliseconds timeout = default_timeout);
    bool wait_for_text(std::string_view text, std::chrono::milliseconds timeout = default_timeout);  // any row
    bool wait_for_row(int row, std::string_view text, std::chrono::milliseconds timeout = default_timeout);
    // Waits for the program to end, reading all it wrote; nullopt on timeout.
    std::optional<ExitStatus> wait_exit(std::chrono::milliseconds timeout = default_timeout);
    bool running() const { return started() && !status_; }
    // The CPU time (user and system) the program has used: from
    // /proc/<pid>/stat while it runs (in clock ticks), from the kernel's
    // account at its end once it has been reaped (then with that of any
    // children it waited for); nullopt when unknown.
    std::optional<std::chrono::microseconds> cpu_time() const;

    // ---- bytes written to the terminal ----------------------------------
    const std::string& output() const { return output_; }
    std::size_t mark() const { return output_.size(); }
    std::size_t bytes_since(std::size_t mark) const { return output_.size() - mark; }

    // ---- the terminal ---------------------------------------------------
    // The terminal's modes (echo, canonical input, ...) as they were before
    // the program started, and as they are now (nullopt after hang_up()).
    const termios& initial_modes() const { return run_.initial_modes(); }
    std::optional<termios> terminal_modes() const;
    // Sets the terminal's modes, as a shell does while the program is stopped.
    void set_terminal_modes(const termios& modes);
    void resize(int columns, int rows);  // the window size, and SIGWINCH to the program
    void send_signal(int sig);
    void hang_up();                      // closes the terminal's master side

private:
    bool read_output(int timeout_ms);  // false once the master has no more to give
    void reap(bool block);
    static int on_property(int prop, void* value, void* user);
    static const VTermScreenCallbacks* screen_callbacks();

    ptyrun::PtyRun run_;
    int pidfd_ = -1;
    bool master_done_ = false;  // end of output (the program's side is closed)
    std::optional<ExitStatus> status_;
    std::chrono::microseconds final_cpu_time_{0};  // valid once status_ is set
    int columns_ = 80;
    int rows_ = 25;
    bool cursor_visible_ = true;
    bool alternate_screen_ = false;
    std::string title_;
    std::string output_;
};

}  // namespace kvxtest
