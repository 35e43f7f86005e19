/*
 * Runs a program in a pseudo-terminal and keeps its screen in a libvterm emulator. After start has
 * forked the child, read_output carries its bytes from the master through the repeat expander into
 * the emulator, and what the emulator sends back goes to the program's input through the same
 * master. Nothing reads in the background, so the screen advances only while the caller keeps
 * calling read_output. The end of the child is collected once by reap and remembered.
 */
#include "pty_runner.hpp"

#include <vterm.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ptyrun {

namespace {

// Carries on after short writes and interruptions, and waits in 100 ms turns while the terminal
// has no room. Another error drops the rest silently.
void write_all(int fd, const char* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            pollfd ready{fd, POLLOUT, 0};
            ::poll(&ready, 1, 100);
            continue;
        }
        if (n <= 0) return;  // the program's side is gone
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
}

// Called by libvterm with key sequences and replies to the program's queries; user is the PtyRun
// given in the constructor. After hang_up they are dropped.
void on_emulator_output(const char* bytes, std::size_t size, void* user) {
    const int master = static_cast<PtyRun*>(user)->master();
    if (master >= 0) write_all(master, bytes, size);
}

// Removal comes last, so a name in both lists ends up unset.
void prepare_environment(const Launch& launch) {
    if (launch.clear_environment) ::clearenv();
    for (const auto& [name, value] : launch.env) ::setenv(name.c_str(), value.c_str(), 1);
    for (const auto& name : launch.unset_env) ::unsetenv(name.c_str());
}

// A program started in a terminal begins with every signal at its default
// action and none blocked, whatever its starter had (a test runner started
// in the background ignores SIGINT and SIGQUIT).
void reset_signals(const Launch& launch) {
    for (int sig = 1; sig < NSIG; ++sig) ::signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // Must follow the loop above, which would undo it; an ignored signal stays ignored across
    // exec.
    for (const int sig : launch.ignored_signals) ::signal(sig, SIG_IGN);
}

// Runs in the forked child. login_tty makes the slave its controlling terminal and descriptors 0
// to 2, so the error messages below appear on the emulated screen. _exit avoids flushing stdio
// buffers copied from the parent.
[[noreturn]] void run_child(const Launch& launch, int slave) {
    if (::login_tty(slave) != 0) ::_exit(127);
    reset_signals(launch);
    prepare_environment(launch);
    if (!launch.directory.empty() && ::chdir(launch.directory.c_str()) != 0) {
        std::perror("pty runner: chdir");
        ::_exit(127);
    }
    // Has to come after login_tty, which points standard input at the terminal.
    if (launch.stdin_from_null) {
        const int null = ::open("/dev/null", O_RDONLY);
        if (null < 0 || ::dup2(null, STDIN_FILENO) < 0) ::_exit(127);
        ::close(null);
    }
    std::vector<char*> argv;
    for (const auto& arg : launch.argv) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    std::perror("pty runner: exec");
    ::_exit(127);
}

winsize window(int columns, int rows) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    return size;
}

// The count of a CSI sequence's only parameter (1 when empty); -1 when the
// sequence is not a plain REP.
int repeat_count(std::string_view sequence) {
    // For ESC [ 5 b the size is 4, so one character from index 2, "5", is the count. A count of 0
    // is raised to 1, and over four digits is not treated as a repeat.
    if (sequence.size() < 3 || sequence.back() != 'b') return -1;
    const std::string_view digits = sequence.substr(2, sequence.size() - 3);
    if (digits.size() > 4 || digits.find_first_not_of("0123456789") != std::string_view::npos) return -1;
    return digits.empty() ? 1 : std::max(1, std::atoi(std::string(digits).c_str()));
}

}  // namespace

// Replaces repeat sequences by the repeated character: "A" followed by ESC [ 3 b comes out as
// "AAAA". State, sequence and last character persist between calls, so a sequence split over two
// reads is still recognised.
std::string RepeatExpander::feed(std::string_view bytes) {
    std::string out;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        switch (state_) {
        case State::text:
            if (byte == 0x1B) {
                state_ = State::escape;
                sequence_.assign(1, c);
                continue;
            }
            if (byte >= 0x20 && byte != 0x7F) {
                if ((byte & 0xC0) == 0x80) {
                    last_.push_back(c);  // a continuation byte of the last character
                } else {
                    last_.assign(1, c);
                }
            }
            out.push_back(c);
            continue;
        case State::escape:
            sequence_.push_back(c);
            if (byte == '[') {
                state_ = State::control;
            } else if (byte == ']' || byte == 'P' || byte == '_' || byte == '^') {
                state_ = State::string;  // OSC, DCS, APC, PM: up to BEL or ST
            } else if (byte < 0x20 || byte > 0x2F) {
                state_ = State::text;  // an intermediate byte keeps the escape going
            }
            break;
        case State::control:
            sequence_.push_back(c);
            if (byte >= 0x40 && byte <= 0x7E) state_ = State::text;
            break;
        case State::string:
            sequence_.push_back(c);
            if (byte == 0x07) state_ = State::text;
            if (byte == 0x1B) state_ = State::string_escape;
            break;
        case State::string_escape:
            sequence_.push_back(c);
            state_ = byte == '\\' ? State::text : State::string;
            break;
        }
        // Reached only from the sequence states. A finished sequence is passed on whole unless it
        // is a repeat.
        if (state_ != State::text) continue;
        const int count = repeat_count(sequence_);
        if (count < 0) {
            out += sequence_;
        } else {
            for (int i = 0; i < count; ++i) out += last_;
        }
        sequence_.clear();
    }
    // Text is handed on at once; only an unfinished sequence waits.
    return out;
}

