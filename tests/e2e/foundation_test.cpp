// End to end: kvxcfg in a pseudo-terminal, seen as a user sees it. The start
// of a run, the frame on the full screen, and the terminal given back.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "support/e2e_fixture.hpp"
#include "support/pty_harness.hpp"

namespace {

using kvxtest::Menu;
using kvxtest::PtyOptions;
using kvxtest::PtyProgram;

constexpr std::string_view enter_alternate_screen = "\x1b[?1049h";

// A scratch directory of its own for each test; KVX.COM, where there is one,
// written by the kvx-sample command as the run command writes it.
class Foundation : public kvxtest::ScratchRun {};

TEST_F(Foundation, MissingKvxComEndsAbnormallyWithoutTheFullScreen) {
    PtyProgram run(kvxcfg());
    const auto status = run.wait_exit();
    ASSERT_TRUE(status) << run.dump();
    EXPECT_TRUE(status->exited);
    EXPECT_EQ(status->code, 3);
    EXPECT_EQ(run.row_text(1), "Cannot find KVX.COM.  Access to this file is required.") << run.dump();
    EXPECT_EQ(run.row_text(2), "kvxcfg: name it with -f PATH, or -i IMAGE for a disk image") << run.dump();
    EXPECT_EQ(run.row_text(3), "Abnormal program termination") << run.dump();
    EXPECT_EQ(run.output().find(enter_alternate_screen), std::string::npos) << "the full screen was opened";
}

TEST_F(Foundation, FrameWithTitleAndVersionInLightGreenBoxGlyphs) {
    run_kvx_sample();
    PtyProgram run(kvxcfg());
    ASSERT_TRUE(run.wait_for_row(25, "Version 2.1")) << run.dump();
    EXPECT_TRUE(run.alternate_screen());

    EXPECT_EQ(run.row_text(1), "╔" + [] { std::string s; for (int i = 0; i < 78; ++i) s += "═"; return s; }() + "╗");
    EXPECT_EQ(run.row_text(2).substr(0, 3), "║");
    EXPECT_NE(run.row_text(2).find("Kalvex Setup"), std::string::npos) << run.dump();
    EXPECT_EQ(run.glyph(34, 2), "K");  // "Kalvex Setup" centred: columns 34-45
    EXPECT_EQ(run.glyph(80, 2), "║");
    EXPECT_EQ(run.glyph(1, 4), "╟");
    EXPECT_EQ(run.glyph(40, 4), "─");
    EXPECT_EQ(run.glyph(80, 4), "╢");
    EXPECT_EQ(run.glyph(1, 24), "╚");
    EXPECT_EQ(run.glyph(50, 24), "═");
    EXPECT_EQ(run.glyph(80, 24), "╝");
    EXPECT_EQ(run.row_text(25), std::string(34, ' ') + "Version 2.1") << run.dump();

    // PC attribute 10 is light green on black: bright green (10) in a 16-colour terminal.
    for (const auto& [column, row] : {std::pair{1, 1}, {40, 1}, {34, 2}, {45, 2}, {1, 4}, {80, 24}, {35, 25}}) {
        const kvxtest::ScreenCell cell = run.cell(column, row);
        EXPECT_EQ(cell.foreground, 10) << "(" << column << ", " << row << ") " << cell.text;
        EXPECT_EQ(cell.background, 0) << "(" << column << ", " << row << ") " << cell.text;
        EXPECT_FALSE(cell.bold || cell.reverse || cell.blink) << "(" << column << ", " << row << ")";
    }
}

TEST_F(Foundation, ScreenComesBackWholeAfterTheTerminalWasTooSmall) {
    run_kvx_sample();
    PtyProgram run(kvxcfg());
    ASSERT_TRUE(run.wait_for_row(25, "Version 2.1")) << run.dump();
    ASSERT_TRUE(run.wait_for([&] { return run.cursor_row() != 25; })) << run.dump();
    const std::string frame = run.screen_text();

    run.resize(60, 20);
    ASSERT_TRUE(run.wait_for_text("Enlarge the window to 80 x 24")) << run.dump();
    run.resize(80, 25);
    ASSERT_TRUE(run.wait_for([&] { return run.screen_text() == frame; })) << run.dump();
}

TEST_F(Foundation, NormalEndLeavesTheClosingTextsAboveThePrompt) {
    run_kvx_sample();
    const kvxsample::Bytes before = kvx_com();
    PtyProgram run(kvxcfg());
    ASSERT_TRUE(run.wait_for_row(25, "Version 2.1")) << run.dump();
    run.press("Esc");  // the main menu's last item: leave
    ASSERT_TRUE(run.wait_for_text("Update KVX.COM (Y/N)?")) << run.dump();
    run.type("n");
    const auto status = run.wait_exit();
    ASSERT_TRUE(status) << run.dump();
    EXPECT_TRUE(status->exited);
    EXPECT_EQ(status->code, 0);

    // The normal screen, as the shell had it, with the closing texts in their
    // rows, the line that says KVX.COM was not changed on row 20 and the
    // cursor below it where the prompt will stand.
    EXPECT_FALSE(run.alternate_screen());
    EXPECT_TRUE(run.cursor_visible());
    EXPECT_EQ(run.screen_text(), "\n\n\n\n" + std::string(34, ' ') + "Set Kalvex\n\n\n\n" + std::string(33, ' ') +
                                     "Kalvex (KVX)\n" + std::string(10, '\n') + "kvxcfg: " + kvx_com_path() +
                                     " not changed\n" + std::string(5, '\n'))
        << run.dump();
    EXPECT_EQ(run.cursor_column(), 1);
    EXPECT_EQ(run.cursor_row(), 21);
    const auto modes = run.terminal_modes();
    ASSERT_TRUE(modes);
    EXPECT_EQ(modes->c_lflag, run.initial_modes().c_lflag);
    EXPECT_EQ(kvx_com(), before) << "\"n\" leaves KVX.COM as it was";
}

TEST_F(Foundation, StandardInputNotATerminalEndsWithAClearMessage) {
    run_kvx_sample();
    PtyOptions options = kvxcfg();
    options.stdin_from_null = true;
    PtyProgram run(options);
    const auto status = run.wait_exit();
    ASSERT_TRUE(status) << run.dump();
    EXPECT_TRUE(status->exited);
    EXPECT_EQ(status->code, 3);
    EXPECT_EQ(run.row_text(1), "kvxcfg: the full screen needs a terminal on standard input and output.")
        << run.dump();
    EXPECT_EQ(run.row_text(2), "Abnormal program termination") << run.dump();
    EXPECT_EQ(run.output().find(enter_alternate_screen), std::string::npos);
}

TEST_F(Foundation, HangUpEndsTheRunAbnormally) {
    run_kvx_sample();
    PtyProgram run(kvxcfg());
    ASSERT_TRUE(run.wait_for_row(25, "Version 2.1")) << run.dump();
    run.hang_up();
    const auto status = run.wait_exit();
    ASSERT_TRUE(status) << "kvxcfg kept running after the terminal hung up";
    EXPECT_TRUE(status->exited);
    EXPECT_EQ(status->code, 3);
}

// ---- the harness itself against what curses sends --------------------------------

PtyOptions shell(std::string script) {
    PtyOptions options;
    options.program = "/bin/sh";
    options.args = {"-c", std::move(script)};
    return options;
}

TEST(PtyHarness, RendersRepeatAlternateScreenAndColours) {
    // REP (CSI b) repeats the last character, box glyphs included; ?1049 switches screens.
    PtyProgram run(shell(R"(printf 'ab\033[3b|\342\225\220\033[2b\033[?1049h\033[H\033[92;40mX\033[0m\033[?25l'; read line)"));
    ASSERT_TRUE(run.wait_for([&] { return !run.cursor_visible(); })) << run.dump();
    EXPECT_TRUE(run.alternate_screen());
    EXPECT_EQ(run.row_text(1), "X");
    EXPECT_EQ(run.cell(1, 1).foreground, 10);
    EXPECT_EQ(run.cell(1, 1).background, 0);
    EXPECT_EQ(run.cell(2, 1).foreground, -1);
    run.press("Enter");  // the shell's read ends
    ASSERT_TRUE(run.wait_exit());
}

// A REP that ends one column before the right margin, as curses writes a
// border of ASCII glyphs: the next character goes into the last column, on
// the bottom row too (with autowrap off there), and nothing scrolls.
TEST(PtyHarness, RepeatUpToTheMarginLeavesTheLastColumnToTheNextCharacter) {
    PtyProgram run(shell(R"(printf '\033[H+-\033[77b+\033[25;1H+=\033[77b\033[?7l+\033[?7h\033[2;5Habc'; read line)"));
    ASSERT_TRUE(run.wait_for_row(2, "    abc")) << run.dump();
    EXPECT_EQ(run.row_text(1), "+" + std::string(78, '-') + "+") << run.dump();
    EXPECT_EQ(run.row_text(25), "+" + std::string(78, '=') + "+") << run.dump();
    run.press("Enter");
    ASSERT_TRUE(run.wait_exit());
}

TEST(PtyHarness, ReturnsToTheNormalScreenWithItsText) {
    PtyProgram run(shell(R"(printf 'ab\033[3b|\342\225\220\033[2b\033[?1049hgone\033[?1049l')"));
    ASSERT_TRUE(run.wait_exit());
    EXPECT_FALSE(run.alternate_screen());
    EXPECT_EQ(run.row_text(1), "abbbb|═══");
}

TEST(PtyHarness, SendsKeysInTheTerminalsCurrentCursorKeyMode) {
    // The shell reads 20 bytes in raw mode, twice: before and after asking for
    // application cursor keys (as curses does with keypad on).
    PtyProgram run(shell("stty raw -echo; printf 'one\\r\\n'; head -c 20 | od -An -tx1 | tr -d ' \\n'; "
                         "printf '\\r\\n\\033[?1htwo\\r\\n'; head -c 20 | od -An -tx1 | tr -d ' \\n'"));
    const auto keys = [&] {
        for (const char* key : {"Up", "Home", "Ctrl-Left", "Backspace", "Ctrl-Y", "Esc", "F7"}) run.press(key);
    };
    ASSERT_TRUE(run.wait_for_text("one")) << run.dump();
    keys();
    ASSERT_TRUE(run.wait_for_text("two")) << run.dump();
    keys();
    ASSERT_TRUE(run.wait_exit());
    // Up, Home, Ctrl-Left, Backspace (DEL), Ctrl-Y, Esc, F7
    EXPECT_EQ(run.row_text(2), "1b5b411b5b481b5b313b35447f191b1b5b31387e") << run.dump();
    EXPECT_EQ(run.row_text(4), "1b4f411b4f481b5b313b35447f191b1b5b31387e") << run.dump();
}

}  // namespace

namespace {

// Keys that arrive together, as a paste or a fast typist sends them: Esc
// followed at once by a key without an Alt form counts as both keys.
TEST_F(Foundation, EscFollowedAtOnceByAnotherKeyCountsAsBoth) {
    write_sample();
    PtyProgram run(kvxcfg());
    ASSERT_TRUE(run.wait_for_row(25, "Version 2.1")) << run.dump();
    ASSERT_TRUE(open_line_end(run));
    run.type("XY");
    ASSERT_TRUE(run.wait_for_row(9, "0D/0A/XY")) << run.dump();
    run.send_bytes("\x1b\r");  // Esc ends the edit as it was, Enter is then refused by the menu
    ASSERT_TRUE(menu_shown(run, Menu::strings));
    ASSERT_TRUE(back_to_main_menu(run, Menu::strings)) << run.dump();
    ASSERT_TRUE(leave_saving(run, "Esc", "y")) << run.dump();
    EXPECT_EQ(kvx_com(), kvxsample::sample_image([] {
                  kvxsample::SampleContents sample;
                  sample.modified = 1;
                  return sample;
              }()));
}

}  // namespace
