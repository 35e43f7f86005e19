// End to end: kvxcfg on terminals that are not an 80 x 25 xterm, and the
// terminal's own habits. 80 x 24 (the version line in the bottom border),
// smaller (a notice that can be left), larger (the screen centred), terminal
// types without an alternate screen or with other key sequences, pastes, a
// suspend from outside, and bytes that the locale cannot decode.
#include <gtest/gtest.h>

#include <sys/types.h>
#include <termios.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <string>
#include <vector>

#include "sample_file.hpp"
#include "support/e2e_fixture.hpp"
#include "support/pty_harness.hpp"

namespace {

using namespace kvxtest::e2e;

constexpr std::string_view paste_start = "\x1b[200~";
constexpr std::string_view paste_end = "\x1b[201~";

std::string repeated(std::string_view piece, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += piece;
    return text;
}


// The state letter of /proc/<pid>/stat: R, S, T (stopped), ...
char process_state(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto name_end = stat.rfind(')');
    return name_end == std::string::npos || name_end + 2 >= stat.size() ? '?' : stat[name_end + 2];
}

class RealTerminals : public kvxtest::ScratchRun {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ScratchRun::SetUp());
        write_sample();
        before_ = kvx_com();
    }

    PtyOptions sized(int columns, int rows) const {
        PtyOptions options = kvxcfg();
        options.columns = columns;
        options.rows = rows;
        return options;
    }

    static bool main_menu(PtyProgram& run) {
        // Any row: a terminal larger than the screen shows it centred.
        return run.wait_for([&] { return run.screen_text().find(menu_prompt(Menu::main)) != std::string::npos; });
    }

    // Once the main menu is shown, the line end string open in its editor
    // (cursor behind "0D/0A/").
    static ::testing::AssertionResult open_line_end(PtyProgram& run) {
        if (!main_menu(run)) return ::testing::AssertionFailure() << "no main menu\n" << run.dump();
        return kvxtest::open_line_end(run);
    }

    // Enter, back to the main menu, and out saving: KVX.COM must then hold
    // `line` as the line end string.
    ::testing::AssertionResult save_line_end(PtyProgram& run, const Bytes& line) const {
        if (auto shown = press_to(run, "Enter", Menu::strings); !shown) return shown;
        if (auto shown = back_to_main_menu(run, Menu::strings); !shown) return shown;
        if (auto left = leave_saving(run, "5", "y"); !left) return left;
        kvxsample::SampleContents saved;
        saved.strings[1] = line;
        saved.modified = 1;
        if (kvx_com() != kvxsample::sample_image(saved)) return ::testing::AssertionFailure() << "KVX.COM differs";
        return ::testing::AssertionSuccess();
    }

    Bytes before_;
};

// ---- sizes ---------------------------------------------------------------------

// Row 24 holds the bottom border with the version centred in it; every
// screen, field and question then works as on 25 rows.
TEST_F(RealTerminals, At80x24TheVersionStandsInTheBorderAndEveryScreenWorks) {
    PtyProgram run(sized(80, 24));
    ASSERT_TRUE(main_menu(run)) << run.dump();
    const std::string border = "╚" + repeated("═", 33) + "Version 2.1" + repeated("═", 34) + "╝";
    ASSERT_TRUE(run.wait_for([&] { return run.row_text(24) == border; })) << run.dump();
    EXPECT_EQ(run.glyph(35, 24), "V");

    ASSERT_TRUE(kvxtest::open_line_end(run));
    run.type("0C");
    ASSERT_TRUE(press_to(run, "Enter", Menu::strings));
    ASSERT_TRUE(back_to_main_menu(run, Menu::strings));
    ASSERT_TRUE(press_to(run, "2", Menu::printer_strings));
    ASSERT_TRUE(press_until(run, "A", 8, "Auto-exit KVX after sending printer string? YES"));
    ASSERT_TRUE(press_to(run, "n", Menu::printer_strings));
    ASSERT_TRUE(back_to_main_menu(run, Menu::printer_strings));
    ASSERT_TRUE(press_to(run, "3", Menu::environment));
    ASSERT_TRUE(press_until(run, "6", 8, "Amount of memory to reserve for screen buffer: 3440"));
    run.press("Ctrl-Y");
    run.type("2000");
    ASSERT_TRUE(press_to(run, "Enter", Menu::environment));
    ASSERT_TRUE(back_to_main_menu(run, Menu::environment));
    ASSERT_TRUE(ask_reset(run));
    ASSERT_TRUE(press_to(run, "n", Menu::main));
    EXPECT_EQ(run.row_text(24), border) << "the border and version stay\n" << run.dump();
    ASSERT_TRUE(leave_saving(run, "Esc", "y"));

    kvxsample::SampleContents saved;
    saved.strings[1] = {0x0D, 0x0A, 0x0C};
    saved.auto_exit = 0;
    saved.screen_buffer_size = 2000;
    saved.modified = 1;
    EXPECT_EQ(kvx_com(), kvxsample::sample_image(saved));
}