// An emulator with no program or output callback; the caller owns it and releases it with
// vterm_free.
VTerm* new_emulator(int columns, int rows) {
    VTerm* vt = vterm_new(rows, columns);
    vterm_set_utf8(vt, 1);
    VTermScreen* screen = vterm_obtain_screen(vt);
    vterm_screen_enable_altscreen(screen, 1);
    vterm_screen_reset(screen, 1);
    return vt;
}

// The emulator keeps this pointer for its output callback, so the object must stay at its address.
PtyRun::PtyRun(int columns, int rows, const VTermScreenCallbacks* callbacks, void* user) {
    vt_ = vterm_new(rows, columns);
    vterm_set_utf8(vt_, 1);
    vterm_output_set_callback(vt_, &on_emulator_output, this);
    screen_ = vterm_obtain_screen(vt_);
    if (callbacks) vterm_screen_set_callbacks(screen_, callbacks, user);
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);
}

PtyRun::~PtyRun() {
    kill_now();
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
    vterm_free(vt_);
}

// Returns an empty string on success, otherwise the reason. The terminal's modes are read before
// the fork, so the program cannot have changed them yet.
std::string PtyRun::start(const Launch& launch) {
    if (launch.argv.empty()) return "nothing to start";
    winsize size = window(launch.columns, launch.rows);
    int slave = -1;
    if (::openpty(&master_, &slave, nullptr, nullptr, &size) != 0) return std::string("openpty: ") + std::strerror(errno);
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave, F_SETFD, FD_CLOEXEC);
    ::tcgetattr(slave, &initial_modes_);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(master_);
        run_child(launch, slave);
    }
    // While the parent holds the slave open, the master does not report the end of output when the
    // program exits; closing it here lets read_output return closed.
    if (launch.keep_slave) {
        slave_ = slave;
    } else {
        ::close(slave);
    }
    if (pid < 0) return std::string("fork: ") + std::strerror(errno);
    pid_ = pid;
    return {};
}

ReadResult PtyRun::read_output(int timeout_ms, const std::function<void(std::string_view)>& seen) {
    if (master_ < 0) return ReadResult::closed;
    pollfd fd{master_, POLLIN, 0};
    const int ready = ::poll(&fd, 1, timeout_ms);
    if (ready == 0 || (ready < 0 && errno == EINTR)) return ReadResult::none;
    if (ready < 0) return ReadResult::closed;
    std::array<char, 65536> buffer{};
    const ssize_t n = ::read(master_, buffer.data(), buffer.size());
    if (n > 0) {
        const std::string_view bytes(buffer.data(), static_cast<std::size_t>(n));
        // The caller sees the bytes as the program wrote them, before repeats are expanded.
        if (seen) seen(bytes);
        const std::string shown = expander_.feed(bytes);
        vterm_input_write(vt_, shown.data(), shown.size());
        return ReadResult::bytes;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return ReadResult::none;
    return ReadResult::closed;  // EIO: every descriptor of the program's side is closed
}

void PtyRun::send(std::string_view bytes) {
    if (master_ >= 0) write_all(master_, bytes.data(), bytes.size());
}

// The emulator changes first, so a redraw prompted by the kernel's SIGWINCH meets the new size.
void PtyRun::resize(int columns, int rows) {
    vterm_set_size(vt_, rows, columns);
    const winsize size = window(columns, rows);
    if (master_ >= 0) ::ioctl(master_, TIOCSWINSZ, &size);
}

void PtyRun::hang_up() {
    if (master_ < 0) return;
    ::close(master_);
    master_ = -1;
}

// Without block, a child still running makes wait4 return 0, hence nullopt. The result is kept
// because a child can be waited for only once.
std::optional<Ended> PtyRun::reap(bool block) {
    if (pid_ <= 0 || ended_) return ended_;
    int raw = 0;
    rusage usage{};
    pid_t got = 0;
    do {
        got = ::wait4(pid_, &raw, block ? 0 : WNOHANG, &usage);
    } while (got < 0 && errno == EINTR);
    if (got != pid_) return std::nullopt;
    const auto micros = [](const timeval& t) {
        return std::chrono::seconds(t.tv_sec) + std::chrono::microseconds(t.tv_usec);
    };
    ended_ = Ended{raw, micros(usage.ru_utime) + micros(usage.ru_stime)};
    return ended_;
}

void PtyRun::kill_now() {
    // Once reaped, the pid may belong to another process, so it must not be signalled.
    if (pid_ <= 0 || ended_) return;
    ::kill(pid_, SIGKILL);
    reap(true);
}

}  // namespace ptyrun
