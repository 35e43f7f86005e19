/*
 * Runs the built kvxcfg in a pseudo-terminal inside a fresh directory and drives it by its
 * screens. ScratchRun prepares the directory, the KVX.COM in it and the options to start with; the
 * test makes a PtyProgram from those and passes it to the step functions. Most steps rest on
 * press_until, which sends a key and waits for a text on a given row, so a step begins only once
 * the previous screen has come. Steps return an AssertionResult carrying a screen dump, and a
 * compound step stops at its first failure. The steps assume the menu they start from and do not
 * check it.
 */
#include "support/e2e_fixture.hpp"

#include <cstdlib>

#include <fstream>
#include <utility>

namespace kvxtest {

namespace fs = std::filesystem;

// ---- the scratch directory ----------------------------------------------

void ScratchRun::SetUp() {
    std::string pattern = (fs::temp_directory_path() / "kvxcfg-e2e-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in place, so the string must be writable and is
    // valid as a path only afterwards.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    fs::create_directory(dir_ / "empty");
}

void ScratchRun::TearDown() {
    std::error_code ignored;  // a scratch directory left behind harms nothing
    fs::remove_all(dir_, ignored);
}

std::string ScratchRun::kvx_com_path() const { return (dir_ / "KVX.COM").string(); }

kvxsample::Bytes ScratchRun::kvx_com() const { return kvxsample::read_file(kvx_com_path()); }

void ScratchRun::write_sample(const kvxsample::SampleContents& sample) const {
    kvxsample::write_sample(kvx_com_path(), sample);
}

void ScratchRun::run_kvx_sample() const {
    PtyOptions options;
    options.program = KVX_SAMPLE_BINARY;
    options.args = {dir_.string()};  // a directory: KVX.COM is written into it
    PtyProgram run(std::move(options));
    // Empty while the command is still running; a death by signal fails the check too, as `exited`
    // is then false.
    const auto status = run.wait_exit();
    // ASSERT leaves only this function, not the test that called it; a test that must not go on
    // has to look at HasFatalFailure().
    ASSERT_TRUE(status && status->exited && status->code == 0) << "kvx-sample failed\n" << run.dump();
    ASSERT_TRUE(fs::exists(dir_ / "KVX.COM"));
    EXPECT_EQ(kvx_com(), kvxsample::sample_image()) << "kvx-sample wrote another file than the default sample";
}

void ScratchRun::write(const std::string& name, std::string_view content) const {
    std::ofstream(dir_ / name, std::ios::binary) << content;
}

PtyOptions ScratchRun::kvxcfg(std::vector<std::string> args) const {
    PtyOptions options;
    options.program = KVXCFG_BINARY;
    options.args = std::move(args);
    options.directory = dir_.string();
    // The directory exists but holds nothing, so a lookup along PATH finds no program, whatever
    // the machine has installed.
    options.env = {{"PATH", (dir_ / "empty").string()}};
    return options;
}

PtyOptions ScratchRun::kvxcfg_from_shell(std::string script) const {
    // Taken over for its directory and PATH. The script therefore has the shell's builtins, such
    // as echo, and programs named by their full path.
    PtyOptions options = kvxcfg();
    options.program = "/bin/sh";
    // The argument after a -c script becomes its $0, which is how the script gets kvxcfg's path
    // without quoting it into the text.
    options.args = {"-c", std::move(script), KVXCFG_BINARY};
    return options;
}

std::string rescue_file(const fs::path& where) {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(where))
        if (entry.path().filename().string().rfind("KVX.COM.kvxcfg-", 0) == 0) found.push_back(entry.path());
    EXPECT_EQ(found.size(), 1u) << "rescue files in " << where;
    return found.size() == 1 ? found[0] : std::string();
}

pid_t only_child(pid_t parent) {
    // The kernel lists here the children started by the parent's main thread, separated by blanks;
    // the first one is taken if there are several.
    const std::string path = "/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children";
    std::ifstream in(path);
    pid_t child = -1;
    in >> child;
    // An empty list or a vanished process makes the read fail, so the stream's state decides, not
    // the number.
    return in ? child : -1;
}

// ---- kvxcfg's screens ---------------------------------------------------

std::string inside(const PtyProgram& run, int row) {
    std::string text;
    // Columns count from 1, and 1 and 80 belong to the frame.
    for (int column = 2; column <= 79; ++column) text += run.glyph(column, row);
    // On a blank row the search gives npos, and npos + 1 is 0, so the whole text is erased and the
    // result is empty.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

::testing::AssertionResult press_until(PtyProgram& run, std::string_view key, int row, std::string_view text,
                                       int column) {
    run.press(key);
    // The condition looks at the screen alone and cannot tell old text from new. Choose a text
    // that the row does not show before the key is pressed, or the step succeeds too early. Column
    // 0 means the cursor is not checked.
    const bool shown = run.wait_for([&] {
        return inside(run, row).find(text) != std::string::npos &&
               (column == 0 || (run.cursor_column() == column && run.cursor_row() == row));
    });
    if (shown) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "after " << key << ", row " << row << " lacks \"" << text << "\""
                                         << (column != 0 ? " or the cursor is not in column " : "")
                                         << (column != 0 ? std::to_string(column) : "") << "\n"
                                         << run.dump();
}

::testing::AssertionResult exited_with(PtyProgram& run, int code) {
    const auto status = run.wait_exit();
    if (!status) return ::testing::AssertionFailure() << "still running\n" << run.dump();
    // A run killed by a signal fails even when `code` is 0, since `exited` must hold as well.
    if (!status->exited || status->code != code) {
        return ::testing::AssertionFailure() << "exit " << status->code << ", signal " << status->signal << "\n"
                                             << run.dump();
    }
    return ::testing::AssertionSuccess();
}

// ---- named steps through the menus ---------------------------------------

namespace {

// The main menu has only a prompt: no choice opens it and no item leads back from it, so open and
// back steps are for the other three.
struct MenuKeys {
    std::string_view prompt;  // on row 22
    std::string_view choose;  // the main menu's choice that opens it
    std::string_view back;    // its last item: back to the main menu
};

MenuKeys keys_of(Menu menu) {
    switch (menu) {
    case Menu::main: return {"Select 1 - 5", "", ""};
    case Menu::strings: return {"Select 1 - 4", "1", "4"};
    case Menu::printer_strings: return {"Select 0 - B", "2", "B"};
    case Menu::environment: return {"Select 1 - 7", "3", "7"};
    }
    return {};
}

// A slot's choice in its menu and its editor's prompt.
struct SlotKeys {
    std::string key;
    std::string prompt;
};

SlotKeys keys_of(core::StringSlot slot) {
    switch (slot) {
    case core::StringSlot::init: return {"1", "Enter printer initialization string"};
    case core::StringSlot::line: return {"2", "Enter printer string for end of line"};
    case core::StringSlot::endp: return {"3", "Enter printer string for end of print"};
    default: break;
    }
    // Relies on the ten ALT slots following one another from alt1. The seventh gives n = 7 and
    // digit 7; the tenth gives n = 10, and 10 % 10 makes it ALT-0, the key that stands last in the
    // row.
    const std::size_t n = core::slot_index(slot) - core::slot_index(core::StringSlot::alt1) + 1;  // 1..10
    const std::string digit(1, static_cast<char>('0' + n % 10));
    return {digit, "Enter user-defined print string for ALT-" + digit};
}

}  // namespace

std::string_view menu_prompt(Menu menu) { return keys_of(menu).prompt; }

::testing::AssertionResult menu_shown(PtyProgram& run, Menu menu) {
    // Presses nothing, so it also suits the start of a run, when the first screen is still to
    // come.
    if (run.wait_for([&] { return inside(run, 22).find(menu_prompt(menu)) != std::string::npos; }))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "row 22 lacks \"" << menu_prompt(menu) << "\"\n" << run.dump();
}

::testing::AssertionResult main_menu_shown(PtyProgram& run) { return menu_shown(run, Menu::main); }

::testing::AssertionResult press_to(PtyProgram& run, std::string_view key, Menu menu) {
    return press_until(run, key, 22, menu_prompt(menu));
}

::testing::AssertionResult back_to_main_menu(PtyProgram& run, Menu menu) {
    return press_to(run, keys_of(menu).back, Menu::main);
}

Menu menu_of(core::StringSlot slot) {
    // Depends on init, line and endp having the lowest slot indexes: endp has index 2, so index 2
    // still belongs to strings and index 3, ALT-1, to printer_strings.
    return core::slot_index(slot) <= core::slot_index(core::StringSlot::endp) ? Menu::strings : Menu::printer_strings;
}

::testing::AssertionResult open_slot(PtyProgram& run, core::StringSlot slot) {
    const Menu menu = menu_of(slot);
    // On failure the result of this first step is returned as it is, so the dump shows the screen
    // where the run got stuck.
    if (auto shown = press_to(run, keys_of(menu).choose, menu); !shown) return shown;
    const SlotKeys keys = keys_of(slot);
    return press_until(run, keys.key, 8, keys.prompt);
}

::testing::AssertionResult open_line_end(PtyProgram& run) {
    if (auto shown = press_to(run, "1", Menu::strings); !shown) return shown;
    // Fits only a KVX.COM whose line end string is 0D/0A. Waiting for the cursor as well means
    // that keys typed next go behind the string.
    return press_until(run, "2", 9, "0D/0A/", 8);
}

::testing::AssertionResult ask_update(PtyProgram& run, std::string_view leave) {
    return press_until(run, leave, 10, "Update KVX.COM (Y/N)?");
}

::testing::AssertionResult ask_reset(PtyProgram& run) {
    return press_until(run, "4", 10, "Restore KVX to its unmodified form (Y/N)?");
}

::testing::AssertionResult turn_home_cursor_off(PtyProgram& run, std::string_view no) {
    if (auto shown = press_to(run, "3", Menu::environment); !shown) return shown;
    // Expects the option to be on still: if it is off already, YES does not appear and the step
    // fails.
    if (auto shown = press_until(run, "1", 8, "Automatically home cursor? YES"); !shown) return shown;
    if (auto shown = press_to(run, no, Menu::environment); !shown) return shown;
    // kvxcfg keeps running; the caller goes on with ask_update or leave_saving.
    return back_to_main_menu(run, Menu::environment);
}

::testing::AssertionResult leave_saving(PtyProgram& run, std::string_view leave, std::string_view yes) {
    if (auto shown = ask_update(run, leave); !shown) return shown;
    // No screen is awaited after this key, as the next thing expected is the end of the program.
    run.press(yes);
    return exited_with(run, 0);
}

kvxsample::SampleContents sample_with_moving_strings() {
    kvxsample::SampleContents contents;
    // The indexes are slot indexes: 2 is endp, 3 to 12 are ALT-1 to ALT-0. Index 1, the line end
    // string, keeps its default, which open_line_end needs.
    contents.strings[2] = {0x0C};         // endp
    contents.strings[3] = {'h', 'i'};     // ALT-1
    contents.strings[12] = {0x1B, 0x40};  // ALT-0
    contents.filler_size = 200;
    return contents;
}

}  // namespace kvxtest
