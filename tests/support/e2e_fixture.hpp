// Test support for the end-to-end tests: a scratch directory for each test,
// the built kvxcfg started in it in a pseudo-terminal, its KVX.COM written
// before the run and read back byte for byte after it, and the steps through
// kvxcfg's screens that many runs share.
//
//     class Saving : public kvxtest::ScratchRun {};
//     TEST_F(Saving, LeavingWithYesMarksTheFileModified) {
//         write_sample();
//         kvxtest::PtyProgram run(kvxcfg());
//         ASSERT_TRUE(kvxtest::main_menu_shown(run));
//         ASSERT_TRUE(kvxtest::leave_saving(run, "5", "y"));
//         kvxsample::SampleContents saved;
//         saved.modified = 1;
//         EXPECT_EQ(kvx_com(), kvxsample::sample_image(saved));
//     }
#pragma once

#include <gtest/gtest.h>

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/string_table.hpp"
#include "sample_file.hpp"
#include "support/pty_harness.hpp"

namespace kvxtest {

// Fixture: a scratch directory of its own for each test, holding a directory
// "empty" that stands for PATH, removed afterwards.
class ScratchRun : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    const std::filesystem::path& dir() const { return dir_; }
    std::string kvx_com_path() const;  // KVX.COM in dir()
    // The bytes of KVX.COM; throws std::runtime_error when it cannot be read.
    kvxsample::Bytes kvx_com() const;
    // KVX.COM laid out from `sample`.
    void write_sample(const kvxsample::SampleContents& sample = {}) const;
    // KVX.COM written by the kvx-sample command, as the run command writes
    // it: the test fails unless the command ends with status 0, leaving the
    // same file as write_sample().
    void run_kvx_sample() const;
    // A file `name` in dir() holding `content`.
    void write(const std::string& name, std::string_view content) const;

    // kvxcfg with `args`, started in dir() with nothing along PATH.
    PtyOptions kvxcfg(std::vector<std::string> args = {}) const;
    // The same kvxcfg started by `/bin/sh -c script`, in which "$0" names
    // kvxcfg: `"$0"; echo "status $?"` reports its status as a prompt follows it.
    PtyOptions kvxcfg_from_shell(std::string script) const;

private:
    std::filesystem::path dir_;
};

// The one rescue file of a failed save in `where`; empty (and a failure of
// the test) when there is none or more.
std::string rescue_file(const std::filesystem::path& where);

// The process that `parent` has started, or -1 while it has none.
pid_t only_child(pid_t parent);

// ---- kvxcfg's screens ---------------------------------------------------

// Columns 2 to 79 of a row (inside the frame), trailing blanks cut.
std::string inside(const PtyProgram& run, int row);

// Presses a key and waits until `row` shows `text` inside the frame and, with
// a column given, the cursor stands at (column, row).
::testing::AssertionResult press_until(PtyProgram& run, std::string_view key, int row, std::string_view text,
                                       int column = 0);

// Waits for the run to end by exit with `code`.
::testing::AssertionResult exited_with(PtyProgram& run, int code);

// ---- named steps through the menus ---------------------------------------
// A step presses its keys and waits until the screen it leads to is shown;
// it fails with the screen's dump when that does not come.

// The four menus, each known by the prompt on its row 22.
enum class Menu : std::uint8_t {
    main,             // MAIN MENU: "Select 1 - 5"
    strings,          // PRINT SCREEN STRINGS (1): "Select 1 - 4"
    printer_strings,  // USER DEFINED PRINTER STRINGS (2): "Select 0 - B"
    environment,      // ENVIRONMENT OPTIONS (3): "Select 1 - 7"
};
std::string_view menu_prompt(Menu menu);

// Waits until `menu` is shown; main_menu_shown: the main menu, as a run shows
// it once it has started.
::testing::AssertionResult menu_shown(PtyProgram& run, Menu menu);
::testing::AssertionResult main_menu_shown(PtyProgram& run);
// Presses `key` (a menu's choice, Enter or Esc out of a field, ...) and waits
// for `menu`.
::testing::AssertionResult press_to(PtyProgram& run, std::string_view key, Menu menu);
// From `menu`: its last item, the way back, and the main menu.
::testing::AssertionResult back_to_main_menu(PtyProgram& run, Menu menu);
// From the main menu: the menu that holds `slot`, then the slot's editor,
// up to its prompt on row 8 ("Enter printer string for end of line").
::testing::AssertionResult open_slot(PtyProgram& run, core::StringSlot slot);
// From the main menu: the line end string of the sample (0D/0A) open in its
// editor, the cursor behind it.
::testing::AssertionResult open_line_end(PtyProgram& run);
// The menu that holds `slot`: strings for init, line and endp, else printer_strings.
Menu menu_of(core::StringSlot slot);

// From the main menu: leaves with `leave` (5 or Esc) and waits for the
// update question on row 10.
::testing::AssertionResult ask_update(PtyProgram& run, std::string_view leave);
// From the main menu: 4, and waits for the reset question on row 10.
::testing::AssertionResult ask_reset(PtyProgram& run);

// From the main menu: ENVIRONMENT OPTIONS, "Automatically home cursor?"
// answered with `no` (n or N), and back to the main menu.
::testing::AssertionResult turn_home_cursor_off(PtyProgram& run, std::string_view no);

// From the main menu: leaves with `leave` (5 or Esc), answers the update
// question with `yes` (y or Y) and waits for the run to end with status 0.
::testing::AssertionResult leave_saving(PtyProgram& run, std::string_view leave, std::string_view yes);

// The sample of most runs: Kalvex's options, and strings behind the line end
// string so that an edit of it moves them.
kvxsample::SampleContents sample_with_moving_strings();

}  // namespace kvxtest

// The names an end-to-end test uses without their namespace:
// `using namespace kvxtest::e2e;` at the top of its file.
namespace kvxtest::e2e {
using kvxsample::Bytes;
using kvxtest::ask_reset;
using kvxtest::ask_update;
using kvxtest::back_to_main_menu;
using kvxtest::exited_with;
using kvxtest::main_menu_shown;
using kvxtest::Menu;
using kvxtest::menu_prompt;
using kvxtest::menu_shown;
using kvxtest::open_line_end;
using kvxtest::open_slot;
using kvxtest::press_to;
using kvxtest::only_child;
using kvxtest::inside;
using kvxtest::leave_saving;
using kvxtest::press_until;
using kvxtest::PtyOptions;
using kvxtest::PtyProgram;
using kvxtest::sample_with_moving_strings;
using kvxtest::turn_home_cursor_off;
}  // namespace kvxtest::e2e
