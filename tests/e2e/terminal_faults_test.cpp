// End to end: faults of the terminal in the middle of an edit, through the
// built kvxcfg in a pseudo-terminal. A hang-up, the end of the terminal's
// input and every signal that ends a process end the run without touching
// KVX.COM and leave the terminal as the shell had it; a resize loses nothing of the edit;
// control bytes that a definition file brings in show as glyphs and never
// reach the terminal as control sequences.
#include <gtest/gtest.h>

#include <sys/types.h>
#include <termios.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "sample_file.hpp"
#include "support/e2e_fixture.hpp"
#include "support/pty_harness.hpp"

namespace {

using namespace kvxtest::e2e;
namespace fs = std::filesystem;
using namespace std::chrono_literals;


std::string cpu_text(std::chrono::microseconds time) {
    return std::to_string(static_cast<double>(time.count()) / 1e6) + " s";
}

// A scratch directory with a sample KVX.COM, removed afterwards.
class TerminalFaults : public kvxtest::ScratchRun {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ScratchRun::SetUp());
        write_sample(sample_with_moving_strings());
        before_ = kvx_com();
        entries_before_ = entries();
    }

    // The names in the scratch directory: a temporary file left behind shows here.
    std::set<std::string> entries() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir())) names.insert(entry.path().filename().string());
        return names;
    }

    // KVX.COM byte for byte as it was, and nothing left beside it.
    void expect_untouched() const {
        EXPECT_EQ(kvx_com(), before_) << "KVX.COM changed";
        EXPECT_EQ(entries(), entries_before_) << "a file was left in the directory";
    }

    // An edit under way, with changes in memory only: home cursor on entry
    // set to NO, and the line end string open in its editor with "0C/"
    // typed behind 0D/0A/.
    static ::testing::AssertionResult start_edit(PtyProgram& run) {
        if (auto shown = main_menu_shown(run); !shown) return shown;
        if (auto done = turn_home_cursor_off(run, "N"); !done) return done;
        if (auto shown = open_line_end(run); !shown) return shown;
        run.type("0C/");
        if (!run.wait_for([&] { return inside(run, 9) == "0D/0A/0C/" && run.cursor_column() == 11; }))
            return ::testing::AssertionFailure() << "the typed text is not in the editor\n" << run.dump();
        return ::testing::AssertionSuccess();
    }

    Bytes before_;
    std::set<std::string> entries_before_;
};

