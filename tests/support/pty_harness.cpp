/*
 * Runs a program in a pseudo-terminal and lets a test watch it through a libvterm emulator. The
 * constructor starts the program; the waits then read its output, and the cell and row readers
 * look at the screen that results, so a test waits before it looks. Keys go the other way, through
 * the emulator, which encodes them as a terminal would. Two facts steer the waits: status_ is set
 * once the process has been reaped, and master_done_ once no more output can come.
 */
#include "support/pty_harness.hpp"

#include <gtest/gtest.h>
#include <vterm.h>

#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "screen/cp437.hpp"

namespace kvxtest {

namespace {

using Clock = std::chrono::steady_clock;

// The result is never negative, because poll takes a negative timeout as no limit. Fractions of a
// millisecond are cut, so the last one counts as no time left.
int remaining_ms(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// The child's environment: ours, set up for the terminal, then the test's changes.
ptyrun::Launch launch_of(const PtyOptions& options) {
    ptyrun::Launch launch;
    launch.argv.push_back(options.program);
    launch.argv.insert(launch.argv.end(), options.args.begin(), options.args.end());
    launch.directory = options.directory;
    launch.columns = options.columns;
    launch.rows = options.rows;
    launch.env = {{"TERM", "xterm-256color"}, {"LANG", "C.UTF-8"}, {"LC_ALL", "C.UTF-8"}};
    launch.env.insert(launch.env.end(), options.env.begin(), options.env.end());
    // Left over from the tester's shell, COLUMNS and LINES can override the terminal's size in a
    // curses program, and ESCDELAY its wait after Esc.
    launch.unset_env = {"NO_COLOR", "BIOS", "ESCDELAY", "COLUMNS", "LINES"};
    // The test's own variables win over the terminal's removals.
    std::erase_if(launch.unset_env, [&](const std::string& name) {
        return std::ranges::any_of(options.env, [&](const auto& pair) { return pair.first == name; });
    });
    // Added after the filtering above, so a name the test asks to unset stays on the list even if
    // options.env sets it too.
    launch.unset_env.insert(launch.unset_env.end(), options.unset_env.begin(), options.unset_env.end());
    launch.stdin_from_null = options.stdin_from_null;
    launch.ignored_signals = options.ignored_signals;
    return launch;
}

// ---- key names ---------------------------------------------------------------

struct NamedKey {
    std::string_view name;
    VTermKey key;
};

// Names match exactly, case included. F1 to F12 are missing because press() works out their number
// itself.
constexpr std::array named_keys{
    NamedKey{"Enter", VTERM_KEY_ENTER},  NamedKey{"Tab", VTERM_KEY_TAB},       NamedKey{"Backspace", VTERM_KEY_BACKSPACE},
    NamedKey{"Esc", VTERM_KEY_ESCAPE},   NamedKey{"Up", VTERM_KEY_UP},         NamedKey{"Down", VTERM_KEY_DOWN},
    NamedKey{"Left", VTERM_KEY_LEFT},    NamedKey{"Right", VTERM_KEY_RIGHT},   NamedKey{"Ins", VTERM_KEY_INS},
    NamedKey{"Del", VTERM_KEY_DEL},      NamedKey{"Home", VTERM_KEY_HOME},     NamedKey{"End", VTERM_KEY_END},
    NamedKey{"PgUp", VTERM_KEY_PAGEUP},  NamedKey{"PgDn", VTERM_KEY_PAGEDOWN},
};

struct Modifier {
    std::string_view prefix;
    VTermModifier mod;
};

constexpr std::array modifiers{
    Modifier{"Ctrl-", VTERM_MOD_CTRL}, Modifier{"Alt-", VTERM_MOD_ALT}, Modifier{"Shift-", VTERM_MOD_SHIFT},
};

// The first character of UTF-8 text and its length in bytes (0 when malformed).
std::pair<char32_t, std::size_t> decode_utf8(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    // The text must hold at least one byte, as this one is read without a test.
    const unsigned char lead = byte(0);
    // The bytes 0x80 to 0xBF only continue a character, so as a lead they give 0.
    std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || length > text.size()) return {0, 0};
    // The mask keeps the lead's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for four.
    // For C3 A9, 0xC3 & 0x1F is 3, and (3 << 6) | 0x29 gives 0xE9.
    char32_t ch = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return {0, 0};
        ch = (ch << 6) | (byte(i) & 0x3F);
    }
    return {ch, length};
}

// Gives the palette index, -1 for the terminal's default colour and -2 for a direct RGB colour.
// The default is tested first because libvterm marks it with a flag beside the colour's type, so
// such a colour can count as indexed too.
int color_index(const VTermColor& color, bool foreground) {
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&color) : VTERM_COLOR_IS_DEFAULT_BG(&color)) return -1;
    if (VTERM_COLOR_IS_INDEXED(&color)) return color.indexed.idx;
    return -2;
}

}  // namespace

