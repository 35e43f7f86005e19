// pty_runner: a program started in a pseudo-terminal, its output fed to a
// terminal emulator (libvterm) of the same size.
//
// The end-to-end tests' harness and the benchmark's session both drive
// kvxcfg this way; each adds what it looks at (screens and keys by name,
// byte costs and timing) on top. Keys typed into the emulator, and the
// emulator's replies to the program's queries, go to the program at once.
#pragma once

#include <sys/types.h>
#include <termios.h>
#include <vterm.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ptyrun {

// A new emulator: UTF-8, with the alternate screen, reset.
VTerm* new_emulator(int columns, int rows);

// The program's output as the emulator is to read it: every REP (CSI n b,
// repeat the last character) written out as the repeated characters.
// libvterm 0.1.4 puts the character after a REP that ends one column before
// the right margin at the start of the next row instead of into the last
// column (and at the bottom row scrolls the screen), which xterm does not.
// Fed in pieces as they come; a sequence cut between two pieces is held back.
class RepeatExpander {
public:
    std::string feed(std::string_view bytes);

private:
    enum class State { text, escape, control, string, string_escape };
    State state_ = State::text;
    std::string sequence_;  // the escape sequence read so far
    std::string last_;      // the last character written, in UTF-8
};

struct Launch {
    std::vector<std::string> argv;  // the executable's path, then its arguments
    std::string directory;          // working directory; empty: ours
    int columns = 80;
    int rows = 25;
    bool clear_environment = false;  // start from an empty environment instead of ours
    std::vector<std::pair<std::string, std::string>> env;  // then set these
    std::vector<std::string> unset_env;                    // and remove these
    bool stdin_from_null = false;      // standard input from /dev/null instead of the terminal
    std::vector<int> ignored_signals;  // ignored from the start (every other one at its default)
    bool keep_slave = false;           // keep the terminal's program side open here too
};

struct Ended {
    int raw_status = 0;                    // as waitpid gives it
    std::chrono::microseconds cpu_time{};  // user and system time, with children waited for
};

enum class ReadResult { bytes, none, closed };

class PtyRun {
public:
    // The emulator; `callbacks` (may be null) are its screen's, with `user`.
    PtyRun(int columns, int rows, const VTermScreenCallbacks* callbacks = nullptr, void* user = nullptr);
    ~PtyRun();  // kills a program still running, closes the terminal
    PtyRun(const PtyRun&) = delete;
    PtyRun& operator=(const PtyRun&) = delete;

    // Starts the program; an empty text, or what failed.
    std::string start(const Launch& launch);

    pid_t pid() const { return pid_; }
    int master() const { return master_; }  // -1 once hung up
    int slave() const { return slave_; }    // -1 unless kept
    VTerm* emulator() const { return vt_; }
    // The terminal's modes as they were before the program started.
    const termios& initial_modes() const { return initial_modes_; }
    VTermScreen* screen() const { return screen_; }

    // Waits up to `timeout_ms` for output, then reads one chunk of it: given
    // to `seen` (when set), then to the emulator. `closed` once the program's
    // side has no more to give (or the terminal was hung up).
    ReadResult read_output(int timeout_ms, const std::function<void(std::string_view)>& seen = {});
    // Bytes straight to the program's input.
    void send(std::string_view bytes);
    // The terminal's and the emulator's size, and SIGWINCH to the program.
    void resize(int columns, int rows);
    // Closes the terminal's master side.
    void hang_up();

    // The program's end once it has ended (blocking: waits for it); nullopt
    // while it runs. Reaps it once; later calls give the same.
    std::optional<Ended> reap(bool block);
    // SIGKILL to a program still running, and its end reaped.
    void kill_now();

private:
    pid_t pid_ = -1;
    int master_ = -1;
    int slave_ = -1;
    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    std::optional<Ended> ended_;
    termios initial_modes_{};
    RepeatExpander expander_;
};

}  // namespace ptyrun