// The master side closed while the line editor waits for a key. With the
// hang-up signal at its default the program is told by SIGHUP; started with
// SIGHUP ignored (as under nohup) it learns of it only from its input, which
// has ended: a hung-up terminal reads as the end of the file. Either way the
// run ends with status 3 at once, and the CPU time it uses from the hang-up
// to its end bounds any spinning on a terminal that is gone.
TEST_F(TerminalFaults, HangUpInTheMiddleOfAnEditEndsTheRunWithoutSpinning) {
    const struct {
        const char* what;
        std::vector<int> ignored;
    } cases[] = {
        {"the hang-up signal", {}},
        {"SIGHUP ignored: the end of input", {SIGHUP}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PtyOptions options = kvxcfg();
        options.ignored_signals = c.ignored;
        PtyProgram run(options);
        ASSERT_TRUE(start_edit(run));
        const auto cpu_at_hang_up = run.cpu_time();
        ASSERT_TRUE(cpu_at_hang_up);

        run.hang_up();
        const auto status = run.wait_exit();
        const auto cpu_at_end = run.cpu_time();
        ASSERT_TRUE(cpu_at_end);
        const auto used = *cpu_at_end - *cpu_at_hang_up;
        ASSERT_TRUE(status) << "still running after the hang-up, having used " << cpu_text(used) << " of CPU since";
        EXPECT_TRUE(status->exited) << "ended by signal " << status->signal;
        EXPECT_EQ(status->code, 3);
        // CPU time, not time on the clock: a loaded machine makes the run
        // slower but adds nothing to it. A wait on a dead terminal that
        // turns into a loop burns seconds of it.
        EXPECT_LT(used, 500ms) << "CPU used from the hang-up to the end: " << cpu_text(used);
        expect_untouched();
    }
}

// SIGTERM and SIGINT while the line editor is open, kvxcfg started by a
// shell: the shell goes on in its own terminal as it had it, with what it
// wrote before still on the normal screen, and reads a typed line with its
// echo.
TEST_F(TerminalFaults, TerminationSignalsInTheMiddleOfAnEditGiveTheShellItsTerminal) {
    for (const int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE("signal " + std::to_string(sig));
        PtyProgram run(
            kvxcfg_from_shell(R"(echo "before kvxcfg"; "$0"; echo "status $?"; read line; echo "read: $line")"));
        ASSERT_TRUE(start_edit(run));
        const pid_t program = only_child(run.pid());
        ASSERT_GT(program, 0) << "kvxcfg is not the shell's child";
        ASSERT_EQ(::kill(program, sig), 0);

        const std::string status_row = "status " + std::to_string(128 + sig);  // ended by the signal
        ASSERT_TRUE(run.wait_for_text(status_row)) << run.dump();
        EXPECT_FALSE(run.alternate_screen());
        EXPECT_TRUE(run.cursor_visible());
        const std::string screen = run.screen_text();
        EXPECT_EQ(screen.substr(0, 14), "before kvxcfg\n") << run.dump();
        EXPECT_EQ(screen.find("0D/0A/0C/"), std::string::npos) << "the full screen is still on show\n" << run.dump();
        EXPECT_EQ(screen.find("═"), std::string::npos) << run.dump();

        const auto modes = run.terminal_modes();
        ASSERT_TRUE(modes);
        const termios& initial = run.initial_modes();
        EXPECT_EQ(modes->c_lflag, initial.c_lflag) << "echo, line editing, signal keys";
        EXPECT_EQ(modes->c_iflag, initial.c_iflag);
        EXPECT_EQ(modes->c_oflag, initial.c_oflag);
        EXPECT_EQ(modes->c_cflag, initial.c_cflag);
        EXPECT_TRUE(std::equal(std::begin(modes->c_cc), std::end(modes->c_cc), std::begin(initial.c_cc)))
            << "the control characters";

        run.type("typed back");
        run.press("Enter");
        ASSERT_TRUE(run.wait_for_text("read: typed back")) << run.dump();
        EXPECT_NE(run.screen_text().find("\ntyped back\nread: typed back\n"), std::string::npos)
            << "the typed line is echoed\n" << run.dump();
        ASSERT_TRUE(exited_with(run, 0)) << "the shell";
        expect_untouched();
    }
}

// Whether a terminal mode that `on` switches on and `off` off is off at the
// end of the output (never switched on counts as off).
bool left_off(const std::string& output, std::string_view on, std::string_view off) {
    const std::size_t last_on = output.rfind(on);
    return last_on == std::string::npos || output.rfind(off) > last_on;
}

// Every signal whose default action ends a process, sent while the line
// editor is open: the terminal is given back (the normal screen, the cursor
// visible in the user's shape, keypad and bracketed paste off, the modes the
// shell had) and the signal itself ends the process; KVX.COM is as it was.
// Where a sanitizer catches the faults, a fault signal is reported and ends
// the run by a signal of its own.
TEST_F(TerminalFaults, EverySignalThatEndsTheProcessGivesTheTerminalBackFirst) {
    struct Case {
        int sig;
        bool fault;  // a sanitizer may take this one over
    };
    std::vector<Case> cases;
    for (int sig : {SIGTERM, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ,
                    SIGPIPE, SIGIO, SIGPWR, SIGSYS, SIGTRAP, SIGABRT, SIGRTMIN, SIGRTMIN + 5, SIGRTMAX})
        cases.push_back({sig, false});
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) cases.push_back({sig, true});
    for (const Case& c : cases) {
        SCOPED_TRACE("signal " + std::to_string(c.sig));
        PtyProgram run(kvxcfg());
        ASSERT_TRUE(start_edit(run));
        run.send_signal(c.sig);
        const auto status = run.wait_exit();
        ASSERT_TRUE(status) << run.dump();
        EXPECT_FALSE(status->exited) << "exited with status " << status->code;
        if (!c.fault) {
            EXPECT_EQ(status->signal, c.sig) << "the process ends by the signal itself";
        }
        EXPECT_FALSE(run.alternate_screen());
        EXPECT_TRUE(run.cursor_visible());
        const std::string& out = run.output();
        EXPECT_TRUE(left_off(out, "\x1b[?1h", "\x1b[?1l")) << "application cursor keys left on";
        EXPECT_TRUE(left_off(out, "\x1b=", "\x1b>")) << "the keypad left in application mode";
        EXPECT_TRUE(left_off(out, "\x1b[?2004h", "\x1b[?2004l")) << "bracketed paste left on";
        EXPECT_TRUE(left_off(out, "\x1b[3 q", "\x1b[0 q")) << "the cursor left in the editor's shape";
        const auto modes = run.terminal_modes();
        ASSERT_TRUE(modes);
        EXPECT_EQ(modes->c_lflag, run.initial_modes().c_lflag) << "echo, line editing, signal keys";
        EXPECT_EQ(modes->c_iflag, run.initial_modes().c_iflag);
        EXPECT_EQ(modes->c_oflag, run.initial_modes().c_oflag);
        expect_untouched();
    }
}