// ---- starting and ending -------------------------------------------------------

const VTermScreenCallbacks* PtyProgram::screen_callbacks() {
    // libvterm keeps the pointer to this table, so it must last as long as any emulator. One table
    // serves every PtyProgram; the user pointer tells them apart.
    static const VTermScreenCallbacks callbacks = [] {
        VTermScreenCallbacks c{};
        c.settermprop = [](VTermProp prop, VTermValue* value, void* user) {
            return PtyProgram::on_property(prop, value, user);
        };
        return c;
    }();
    return &callbacks;
}

PtyProgram::PtyProgram(PtyOptions options)
    : run_(options.columns, options.rows, screen_callbacks(), this), columns_(options.columns), rows_(options.rows) {
    // An empty string means the program started. A failure is recorded, not thrown, so the test
    // still gets an object.
    if (const std::string failure = run_.start(launch_of(options)); !failure.empty()) {
        ADD_FAILURE() << "pty harness: " << failure;
        return;
    }
    // This descriptor turns readable when the process ends, which lets wait_exit poll for the end
    // and for output in one call.
    pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, run_.pid(), 0));  // -1 where the kernel lacks it
}

PtyProgram::~PtyProgram() {
    if (pidfd_ >= 0) ::close(pidfd_);
}

void PtyProgram::reap(bool block) {
    // After the first success the process is not waited for again, since its pid may by then
    // belong to another.
    if (!started() || status_) return;
    const std::optional<ptyrun::Ended> ended = run_.reap(block);
    if (!ended) return;
    // Kept because the process's /proc entry is gone once it is reaped; cpu_time() answers from
    // here afterwards.
    final_cpu_time_ = ended->cpu_time;
    const int raw = ended->raw_status;
    ExitStatus status;
    status.exited = WIFEXITED(raw);
    // The code counts only when exited is true, and a signal of 0 means that none ended the
    // program.
    status.code = status.exited ? WEXITSTATUS(raw) : -1;
    status.signal = WIFSIGNALED(raw) ? WTERMSIG(raw) : 0;
    status_ = status;
}

// ---- output ------------------------------------------------------------------

bool PtyProgram::read_output(int timeout_ms) {
    // True means that more output may come, even if the timeout passed without any; false means
    // that the end has been reached for good.
    if (master_done_) return false;
    if (run_.read_output(timeout_ms, [this](std::string_view bytes) { output_.append(bytes); }) !=
        ptyrun::ReadResult::closed)
        return true;
    master_done_ = true;  // every descriptor of the program's side is closed
    return false;
}

// The condition is checked again after each piece of output and at least
// every recheck_interval, since it may be on the program's state (stopped,
// its terminal modes) rather than on what it wrote.
bool PtyProgram::wait_for(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        // Tested before the clock, so a zero timeout still gets one look and a change during the
        // last slice counts.
        if (condition()) return true;
        const int left = remaining_ms(deadline);
        if (left == 0) return false;
        const int slice = std::min(left, static_cast<int>(recheck_interval.count()));
        // Once the program's side is closed no output comes: only the timer.
        if (!read_output(slice)) ::poll(nullptr, 0, slice);
    }
}

bool PtyProgram::wait_for_text(std::string_view text, std::chrono::milliseconds timeout) {
    // Rows are joined by newlines, so a text that runs over from one row to the next is not found.
    return wait_for([&] { return screen_text().find(text) != std::string::npos; }, timeout);
}

bool PtyProgram::wait_for_row(int row, std::string_view text, std::chrono::milliseconds timeout) {
    return wait_for([&] { return row_text(row).find(text) != std::string::npos; }, timeout);
}