// Below 80 x 24 the notice says how to leave; Esc or Ctrl-C there end the
// run abnormally, other keys are dropped, and KVX.COM stays as it was.
TEST_F(RealTerminals, BelowTheSizeTheNoticeLeavesWithEscOrCtrlC) {
    for (const char* key : {"Esc", "Ctrl-C"}) {
        SCOPED_TRACE(key);
        PtyProgram run(sized(79, 24));
        ASSERT_TRUE(run.wait_for_row(1, "Enlarge the window to 80 x 24, or press Esc to leave without saving."))
            << run.dump();
        run.type("5y");  // would leave saving on a screen large enough
        run.press(key);
        ASSERT_TRUE(exited_with(run, 3));
        EXPECT_NE(run.screen_text().find("Abnormal program termination"), std::string::npos) << run.dump();
        EXPECT_FALSE(run.alternate_screen());
        EXPECT_EQ(kvx_com(), before_);
    }
}

// A larger window shows the screen in its middle, the surround blank in the
// terminal's default colours, and the cursor inside the screen; a resize
// centres it again.
TEST_F(RealTerminals, LargerWindowsShowTheScreenCentred) {
    PtyProgram run(sized(120, 40));
    ASSERT_TRUE(main_menu(run)) << run.dump();
    run.press("1");
    ASSERT_TRUE(run.wait_for_text(menu_prompt(Menu::strings))) << run.dump();
    run.press("2");
    const struct {
        int columns, rows, left, top;  // left, top: offsets of the screen
    } sizes[] = {{120, 40, 20, 7}, {100, 30, 10, 2}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.columns) + " x " + std::to_string(size.rows));
        if (size.columns != run.columns()) run.resize(size.columns, size.rows);
        const int l = size.left, t = size.top;
        ASSERT_TRUE(run.wait_for([&] {
            return run.glyph(l + 1, t + 1) == "╔" && run.cursor_column() == l + 8 && run.cursor_row() == t + 9;
        })) << run.dump();
        EXPECT_EQ(run.glyph(l + 80, t + 24), "╝");
        EXPECT_EQ(run.row_text(t + 25), std::string(static_cast<std::size_t>(l + 34), ' ') + "Version 2.1");
        EXPECT_EQ(run.row_text(t + 9).substr(static_cast<std::size_t>(l)), "║0D/0A/" + std::string(72, ' ') + "║");
        for (const auto& [column, row] : {std::pair{1, 1}, {l, t + 5}, {l + 81, t + 5}, {size.columns, t + 26}}) {
            const kvxtest::ScreenCell cell = run.cell(column, row);
            EXPECT_EQ(cell.text, " ") << column << ", " << row;
            EXPECT_EQ(cell.foreground, -1) << column << ", " << row;
            EXPECT_EQ(cell.background, -1) << column << ", " << row;
        }
    }
    run.resize(80, 25);
    ASSERT_TRUE(run.wait_for([&] { return run.cursor_column() == 8 && run.cursor_row() == 9; })) << run.dump();
    run.type("0C");
    ASSERT_TRUE(save_line_end(run, {0x0D, 0x0A, 0x0C}));
}

// ---- terminal types ------------------------------------------------------------