// An exception that leaves main while the full screen is open: the terminal
// is given back before the one line that says so, which stays readable on
// the normal screen. (The program that throws is built with the installed
// executable's options only.)
TEST(TerminalEnd, AnUncaughtExceptionGivesTheTerminalBackBeforeItsLine) {
#ifndef UNCAUGHT_EXCEPTION_BINARY
    GTEST_SKIP() << "built only in optimised builds without sanitizers";
#else
    PtyOptions options;
    options.program = UNCAUGHT_EXCEPTION_BINARY;
    options.args = {"--full-screen"};
    PtyProgram run(options);
    const auto status = run.wait_exit();
    ASSERT_TRUE(status) << run.dump();
    EXPECT_EQ(status->signal, SIGABRT);
    ASSERT_NE(run.output().find("\x1b[?1049h"), std::string::npos) << "the full screen never opened\n" << run.dump();
    EXPECT_FALSE(run.alternate_screen());
    EXPECT_TRUE(run.cursor_visible());
    EXPECT_NE(run.screen_text().find("kvxcfg: ended by an uncaught exception: out of slots\n"), std::string::npos)
        << run.dump();
    const auto modes = run.terminal_modes();
    ASSERT_TRUE(modes);
    EXPECT_EQ(modes->c_lflag, run.initial_modes().c_lflag);
#endif
}

// Quoted values in a definition file may hold any byte but the quote. The
// slot editor shows each control byte as its PC glyph; on the way to the
// terminal none of them passes: no BEL, no title sequence, no clear, no
// other control byte than those the screen updates use themselves.
TEST_F(TerminalFaults, ControlBytesFromADefinitionFileShowAsGlyphsAndAreSaved) {
    const Bytes init{0x1B, '[', '2', 'J', 0x1B, ']', '0', ';', 'x', 0x07};
    Bytes controls;  // 01..1F but line feed and carriage return (line ends) and 1A (the file's end)
    for (std::uint8_t byte = 0x01; byte < 0x20; ++byte)
        if (byte != 0x0A && byte != 0x0D && byte != 0x1A) controls.push_back(byte);
    const auto quoted = [](const Bytes& bytes) { return "'" + std::string(bytes.begin(), bytes.end()) + "'"; };
    write("CTL.KVX", "INIT=" + quoted(init) + "\r\nALT-1=" + quoted(controls) + "\r\n");

    PtyProgram run(kvxcfg({"ctl"}));
    ASSERT_TRUE(main_menu_shown(run));
    const std::size_t frame_standing = run.mark();

    ASSERT_TRUE(press_to(run, "1", Menu::strings));
    ASSERT_TRUE(press_until(run, "1", 9, "'←[2J←]0;x•'", 14)) << "the start print screen string";
    ASSERT_TRUE(press_to(run, "Esc", Menu::strings));
    ASSERT_TRUE(press_to(run, "Esc", Menu::main));
    ASSERT_TRUE(press_to(run, "2", Menu::printer_strings));
    ASSERT_TRUE(press_until(run, "1", 9, "'☺☻♥♦♣♠•◘○♂♀♫☼►◄↕‼¶§▬↨↑↓←∟↔▲▼'", 32)) << "ALT-1";
    ASSERT_TRUE(press_to(run, "Enter", Menu::printer_strings));
    ASSERT_TRUE(back_to_main_menu(run, Menu::printer_strings));
    ASSERT_TRUE(leave_saving(run, "5", "y"));

    const std::string& out = run.output();
    // The bytes the screen updates themselves use. A raw byte of the file
    // would also have garbled the rows checked above.
    const std::set<unsigned char> updates_use{'\b', '\t', '\n', '\r', 0x1B};
    for (std::size_t i = 0; i < out.size(); ++i) {
        const auto byte = static_cast<unsigned char>(out[i]);
        if (byte < 0x20 && updates_use.count(byte) == 0) {
            ADD_FAILURE() << "control byte " << int(byte) << " at offset " << i << " of the output";
            break;
        }
    }
    EXPECT_EQ(out.find("\x1b]"), std::string::npos) << "an operating system command (the window title) went out";
    EXPECT_EQ(out.find("\x1b[2J", frame_standing), std::string::npos) << "the screen was cleared by the file's bytes";

    kvxsample::SampleContents saved = sample_with_moving_strings();
    saved.strings[0] = init;
    saved.strings[3] = controls;
    saved.modified = 1;
    EXPECT_EQ(kvx_com(), kvxsample::sample_image(saved));
}