std::optional<ExitStatus> PtyProgram::wait_exit(std::chrono::milliseconds timeout) {
    if (!started()) return std::nullopt;
    const auto deadline = Clock::now() + timeout;
    while (!status_) {
        reap(false);
        if (status_) break;
        const int left = remaining_ms(deadline);
        if (left == 0) return std::nullopt;
        // poll skips negative descriptors, so a missing pidfd_ or a finished terminal simply drops
        // out of the wait.
        std::array<pollfd, 2> fds{pollfd{pidfd_, POLLIN, 0}, pollfd{-1, POLLIN, 0}};
        if (run_.master() >= 0 && !master_done_) fds[1].fd = run_.master();
        // Without a process descriptor, look at the process now and then.
        const int slice = pidfd_ >= 0 ? left : std::min(left, 20);
        // Output is read while waiting for the end: a program that fills the terminal's buffer
        // would block in its write and never exit.
        if (::poll(fds.data(), fds.size(), slice) > 0 && fds[1].revents != 0) read_output(0);
    }
    // The terminal hands on what the program wrote a little later: read on
    // until the end of output (the program's side closed) or the deadline.
    while (run_.master() >= 0 && !master_done_ && remaining_ms(deadline) > 0) read_output(remaining_ms(deadline));
    // The status is returned even if the deadline cut the reading short, as when another process
    // still holds the terminal open.
    return status_;
}

std::optional<std::chrono::microseconds> PtyProgram::cpu_time() const {
    if (!started()) return std::nullopt;
    if (status_) return final_cpu_time_;
    std::ifstream in("/proc/" + std::to_string(pid()) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // pid (name) state ppid ...: the name may hold blanks and parentheses, so
    // count the fields from the last ')'. utime and stime are fields 14 and 15.
    const auto name_end = stat.rfind(')');
    if (name_end == std::string::npos) return std::nullopt;
    // The text now begins behind the name, so the first field read is the state, number 3.
    std::istringstream fields(stat.substr(name_end + 1));
    std::string field;
    long long ticks = 0;
    for (int number = 3; number <= 15 && fields >> field; ++number)
        if (number >= 14) ticks += std::atoll(field.c_str());
    // A process that is gone or a line that is too short leaves the stream failed, and the partial
    // sum is dropped.
    if (!fields) return std::nullopt;
    const long per_second = ::sysconf(_SC_CLK_TCK);
    if (per_second <= 0) return std::nullopt;
    // Multiplying first keeps the fraction: at 100 ticks a second, 7 ticks give 7000000 / 100 =
    // 70000 microseconds.
    return std::chrono::microseconds(ticks * 1000000 / per_second);
}

// ---- the screen ----------------------------------------------------------------

std::string PtyProgram::glyph(int column, int row) const { return cell(column, row).text; }

ScreenCell PtyProgram::cell(int column, int row) const {
    ScreenCell result;
    VTermScreenCell cell{};
    // A position off the screen yields a default cell, not a failure.
    if (column < 1 || column > columns_ || row < 1 || row > rows_) return result;
    // libvterm counts from 0 and puts the row first; this class counts from 1 with the column
    // first.
    if (vterm_screen_get_cell(run_.screen(), VTermPos{row - 1, column - 1}, &cell) == 0) return result;
    // An unwritten cell holds 0, and the right half of a double-width character holds -1. Both
    // keep the default text.
    if (cell.chars[0] != 0 && cell.chars[0] != static_cast<std::uint32_t>(-1)) {
        result.text.clear();
        // A cell can hold a base character with combining marks, so its text may be several code
        // points.
        for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i)
            screen::append_utf8(result.text, cell.chars[i]);
    }
    result.foreground = color_index(cell.fg, true);
    result.background = color_index(cell.bg, false);
    result.bold = cell.attrs.bold != 0;
    result.reverse = cell.attrs.reverse != 0;
    result.blink = cell.attrs.blink != 0;
    result.underline = cell.attrs.underline != 0;
    return result;
}

std::string PtyProgram::row_text(int row) const {
    std::string text;
    for (int column = 1; column <= columns_; ++column) text += glyph(column, row);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

std::string PtyProgram::screen_text() const {
    std::string text;
    for (int row = 1; row <= rows_; ++row) text += row_text(row) + '\n';
    return text;
}

int PtyProgram::cursor_column() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(run_.emulator()), &pos);
    return pos.col + 1;
}

int PtyProgram::cursor_row() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(run_.emulator()), &pos);
    return pos.row + 1;
}

std::string PtyProgram::dump() const {
    std::string text = "screen " + std::to_string(columns_) + "x" + std::to_string(rows_) + ", cursor at (" +
                       std::to_string(cursor_column()) + ", " + std::to_string(cursor_row()) + ")" +
                       (alternate_screen_ ? ", alternate screen" : "") + ":\n";
    for (int row = 1; row <= rows_; ++row) {
        const std::string number = std::to_string(row);
        // Pads the number to three places, two blanks before 7. The min keeps the unsigned
        // subtraction from wrapping for longer numbers.
        text += std::string(3 - std::min<std::size_t>(3, number.size()), ' ') + number + "|" + row_text(row) + "\n";
    }
    return text;
}