// Each terminal's own sequences for Home and End reach the line editor,
// among them the VT220 keypad's Find and Select.
TEST_F(RealTerminals, HomeAndEndArriveFromEachTerminalType) {
    const struct {
        const char* term;
        std::string_view home, end;
    } cases[] = {
        {"vt220", "\x1b[1~", "\x1b[4~"},         // Find, Select
        {"rxvt", "\x1b[7~", "\x1b[8~"},
        {"rxvt", "\x1b[1~", "\x1b[4~"},          // Find, Select
        {"linux", "\x1b[1~", "\x1b[4~"},
        {"screen", "\x1b[1~", "\x1b[4~"},
        {"tmux-256color", "\x1b[1~", "\x1b[4~"},
        {"xterm-256color", "\x1bOH", "\x1bOF"},
        {"vt100", "\x1b[1~", "\x1b[4~"},         // no such keys: what emulators send
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.term);
        PtyOptions options = kvxcfg();
        options.env.emplace_back("TERM", c.term);
        PtyProgram run(options);
        ASSERT_TRUE(open_line_end(run));
        run.send_bytes(c.home);
        ASSERT_TRUE(run.wait_for([&] { return run.cursor_column() == 2 && run.cursor_row() == 9; })) << run.dump();
        run.send_bytes(c.end);
        ASSERT_TRUE(run.wait_for([&] { return run.cursor_column() == 8 && run.cursor_row() == 9; })) << run.dump();
    }
}

// Without an alternate screen the terminal shows, after the exit, what the
// closing screen shows, with the prompt below: nothing of the frame.
TEST_F(RealTerminals, WithoutAnAlternateScreenTheExitLeavesOnlyTheClosingTexts) {
    for (const char* term : {"linux", "vt220", "vt100"}) {
        SCOPED_TRACE(term);
        PtyOptions options = kvxcfg_from_shell(R"("$0"; echo "status $?")");
        options.env.emplace_back("TERM", term);
        PtyProgram run(options);
        ASSERT_TRUE(main_menu(run)) << run.dump();
        ASSERT_TRUE(ask_update(run, "Esc"));
        run.type("n");
        ASSERT_TRUE(exited_with(run, 0));
        EXPECT_EQ(run.output().find("\x1b[?1049h"), std::string::npos) << "an alternate screen was asked for";
        EXPECT_EQ(run.screen_text(), "\n\n\n\n" + std::string(34, ' ') + "Set Kalvex\n\n\n\n" + std::string(33, ' ') +
                                         "Kalvex (KVX)\n" + std::string(10, '\n') + "kvxcfg: " + kvx_com_path() +
                                         " not changed\nstatus 0\n" + std::string(4, '\n'))
            << run.dump();
        EXPECT_EQ(kvx_com(), before_);
    }
}

// ---- pastes ---------------------------------------------------------------------

// Bracketed paste is on while the full screen is: in the line editor pasted
// text is typed, its line ends dropped and max_len kept; in a menu a paste
// chooses nothing.
TEST_F(RealTerminals, APasteIsTypedInTheEditorAndIgnoredInMenus) {
    PtyProgram run(kvxcfg());
    ASSERT_TRUE(main_menu(run)) << run.dump();
    ASSERT_NE(run.output().find("\x1b[?2004h"), std::string::npos) << "bracketed paste is not on";
    run.send_bytes(std::string(paste_start) + "5\r4\ry\r\n" + std::string(paste_end));
    ASSERT_TRUE(press_to(run, "1", Menu::strings)) << "the paste chose something";
    ASSERT_TRUE(press_until(run, "2", 9, "0D/0A/", 8));
    run.send_bytes(std::string(paste_start) + "0C/\r\n\"a\x1b" "b\"\r" + std::string(paste_end));
    ASSERT_TRUE(run.wait_for([&] { return inside(run, 9) == "0D/0A/0C/\"a←b\""; })) << run.dump();
    run.send_bytes(std::string(paste_start) + repeated("20/", 30) + std::string(paste_end));
    // 79 characters at most; the window of 78 then shows all but the first two.
    const std::string shown = "/0A/0C/\"a←b\"" + repeated("20/", 21) + "20";
    ASSERT_TRUE(run.wait_for([&] { return inside(run, 9) == shown && run.cursor_column() == 79; }))
        << run.dump();
    run.press("Ctrl-Y");
    run.send_bytes(std::string(paste_start) + "0C 1B\r\n40\r" + std::string(paste_end));
    ASSERT_TRUE(run.wait_for([&] { return inside(run, 9) == "0C 1B40"; })) << run.dump();
    ASSERT_TRUE(save_line_end(run, {0x0C, 0x1B, 0x40}));
    EXPECT_NE(run.output().rfind("\x1b[?2004l"), std::string::npos) << "bracketed paste is left on";
}