// The terminal made too small and large again while the line editor is
// open, the cursor inside the text: the screen comes back as it stood, the
// cursor where it was, and the edit goes on to the saved file.
TEST_F(TerminalFaults, ResizeInTheMiddleOfAnEditKeepsTheEdit) {
    PtyProgram run(kvxcfg());
    ASSERT_TRUE(start_edit(run));
    ASSERT_TRUE(press_until(run, "Left", 9, "0D/0A/0C/", 10));
    const std::string before = run.screen_text();

    run.resize(60, 20);
    ASSERT_TRUE(run.wait_for_text("Enlarge the window to 80 x 24")) << run.dump();
    run.resize(80, 25);
    ASSERT_TRUE(run.wait_for([&] {
        return run.screen_text() == before && run.cursor_column() == 10 && run.cursor_row() == 9;
    })) << "wanted back:\n" << before << "\n" << run.dump();

    ASSERT_TRUE(press_until(run, "End", 9, "0D/0A/0C/", 11));
    run.type("1B");
    ASSERT_TRUE(run.wait_for([&] { return inside(run, 9) == "0D/0A/0C/1B"; })) << run.dump();
    ASSERT_TRUE(press_to(run, "Enter", Menu::strings));
    ASSERT_TRUE(press_to(run, "Esc", Menu::main));
    ASSERT_TRUE(leave_saving(run, "5", "y"));

    kvxsample::SampleContents saved = sample_with_moving_strings();
    saved.strings[1] = {0x0D, 0x0A, 0x0C, 0x1B};
    saved.home_cursor = 0;
    saved.modified = 1;
    EXPECT_EQ(kvx_com(), kvxsample::sample_image(saved));
}

// Keys typed right before the window is made too small, and right after it
// is enlarged again, reach the program together with the resize, faster than
// it reads them. Those typed before are typed into the field, though the
// program may learn of the resize first; those typed after count on the
// screen that is shown again, though the notice may still have been shown
// when they were read. Three times, since which comes first is a race.
TEST_F(TerminalFaults, KeysOnEitherSideOfAResizeAreKept) {
    PtyProgram run(kvxcfg());
    ASSERT_TRUE(start_edit(run));
    std::string text = "0D/0A/0C/";
    for (const char* before : {"1B/1C", "1D/1E", "1F/20"}) {
        SCOPED_TRACE(before);
        run.type(before);
        run.resize(60, 20);
        ASSERT_TRUE(run.wait_for_text("Enlarge the window to 80 x 24")) << run.dump();
        run.resize(80, 25);
        run.type("/");
        text += std::string(before) + "/";
        ASSERT_TRUE(run.wait_for([&] { return inside(run, 9) == text; }))
            << "wanted " << text << "\n" << run.dump();
    }
    ASSERT_TRUE(press_to(run, "Enter", Menu::strings));
    ASSERT_TRUE(press_to(run, "Esc", Menu::main));
    ASSERT_TRUE(leave_saving(run, "5", "y"));

    kvxsample::SampleContents saved = sample_with_moving_strings();
    saved.strings[1] = {0x0D, 0x0A, 0x0C, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F, 0x20};
    saved.home_cursor = 0;
    saved.modified = 1;
    EXPECT_EQ(kvx_com(), kvxsample::sample_image(saved));
}

}  // namespace
