// bench/session: a program in an 80 x 25 pseudo-terminal, its output read
// through a terminal emulator (libvterm), and what its bytes cost.
//
// The benchmark writes keys as the emulated terminal encodes them, reads
// every byte the program writes, and waits until the emulated screen shows an
// expected screen and the program is blocked reading its terminal again, with
// its input consumed and its output drained. Nothing here sleeps for a set time.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "pty_runner.hpp"
#include "script.hpp"

namespace bench {

using Clock = std::chrono::steady_clock;

// A cell as the terminal shows it.
struct TermCell {
    std::uint32_t ch = ' ';  // Unicode code point
    std::int32_t fg = -1;    // -1 default, 0..255 palette, 0x1000000 | rgb
    std::int32_t bg = -1;
    std::uint8_t flags = 0;  // bold 1, underline 2, blink 4, reverse 8, italic 16, strike 32
    bool operator==(const TermCell&) const = default;
};
// Cells a user cannot tell apart: a blank shows only its background.
bool looks_same(const TermCell& a, const TermCell& b);

// The terminal's drawing state: the pen (colours and flags) and the cursor.
struct Pen {
    std::int32_t fg = -1, bg = -1;
    std::uint8_t flags = 0;
    bool operator==(const Pen&) const = default;
};

struct TermScreen {
    std::vector<TermCell> cells = std::vector<TermCell>(80 * 25);  // row-major
    int column = 1, row = 1;  // cursor, from 1
    Pen pen;
    const TermCell& at(int column_, int row_) const { return cells[static_cast<std::size_t>((row_ - 1) * 80 + column_ - 1)]; }
};

// The bytes of one step, sorted by what they did to the emulated screen.
struct ByteClasses {
    std::size_t text_changed = 0;    // glyphs written into cells that changed
    std::size_t text_unchanged = 0;  // glyphs written into cells that ended as they were
    std::size_t unchanged_excess = 0;  // of those, the bytes beyond a cursor move (CUF) over the same cells
    std::size_t moves = 0;           // cursor movement: CUP, CUF, CUB, CUU, CUD, CHA, VPA, CR, LF, BS, HT
    std::size_t sgr = 0;             // colour and attribute changes
    std::size_t erase = 0;           // erasing, inserting, deleting and scrolling cells
    std::size_t other = 0;           // modes, character sets, queries, titles
};

// The cost of one step (a key, or the start up to the first frame).
struct StepCost {
    std::size_t bytes = 0;        // written by the program
    std::size_t changed = 0;      // cells that look different afterwards
    std::size_t lower_bound = 0;  // see lower_bound_definition
    std::size_t move_bound = 0;   // the cheapest cursor move from the cursor before to after
    std::size_t address_bytes = 0;  // an absolute cursor address (CUP) to the cursor after
    ByteClasses classes;
    double ms = 0;                // from the key (or exec) to the settled screen
};

// The cheapest bytes that make `before` look like `after` under the cost
// model printed by lower_bound_definition.
std::size_t lower_bound_bytes(const TermScreen& before, const TermScreen& after);
std::size_t move_bytes(int from_column, int from_row, int to_column, int to_row);
std::size_t address_bytes(int column, int row);  // ESC [ r ; c H, parts left out where 1
const char* lower_bound_definition();

// The screen of the model as the terminal should show it (characters only).
std::uint32_t cp437_to_unicode(std::uint8_t ch);

struct ProcStat {
    std::uint64_t cpu_ns = 0;       // /proc/PID/schedstat: time on the CPU
    std::uint64_t ticks = 0;        // /proc/PID/stat: utime + stime, in clock ticks
    std::uint64_t switches = 0;     // /proc/PID/status: voluntary + nonvoluntary context switches
    std::uint64_t hwm_kib = 0;      // /proc/PID/status: VmHWM
    std::uint64_t rss_kib = 0;      // /proc/PID/status: VmRSS
};

class Session {
public:
    // Starts `argv` in a new pseudo-terminal of 80 x 25 in directory `dir`
    // with TERM=xterm-256color and LANG=C.UTF-8.
    Session(const std::vector<std::string>& argv, const std::string& dir);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    Clock::time_point started() const { return started_; }
    int pid() const { return run_.pid(); }

    // Sends the key of `step` as the emulated terminal encodes it.
    void send(const Step& step);
    // Waits (at most `limit`) until the screen shows `expected` (characters and
    // cursor) and the program waits for a key with nothing left to read.
    // Returns false on timeout; `why` then tells what was on the screen.
    bool settle(const Snapshot& expected, std::chrono::milliseconds limit, std::string& why);
    // Waits (at most `limit`) for the program to end; returns its exit status or -1.
    int wait_exit(std::chrono::milliseconds limit);
    // Reads whatever arrives within `span` without acting on it; returns the byte count.
    std::size_t watch(std::chrono::milliseconds span);

    // The bytes received since the last call (or the start), the screens
    // before and after them, and what the bytes did.
    struct Taken {
        std::vector<char> bytes;
        TermScreen before, after;
        ByteClasses classes;
    };
    Taken take();
    TermScreen screen() const;
    // When the bytes arrived that first made the screen match, in the last settle.
    Clock::time_point matched_at() const { return matched_at_; }

    ProcStat stat() const;
    void kill_now();

private:
    bool read_available(int timeout_ms);  // false once the terminal has hung up
    bool waiting_for_key() const;
    bool matches(const Snapshot& expected) const;
    ByteClasses classify(const std::vector<char>& bytes, const TermScreen& before, const TermScreen& after);

    ptyrun::PtyRun run_;  // the program, its terminal and the emulator it draws on
    Clock::time_point started_;
    Clock::time_point last_arrival_;
    Clock::time_point matched_at_;
    std::vector<char> pending_;  // bytes since the last take
    TermScreen mark_;            // the screen at the last take
    VTerm* vt_ = nullptr;        // run_'s emulator
    VTermScreen* vs_ = nullptr;
    VTerm* replay_ = nullptr;    // a copy fed token by token to classify the bytes
};

}  // namespace bench