int PtyProgram::on_property(int prop, void* value, void* user) {
    auto* self = static_cast<PtyProgram*>(user);
    // Which member of the union is valid depends on prop, so each is read only under its own
    // properties.
    const auto* v = static_cast<const VTermValue*>(value);
    if (prop == VTERM_PROP_CURSORVISIBLE) self->cursor_visible_ = v->boolean != 0;
    if (prop == VTERM_PROP_ALTSCREEN) self->alternate_screen_ = v->boolean != 0;
    if ((prop == VTERM_PROP_TITLE || prop == VTERM_PROP_ICONNAME) && v->string) self->title_ = v->string;
    // libvterm takes on a property's new value only when the callback returns nonzero.
    return 1;
}

// ---- keys ----------------------------------------------------------------------

void PtyProgram::press(std::string_view key) {
    int mod = VTERM_MOD_NONE;
    // Prefixes may come in any order. Shift-Ctrl-F5 loses Shift- in the first round and Ctrl- in
    // the second, and the third finds nothing and ends the loop. The strict size test leaves at
    // least one character, so Ctrl-- is Ctrl with the minus key.
    for (bool more = true; more;) {
        more = false;
        for (const Modifier& m : modifiers) {
            if (key.size() > m.prefix.size() && key.substr(0, m.prefix.size()) == m.prefix) {
                mod |= m.mod;
                key.remove_prefix(m.prefix.size());
                more = true;
            }
        }
    }
    const auto modifier = static_cast<VTermModifier>(mod);
    for (const NamedKey& named : named_keys) {
        if (named.name == key) {
            vterm_keyboard_key(run_.emulator(), named.key, modifier);
            return;
        }
    }
    // The size test leaves a lone F to be sent as a letter. F13 is out of range and falls through
    // to the failure at the end.
    if (key.size() >= 2 && key[0] == 'F') {
        const int number = std::atoi(std::string(key.substr(1)).c_str());
        if (number >= 1 && number <= 12) {
            vterm_keyboard_key(run_.emulator(), static_cast<VTermKey>(VTERM_KEY_FUNCTION(number)), modifier);
            return;
        }
    }
    auto [ch, length] = decode_utf8(key);
    // The key must be exactly one character. A misspelt name such as Entr decodes to E with length
    // 1, not 4, and is reported below.
    if (length != 0 && length == key.size()) {
        // Terminals send Ctrl-Y and Ctrl-y alike (^Y).
        if ((mod & VTERM_MOD_CTRL) != 0 && ch >= 'A' && ch <= 'Z') ch += 'a' - 'A';
        vterm_keyboard_unichar(run_.emulator(), ch, modifier);
        return;
    }
    ADD_FAILURE() << "pty harness: unknown key name \"" << key << "\"";
}

void PtyProgram::type(std::string_view text) {
    while (!text.empty()) {
        const auto [ch, length] = decode_utf8(text);
        if (length == 0) {
            // The characters before the malformed byte have already been sent.
            ADD_FAILURE() << "pty harness: type() needs UTF-8 text";
            return;
        }
        vterm_keyboard_unichar(run_.emulator(), ch, VTERM_MOD_NONE);
        text.remove_prefix(length);
    }
}

// Bypasses the emulator's key encoding, unlike press() and type(), so the program gets exactly
// these bytes.
void PtyProgram::send_bytes(std::string_view bytes) { run_.send(bytes); }

// ---- the terminal ---------------------------------------------------------------

void PtyProgram::resize(int columns, int rows) {
    // cell() and row_text() take their bounds from these, so they have to change together with the
    // emulator's size.
    columns_ = columns;
    rows_ = rows;
    run_.resize(columns, rows);
}

std::optional<termios> PtyProgram::terminal_modes() const {
    termios modes{};
    // Both sides of a pseudo-terminal share one set of modes, so the master shows what the program
    // has set on its own side.
    if (run_.master() < 0 || ::tcgetattr(run_.master(), &modes) != 0) return std::nullopt;
    return modes;
}

void PtyProgram::set_terminal_modes(const termios& modes) {
    if (run_.master() >= 0) ::tcsetattr(run_.master(), TCSANOW, &modes);
}

void PtyProgram::send_signal(int sig) {
    // The test keeps a signal from going to a pid that has been reaped and may be in use again.
    if (running()) ::kill(pid(), sig);
}

void PtyProgram::hang_up() {
    if (run_.master() < 0) return;
    run_.hang_up();
    // Later waits then stop reading and go by the timer and the process's end alone.
    master_done_ = true;
}

}  // namespace kvxtest