// ---- the cursor ---------------------------------------------------------------------

// Where terminfo has Ss (DECSCUSR), the cursor is an underline while the line
// editor inserts and a block while it overwrites; the user's own shape is
// back outside the editor and at the exit.
TEST_F(RealTerminals, TheCursorShowsInsertAndOverwriteMode) {
    constexpr std::string_view underline = "\x1b[3 q", block = "\x1b[1 q", own = "\x1b[0 q";
    PtyProgram run(kvxcfg());
    ASSERT_TRUE(main_menu(run)) << run.dump();
    EXPECT_EQ(run.output().find(" q"), std::string::npos) << "a shape before any edit";
    ASSERT_TRUE(open_line_end(run));
    ASSERT_TRUE(run.wait_for([&] { return run.output().find(underline) != std::string::npos; }));
    const std::size_t inserting = run.mark();
    run.press("Ins");
    ASSERT_TRUE(run.wait_for([&] { return run.output().find(block, inserting) != std::string::npos; }));
    const std::size_t overwriting = run.mark();
    ASSERT_TRUE(press_to(run, "Esc", Menu::strings));
    EXPECT_TRUE(run.wait_for([&] { return run.output().find(own, overwriting) != std::string::npos; }))
        << "the menu has the user's shape";
    ASSERT_TRUE(back_to_main_menu(run, Menu::strings));
    ASSERT_TRUE(ask_update(run, "Esc"));
    run.type("n");
    ASSERT_TRUE(exited_with(run, 0));
    const std::string& out = run.output();
    EXPECT_GT(out.rfind(own), std::max(out.rfind(block), out.rfind(underline))) << "the exit leaves the user's shape";
}

// ---- job control ------------------------------------------------------------------

// A shell with job control runs kvxcfg; SIGTSTP from outside in the middle
// of an edit gives the shell its terminal, and the shell's fg brings the
// screen back whole, the edit going on to the saved file.
TEST_F(RealTerminals, SuspendFromOutsideGivesTheTerminalBackAndFgResumesTheEdit) {
    PtyProgram run(kvxcfg_from_shell(R"(set -m; "$0"; echo "stopped $?"; read line; fg; echo "status $?")"));
    ASSERT_TRUE(open_line_end(run));
    run.type("0C");
    ASSERT_TRUE(run.wait_for_row(9, "0D/0A/0C")) << run.dump();
    const pid_t program = only_child(run.pid());
    ASSERT_GT(program, 0);

    ::kill(program, SIGTSTP);
    ASSERT_TRUE(run.wait_for_text("stopped 148")) << run.dump();
    EXPECT_EQ(process_state(program), 'T');
    EXPECT_FALSE(run.alternate_screen());
    EXPECT_NE(run.output().rfind("\x1b[?2004l"), std::string::npos);
    const auto modes = run.terminal_modes();
    ASSERT_TRUE(modes);
    EXPECT_EQ(modes->c_lflag & (ECHO | ICANON), run.initial_modes().c_lflag & (ECHO | ICANON));
    run.press("Enter");  // the shell's read, then fg

    ASSERT_TRUE(run.wait_for([&] { return run.alternate_screen() && inside(run, 9) == "0D/0A/0C"; })) << run.dump();
    EXPECT_NE(run.screen_text().find("Kalvex Setup"), std::string::npos) << run.dump();
    EXPECT_EQ(run.cursor_column(), 10);
    run.type("/1B");
    ASSERT_TRUE(run.wait_for_row(9, "0D/0A/0C/1B")) << run.dump();
    ASSERT_TRUE(press_to(run, "Enter", Menu::strings));
    ASSERT_TRUE(back_to_main_menu(run, Menu::strings));
    ASSERT_TRUE(ask_update(run, "5"));
    run.type("y");
    ASSERT_TRUE(run.wait_for_text("status 0")) << run.dump();
    kvxsample::SampleContents saved;
    saved.strings[1] = {0x0D, 0x0A, 0x0C, 0x1B};
    saved.modified = 1;
    EXPECT_EQ(kvx_com(), kvxsample::sample_image(saved));
}

// SIGSTOP cannot be caught: while stopped the shell may set the terminal
// back to its own modes. SIGCONT takes the full screen again: the program's
// modes (no echo) and the whole screen drawn anew.
TEST_F(RealTerminals, ContinueAfterAStopTakesTheScreenAndModesAgain) {
    PtyProgram run(kvxcfg());
    ASSERT_TRUE(open_line_end(run));
    run.send_signal(SIGSTOP);
    ASSERT_TRUE(run.wait_for([&] { return process_state(run.pid()) == 'T'; }));
    run.set_terminal_modes(run.initial_modes());  // as the shell does
    const std::size_t stopped = run.mark();
    run.send_signal(SIGCONT);
    ASSERT_TRUE(run.wait_for([&] {
        const auto modes = run.terminal_modes();
        return modes && (modes->c_lflag & ECHO) == 0 && run.output().find("Kalvex Setup", stopped) != std::string::npos;
    })) << "the screen is not drawn again\n" << run.dump();
    run.type("0C");
    ASSERT_TRUE(run.wait_for_row(9, "0D/0A/0C")) << run.dump();
    ASSERT_TRUE(save_line_end(run, {0x0D, 0x0A, 0x0C}));
}

// ---- bytes the locale cannot decode ------------------------------------------------

// A byte that starts no character of the locale is its PC character; the run
// goes on and no key after it is lost. Under the C locale every byte of a
// UTF-8 character is one PC character.
TEST_F(RealTerminals, UndecodableBytesAreTheirPcCharacters) {
    const struct {
        const char* locale;
        std::string_view typed;
        std::string shown;  // in the editor; the C locale shows ASCII look-alikes
        int count;          // characters they make
    } cases[] = {
        {"C.UTF-8", "\xE9", "Θ", 1},      // é from a Latin-1 terminal
        {"C.UTF-8", "\xC3(", "├(", 2},    // a sequence cut by another byte
        {"C.UTF-8", "é", "é", 1},
        {"C", "é", "", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + std::string(c.typed));
        write_sample();
        PtyOptions options = kvxcfg();
        options.env = {{"PATH", (dir() / "empty").string()}, {"LANG", c.locale}, {"LC_ALL", c.locale}};
        PtyProgram run(options);
        ASSERT_TRUE(open_line_end(run));
        run.send_bytes(c.typed);
        run.type("X");
        ASSERT_TRUE(run.wait_for([&] { return run.cursor_column() == 8 + c.count + 1; })) << run.dump();
        if (!c.shown.empty()) {
            EXPECT_EQ(inside(run, 9), "0D/0A/" + c.shown + "X");
        }
        for (int i = 0; i <= c.count; ++i) run.press("Backspace");
        run.type("0C");
        ASSERT_TRUE(save_line_end(run, {0x0D, 0x0A, 0x0C}));
    }
}

// ---- names in the line phase -------------------------------------------------------

// A definition file's name is shown as typed in the locale's encoding, a to z
// upper-cased; bytes the locale cannot read show as safe glyphs.
TEST_F(RealTerminals, DefinitionFileNamesShowAsTyped) {
    const struct {
        std::string typed, shown;
    } cases[] = {
        {"dÉfs", "Unable to open DÉFS.KVX"},
        {"d\xC9" "fs", "Unable to open D╔FS.KVX"},
        {"a\x1b[2Jb", "Unable to open A←[2JB.KVX"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        PtyProgram run(kvxcfg({c.typed}));
        ASSERT_TRUE(exited_with(run, 3));
        EXPECT_EQ(run.row_text(1), c.shown) << run.dump();
    }
    write("DÉFS.KVX", "LINE=0C\r\n");
    PtyProgram run(kvxcfg({"dÉfs"}));
    ASSERT_TRUE(main_menu(run)) << run.dump();
    ASSERT_TRUE(ask_update(run, "Esc"));
    run.type("n");
    ASSERT_TRUE(exited_with(run, 0));
    EXPECT_NE(run.screen_text().find("Reading DÉFS.KVX"), std::string::npos) << run.dump();
}

}  // namespace
