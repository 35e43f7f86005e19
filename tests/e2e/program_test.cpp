// End to end: whole runs of kvxcfg in a pseudo-terminal, from the first key
// to the saved KVX.COM, checked as a user sees them and byte for byte.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "sample_file.hpp"
#include "support/e2e_fixture.hpp"
#include "support/pty_harness.hpp"

namespace {

using namespace kvxtest::e2e;

// The terminal sequence that ends the full screen and brings back the normal one, where the
// closing texts and error messages appear.
constexpr std::string_view leave_alternate_screen = "\x1b[?1049l";

// The method below hides the one of the same name in ScratchRun, which takes the script, hence the
// qualified call. Its script prints "status N" after the run, so a test can read kvxcfg's own
// status on the screen: the shell itself ends with the status of echo.
class ProgramRun : public kvxtest::ScratchRun {
protected:
    // kvxcfg started by a shell that reports its exit status afterwards, as a
    // prompt would follow it.
    PtyOptions kvxcfg_from_shell() const { return ScratchRun::kvxcfg_from_shell(R"("$0"; echo "status $?")"); }
};

// Leading blanks count, so a centred title is written with its indent. An empty text demands a
// blank row, which is how the tests check that an earlier screen was cleared away.
struct RowText {
    int row;
    std::string text;  // inside the frame, trailing blanks cut
};

// Waits until every row shows its text and the cursor stands at (column,
// cursor_row) (a column of 0: anywhere). ncurses writes an update from top
// to bottom and places the cursor last, so the rows given should reach down
// to the lowest row the key changes.
::testing::AssertionResult shows(PtyProgram& run, const std::vector<RowText>& rows, int column = 0,
                                 int cursor_row = 0) {
    // Evaluated again and again by wait_for as output arrives, so it reads the screen afresh at
    // each call and must not keep anything from an earlier one.
    const auto matches = [&] {
        for (const RowText& r : rows)
            if (inside(run, r.row) != r.text) return false;
        return column == 0 || (run.cursor_column() == column && run.cursor_row() == cursor_row);
    };
    if (run.wait_for(matches)) return ::testing::AssertionSuccess();
    // The rows are compared once more, so the message names those that still differ after the
    // wait. The cursor is named whenever a position was asked for, even if it was right, and the
    // dump shows where it stood.
    auto failure = ::testing::AssertionFailure();
    for (const RowText& r : rows)
        if (inside(run, r.row) != r.text) failure << "row " << r.row << " wants \"" << r.text << "\"\n";
    if (column != 0) failure << "cursor wanted at (" << column << ", " << cursor_row << ")\n";
    return failure << run.dump();
}

// The count must not be negative: the cast would turn it into an enormous size.
std::string blanks(int count) { return std::string(static_cast<std::size_t>(count), ' '); }

TEST_F(ProgramRun, OneEditFromTheMainMenuToTheSavedFile) {
    write_sample(sample_with_moving_strings());
    PtyProgram run(kvxcfg());
    // The first character inside the frame is in column 2, so a cursor behind a text stands at 2
    // plus the indent plus its length: for "Select 1 - 5" that is 2 + 32 + 12 = 46.
    ASSERT_TRUE(shows(run,
                      {{3, blanks(34) + "MAIN MENU"},
                       {8, blanks(23) + "1. Print screen strings"},
                       {16, blanks(23) + "5. Exit to DOS"},
                       {22, blanks(32) + "Select 1 - 5"}},
                      46, 22));

    run.press("1");
    ASSERT_TRUE(shows(run,
                      {{3, blanks(28) + "PRINT SCREEN STRINGS"},
                       {10, blanks(26) + "2. Line end string"},
                       {22, blanks(32) + "Select 1 - 4"}},
                      46, 22));

    run.press("2");
    ASSERT_TRUE(shows(run,
                      {{8, "Enter printer string for end of line"},
                       {9, "0D/0A/"},
                       {21, blanks(14) + "Enter the string to be sent to the printer after"},
                       {22, blanks(14) + "every line of screen data.  This is normally just"},
                       {23, blanks(14) + "0D/0A (carriage return/line feed)."}},
                      8, 9));

    // A text that does not parse: the hint lines, and the text stays to be mended.
    run.press("Ctrl-Y");
    // G is no hexadecimal digit, so Enter must be refused. The cursor then waits behind the five
    // characters, in column 7.
    run.type("0D 0G");
    run.press("Enter");
    ASSERT_TRUE(shows(run,
                      {{5, blanks(8) + "Numbers are in hexadecimal and strings must be within quotes."},
                       {6, blanks(5) + "0D/0A/\"ASCII text\"/FF 20 'more \"text\" that contains quote char.' 00"},
                       {9, "0D 0G"}},
                      7, 9));
    // Backspace takes away the G alone, and the typing makes the text "0D 0A 0A": three bytes
    // where the slot held two.
    run.press("Backspace");
    run.type("A 0A");
    run.press("Enter");
    ASSERT_TRUE(shows(run, {{5, ""}, {6, ""}, {9, ""}, {22, blanks(32) + "Select 1 - 4"}}, 46, 22))
        << "the menu again, the hints gone with the work area";

    ASSERT_TRUE(back_to_main_menu(run, Menu::strings));
    run.press("5");
    ASSERT_TRUE(shows(run, {{3, blanks(36) + "QUIT"}, {10, blanks(28) + "Update KVX.COM (Y/N)?"}, {22, ""}}, 51, 10));
    run.press("Y");
    ASSERT_TRUE(exited_with(run, 0));

    // The line end string grew by one byte; the strings behind it moved up.
    kvxsample::SampleContents saved = sample_with_moving_strings();
    saved.strings[1] = {0x0D, 0x0A, 0x0A};
    saved.modified = 1;
    const Bytes file = kvx_com();
    EXPECT_EQ(file, kvxsample::sample_image(saved));
    // Stops the test here if the file is too short, since the next checks index into its header of
    // 32 bytes.
    ASSERT_GE(file.size(), 32u);
    // The lengths of the 13 slots are in bytes 10 to 22, one byte each, so slot 1 has its length
    // at 11.
    EXPECT_EQ(file[11], 3) << "slot_lengths of the line end string";
    // A word with its low byte first; the shift binds tighter than the OR. It lies 10 bytes behind
    // the start of the strings: lengths 2, 3, 1, 2 and 2, where the 3 is the edited line end
    // string.
    EXPECT_EQ(file[5] | file[6] << 8, kvxsample::sample_strings_start(saved) + 2 + 3 + 1 + 2 + 2);
}

TEST_F(ProgramRun, LeavingAsksTheUpdateQuestionAndTheShellPromptFollowsTheClosingTexts) {
    // The two cases cover both ways out of the main menu and both outcomes: Esc counts as a no to
    // the question, and a lower case y as a yes.
    const struct { const char* leave; const char* answer; bool written; } cases[] = {
        {"Esc", "Esc", false}, {"5", "y", true},
    };
    for (const auto& c : cases) {
        write_sample(sample_with_moving_strings());
        const Bytes before = kvx_com();
        PtyProgram run(kvxcfg_from_shell());
        ASSERT_TRUE(main_menu_shown(run));
        // A change is needed so that the two answers lead to different files.
        ASSERT_TRUE(turn_home_cursor_off(run, "n"));
        ASSERT_TRUE(ask_update(run, c.leave));
        // Neither key answers the question. If one of them did, the run would end or go back
        // before the real answer, and the file or the closing line would not fit the case.
        run.type("x");
        run.press("F1");
        run.press(c.answer);
        // This is the status of the shell, which is that of its echo. The status of kvxcfg is read
        // from row 21 below.
        ASSERT_TRUE(exited_with(run, 0));

        EXPECT_FALSE(run.alternate_screen());
        EXPECT_TRUE(run.cursor_visible());
        EXPECT_EQ(run.row_text(5), std::string(34, ' ') + "Set Kalvex") << run.dump();
        EXPECT_EQ(run.row_text(9), std::string(33, ' ') + "Kalvex (KVX)") << run.dump();
        EXPECT_EQ(run.row_text(20), "kvxcfg: " + (c.written ? "saved " + kvx_com_path() : kvx_com_path() + " not changed"))
            << run.dump();
        EXPECT_EQ(run.row_text(21), "status 0") << "the shell goes on below the closing texts\n" << run.dump();
        Bytes expected = before;
        // Two bytes differ from the old file, the mark that it was modified and the setting
        // switched off above. Saving must leave the rest as it was, the strings included.
        if (c.written) {
            expected[9] = 1;   // modified
            expected[24] = 0;  // home_cursor
        }
        EXPECT_EQ(kvx_com(), expected) << "leave " << c.leave << ", answer " << c.answer;
    }
}

TEST_F(ProgramRun, ResetDeclinedKeepsTheEditsForTheSave) {
    write_sample(sample_with_moving_strings());
    PtyProgram run(kvxcfg());
    ASSERT_TRUE(main_menu_shown(run));
    ASSERT_TRUE(open_slot(run, core::StringSlot::alt1));
    // The field opens with the stored text in it, so it is emptied first; otherwise the new text
    // would be added to the old.
    run.press("Ctrl-Y");
    run.type("'x'");
    ASSERT_TRUE(press_to(run, "Enter", Menu::printer_strings));
    ASSERT_TRUE(back_to_main_menu(run, Menu::printer_strings));
    // Each of the three answers has to decline, and the loop runs within one session, so the edit
    // made above must outlast all three before it is saved.
    for (const char* answer : {"N", "Esc", "n"}) {
        run.press("4");
        ASSERT_TRUE(shows(run,
                          {{3, blanks(34) + "RESET KVX"},
                           {10, blanks(18) + "Restore KVX to its unmodified form (Y/N)?"},
                           {22, ""}},
                          61, 10));
        ASSERT_TRUE(press_to(run, answer, Menu::main)) << "back to the main menu";
    }
    ASSERT_TRUE(leave_saving(run, "5", "Y"));
    kvxsample::SampleContents saved = sample_with_moving_strings();
    saved.strings[3] = {'x'};
    saved.modified = 1;
    // The area shrank by one byte: its old last byte stays behind it.
    Bytes expected = kvxsample::sample_image(saved);
    // The file is not shortened on a save. ALT-1 goes from two bytes to one and the strings behind
    // it move down by one, so the file is a byte longer than the image of its new contents.
    expected.push_back(0x40);
    EXPECT_EQ(kvx_com(), expected);
}

TEST_F(ProgramRun, ResetConfirmedWritesTheDefaultsWithoutTheUpdateQuestion) {
    // Settings are moved away from their defaults, and the first string is made longer than its
    // default, so that a byte the reset failed to restore shows up in the comparison.
    kvxsample::SampleContents contents = sample_with_moving_strings();
    contents.strings[0] = {0x1B, 0x40, 0x0D, 0x0A};
    contents.modified = 1;
    contents.keypad5_down = 0;
    contents.home_cursor = 0;
    contents.set_cursor_shape = 0;
    contents.cursor_end_line = 13;
    contents.cursor_start_line = 12;
    contents.allow_help = 0;
    contents.screen_buffer_size = 2000;
    contents.auto_exit = 0;
    write_sample(contents);
    const Bytes before = kvx_com();

    PtyProgram run(kvxcfg_from_shell());
    ASSERT_TRUE(main_menu_shown(run));
    ASSERT_TRUE(ask_reset(run));
    run.press("y");
    ASSERT_TRUE(run.wait_for_text("status 0")) << run.dump();
    // The whole output is searched, not the screen at the end, so a question that was shown and
    // then wiped away would be found too.
    EXPECT_EQ(run.output().find("Update KVX.COM"), std::string::npos) << "no update question after a reset";
    EXPECT_EQ(run.row_text(5), std::string(34, ' ') + "Set Kalvex") << run.dump();
    EXPECT_EQ(run.row_text(20), "kvxcfg: saved " + kvx_com_path()) << run.dump();
    EXPECT_EQ(run.row_text(21), "status 0") << run.dump();

    // The header and the first four bytes of the area are the defaults; the
    // rest of the file is as it was.
    kvxsample::SampleContents defaults;
    // The filler decides where the string area lies. With the same size in both images, one offset
    // serves for the defaults and for the old file.
    defaults.filler_size = contents.filler_size;
    defaults.modified = 0;
    const Bytes reset = kvxsample::sample_image(defaults);
    Bytes expected = before;
    std::copy(reset.begin(), reset.begin() + 32, expected.begin());
    const std::size_t area = kvxsample::area_offset(contents);
    // The default strings are the first two slots with two bytes each, four bytes together. What
    // the longer old strings left behind those four stays in the file.
    std::copy(reset.begin() + area, reset.begin() + area + 4, expected.begin() + area);
    EXPECT_EQ(kvx_com(), expected);
    const Bytes file = kvx_com();
    ASSERT_GE(file.size(), area + 4);
    // The lengths of the 13 slots: two bytes for each of the first two, and the others empty.
    EXPECT_EQ(Bytes(file.begin() + 10, file.begin() + 23), (Bytes{2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    // The settings from byte 23 on. The cursor's end line, 5, stands before its start line, 4, and
    // 70 0D is a word with the low byte first: 0D70, or 3440, the size of the screen buffer.
    EXPECT_EQ(Bytes(file.begin() + 23, file.begin() + 32), (Bytes{1, 1, 1, 5, 4, 1, 0x70, 0x0D, 1}));
    EXPECT_EQ(file[9], 0) << "modified";
}

TEST_F(ProgramRun, OptionScreensStoreEachSettingInItsByte) {
    write_sample(sample_with_moving_strings());
    PtyProgram run(kvxcfg());
    ASSERT_TRUE(main_menu_shown(run));

    // USER DEFINED PRINTER STRINGS: F7 is "A", F8 is "B".
    run.press("2");
    ASSERT_TRUE(shows(run,
                      {{7, blanks(27) + "0. Define ALT-0"},
                       {16, blanks(27) + "9. Define ALT-9"},
                       {17, blanks(27) + "A. Auto-exit"},
                       {18, blanks(27) + "B. Return to MAIN MENU"},
                       {22, blanks(32) + "Select 0 - B"}},
                      46, 22));
    run.press("F7");
    // For a yes or no setting the cursor stands on the answer's first letter, not behind the text:
    // the question and its blank take 44 columns, and 2 + 44 is 46.
    ASSERT_TRUE(shows(run,
                      {{8, "Auto-exit KVX after sending printer string? YES"},
                       {23, blanks(15) + "is sent."}},
                      46, 8));
    // A single n stores the answer and goes back to the menu, with no Enter.
    ASSERT_TRUE(press_to(run, "n", Menu::printer_strings));
    run.press("7");
    ASSERT_TRUE(shows(run,
                      {{8, "Enter user-defined print string for ALT-7"},
                       {21, blanks(9) + "ALT-0 through ALT-9 can be defined to be any printer strings."},
                       {23, blanks(9) + "entry and the defined key is pressed."}},
                      2, 9));
    run.type("'seven'");
    ASSERT_TRUE(press_to(run, "Enter", Menu::printer_strings));
    // Enter on an empty field is accepted. The slot stays empty, so the expected file at the end
    // has no entry for ALT-3.
    run.press("3");
    ASSERT_TRUE(shows(run, {{8, "Enter user-defined print string for ALT-3"}, {9, ""}, {22, blanks(9) +
                      "It is sent to the printer only when KVX is awaiting keyboard"}}, 2, 9));
    ASSERT_TRUE(press_to(run, "Enter", Menu::printer_strings));
    ASSERT_TRUE(press_to(run, "F8", Menu::main));

    // ENVIRONMENT OPTIONS.
    ASSERT_TRUE(press_to(run, "3", Menu::environment));
    // Each entry is the menu key followed by the prompt it opens: "1Automatically home cursor?
    // YES" means press 1 and wait for the rest in row 8. Choices 3 and 6 take numbers and are
    // tested on their own below.
    for (const char* choice_and_prompt : {"1Automatically home cursor? YES", "2Set cursor shape on entry? YES",
                                          "4Have \"5\" key simulate down arrow? YES", "5Allow help screen access? YES"}) {
        const std::string_view text(choice_and_prompt);
        ASSERT_TRUE(press_until(run, text.substr(0, 1), 8, text.substr(1)));
        ASSERT_TRUE(press_to(run, "N", Menu::environment));
    }
    run.press("3");
    ASSERT_TRUE(shows(run,
                      {{8, "Enter start line for cursor: 4"},
                       {23, blanks(16) + "to use in KVX (if set cursor shape is \"YES\")."}},
                      32, 8));
    run.press("Ctrl-Y");
    run.type("16");
    ASSERT_TRUE(shows(run, {{8, "Enter start line for cursor: 16"}}, 33, 8));
    run.press("Enter");
    // Refused: the stored start line again, and no end line yet.
    ASSERT_TRUE(shows(run, {{8, "Enter start line for cursor: 4"}, {9, ""}}, 32, 8));
    run.press("Ctrl-Y");
    run.type("9");
    run.press("Enter");
    ASSERT_TRUE(shows(run, {{8, "Enter start line for cursor: 9"}, {9, "Enter end line for cursor:   5"}}, 32, 9));
    run.press("Ctrl-Y");
    run.type("12");
    ASSERT_TRUE(press_to(run, "Enter", Menu::environment));
    run.press("6");
    ASSERT_TRUE(shows(run,
                      {{8, "Amount of memory to reserve for screen buffer: 3440"},
                       {18, blanks(5) + "KVX reserves enough memory to hold a complete screen full of char-"},
                       {23, blanks(9) + "[Number is in bytes; one byte per screen character.]"}},
                      53, 8));
    // Refused values: the field shows the stored value again. A text of five
    // characters shows its last four and the cursor cell.
    const struct { const char* typed; const char* shown; int cursor; } refused[] = {
        {"32768", "2768", 53}, {"65536", "5536", 53}, {"-1", "-1", 51},
    };
    // 32768 is one more than the highest value accepted below. In 16 bits 65536 would become 0 and
    // -1 would become 65535, so both must be refused as typed and not stored cut down.
    for (const auto& r : refused) {
        run.press("Ctrl-Y");
        run.type(r.typed);
        ASSERT_TRUE(shows(run, {{8, std::string("Amount of memory to reserve for screen buffer: ") + r.shown}},
                          r.cursor, 8));
        run.press("Enter");
        ASSERT_TRUE(shows(run, {{8, "Amount of memory to reserve for screen buffer: 3440"}}, 53, 8)) << r.typed;
    }
    run.press("Ctrl-Y");
    run.type("32767");
    ASSERT_TRUE(press_to(run, "Enter", Menu::environment));
    ASSERT_TRUE(press_to(run, "Esc", Menu::main));
    ASSERT_TRUE(leave_saving(run, "5", "Y"));

    // The expected file is built from the same sample and the settings made above, so a value
    // stored in a neighbour's byte fails the comparison. ALT-7 is slot 9, as ALT-1 is slot 3.
    kvxsample::SampleContents saved = sample_with_moving_strings();
    saved.strings[9] = {'s', 'e', 'v', 'e', 'n'};
    saved.modified = 1;
    saved.auto_exit = 0;
    saved.home_cursor = 0;
    saved.set_cursor_shape = 0;
    saved.keypad5_down = 0;
    saved.allow_help = 0;
    saved.cursor_start_line = 9;
    saved.cursor_end_line = 12;
    saved.screen_buffer_size = 32767;
    const Bytes file = kvx_com();
    EXPECT_EQ(file, kvxsample::sample_image(saved));
    ASSERT_GE(file.size(), 32u);
    EXPECT_EQ(file[26], 12) << "the end line stands before the start line";
    EXPECT_EQ(file[27], 9);
    // 32767 is 7FFF, stored with its low byte first: FF, then 7F.
    EXPECT_EQ(file[29], 0xFF);
    EXPECT_EQ(file[30], 0x7F);
}

TEST_F(ProgramRun, DefinitionFileTextsShowInTheScreensAndAreSaved) {
    write_sample(sample_with_moving_strings());
    // The file mixes a line ending in CR LF with one ending in LF, and a name in capitals with one
    // in mixed case. The run names it DEFS, without the extension.
    kvxsample::write_file((dir() / "DEFS.KVX").string(),
                          Bytes{'L', 'I', 'N', 'E', '=', '0', 'D', '/', '0', 'A', '/', '0', 'C', '\r', '\n',
                                'A', 'l', 't', '-', '1', '=', '\'', 'H', 'i', '\'', ' ', '0', 'D', '\n'});
    PtyProgram run(kvxcfg({"DEFS"}));
    ASSERT_TRUE(main_menu_shown(run));
    ASSERT_TRUE(press_to(run, "1", Menu::strings));
    run.press("2");
    ASSERT_TRUE(shows(run, {{8, "Enter printer string for end of line"}, {9, "0D/0A/0C"}}, 10, 9))
        << "the text as the file gave it";
    // Esc leaves the line end string as the file gave it, while ALT-1 below is confirmed with
    // Enter. Both ways have to keep the value for the save.
    ASSERT_TRUE(press_to(run, "Esc", Menu::strings));
    ASSERT_TRUE(press_to(run, "Esc", Menu::main));
    ASSERT_TRUE(press_to(run, "2", Menu::printer_strings));
    run.press("1");
    ASSERT_TRUE(shows(run, {{8, "Enter user-defined print string for ALT-1"}, {9, "'Hi' 0D"}}, 9, 9));
    ASSERT_TRUE(press_to(run, "Enter", Menu::printer_strings));
    ASSERT_TRUE(press_to(run, "Esc", Menu::main));
    ASSERT_TRUE(leave_saving(run, "Esc", "y"));
    kvxsample::SampleContents saved = sample_with_moving_strings();
    saved.strings[1] = {0x0D, 0x0A, 0x0C};
    saved.strings[3] = {'H', 'i', 0x0D};
    saved.modified = 1;
    EXPECT_EQ(kvx_com(), kvxsample::sample_image(saved));
}

TEST_F(ProgramRun, BiosYesShowsTheSameScreens) {
    write_sample(sample_with_moving_strings());
    PtyProgram direct(kvxcfg());
    // A copy of its own: a second kvxcfg on the same file would stop at once.
    const std::filesystem::path copy = dir() / "bios";
    std::filesystem::create_directory(copy);
    kvxsample::write_sample((copy / "KVX.COM").string(), sample_with_moving_strings());
    PtyOptions options = kvxcfg();
    options.env.emplace_back("BIOS", "yes");
    options.directory = copy.string();
    PtyProgram console(options);
    // Text and cursor are joined into one string, so a single comparison covers both and a
    // difference in the cursor alone is caught.
    const auto screen = [](const PtyProgram& run) {
        return run.screen_text() + "cursor at (" + std::to_string(run.cursor_column()) + ", " +
               std::to_string(run.cursor_row()) + ")";
    };
    // Each key goes to both; once the direct run's screen stands (its lowest
    // changed rows and the cursor), the console run must show the same.
    const struct {
        const char* key;
        std::vector<RowText> rows;
        int column, row;
    } steps[] = {
        {nullptr, {{22, blanks(32) + "Select 1 - 5"}}, 46, 22},
        {"2", {{22, blanks(32) + "Select 0 - B"}}, 46, 22},
        {"5", {{8, "Enter user-defined print string for ALT-5"}, {23, blanks(9) + "entry and the defined key is pressed."}}, 2, 9},
        {"Enter", {{22, blanks(32) + "Select 0 - B"}, {23, ""}}, 46, 22},
        {"B", {{22, blanks(32) + "Select 1 - 5"}, {18, ""}}, 46, 22},
        {"3", {{22, blanks(32) + "Select 1 - 7"}, {19, blanks(22) + "7. Return to MAIN MENU"}}, 46, 22},
        {"6", {{23, blanks(9) + "[Number is in bytes; one byte per screen character.]"}}, 53, 8},
        {"Enter", {{22, blanks(32) + "Select 1 - 7"}, {23, ""}}, 46, 22},
        {"3", {{23, blanks(16) + "to use in KVX (if set cursor shape is \"YES\")."}}, 32, 8},
        {"Enter", {{9, "Enter end line for cursor:   5"}}, 32, 9},
        {"Enter", {{22, blanks(32) + "Select 1 - 7"}, {23, ""}}, 46, 22},
        {"Esc", {{22, blanks(32) + "Select 1 - 5"}, {19, ""}}, 46, 22},
        {"4", {{10, blanks(18) + "Restore KVX to its unmodified form (Y/N)?"}, {22, ""}}, 61, 10},
        {"n", {{22, blanks(32) + "Select 1 - 5"}}, 46, 22},
        {"5", {{10, blanks(28) + "Update KVX.COM (Y/N)?"}, {22, ""}}, 51, 10},
    };
    for (const auto& step : steps) {
        const std::string key = step.key ? step.key : "(start)";
        if (step.key) {
            direct.press(step.key);
            console.press(step.key);
        }
        ASSERT_TRUE(shows(direct, step.rows, step.column, step.row)) << "after " << key;
        // Taken only after the direct run has reached its expected screen. A picture taken halfway
        // through an update could be one that the console run never shows.
        const std::string want = screen(direct);
        ASSERT_TRUE(console.wait_for([&] { return screen(console) == want; }))
            << "after " << key << ", BIOS=yes shows\n" << console.dump() << "where direct output shows\n"
            << direct.dump();
    }
    direct.press("n");
    console.press("n");
    ASSERT_TRUE(exited_with(direct, 0));
    ASSERT_TRUE(exited_with(console, 0));
    // The same but for the line that names the KVX.COM, each its own.
    std::string closing = screen(console);
    // The copy's path must appear in the closing screen: std::string::replace throws when find has
    // returned npos.
    const std::string copy_path = (copy / "KVX.COM").string();
    closing.replace(closing.find(copy_path), copy_path.size(), kvx_com_path());
    EXPECT_EQ(closing, screen(direct)) << "the closing screen";
    EXPECT_EQ(kvx_com(), kvxsample::sample_image(sample_with_moving_strings()));
    EXPECT_EQ(kvxsample::read_file((copy / "KVX.COM").string()), kvxsample::sample_image(sample_with_moving_strings()));
}

TEST_F(ProgramRun, LineEditorTakesTheKeysATerminalSends) {
    write_sample(sample_with_moving_strings());
    PtyProgram run(kvxcfg());
    ASSERT_TRUE(main_menu_shown(run));
    ASSERT_TRUE(press_to(run, "2", Menu::printer_strings));
    ASSERT_TRUE(press_until(run, "4", 8, "ALT-4"));  // an empty slot
    // Typed characters are inserted at first. Ctrl-Left jumps to the starts of words, 6 and then
    // 3, where Del takes the 0 of "1B" before it is typed: "0A B 0C", then "0A 1B 0C". After Ins
    // the F replaces the 0 at the front, and the second Ins goes back to inserting. Up changes
    // nothing, and Right stops at the end of the text.
    const struct { const char* key; const char* text; int cursor; } steps[] = {
        // cursor: the index in the text; the field starts in column 2.
        {"0", "0", 1},       {"A", "0A", 2},      {" ", "0A ", 3},     {"0", "0A 0", 4},
        {"B", "0A 0B", 5},   {" ", "0A 0B ", 6},  {"0", "0A 0B 0", 7}, {"C", "0A 0B 0C", 8},
        {"Ctrl-Left", "0A 0B 0C", 6},  {"Ctrl-Left", "0A 0B 0C", 3},  {"Del", "0A B 0C", 3},
        {"1", "0A 1B 0C", 4},          {"Home", "0A 1B 0C", 0},       {"Ins", "0A 1B 0C", 0},
        {"F", "FA 1B 0C", 1},          {"Ins", "FA 1B 0C", 1},        {"Ctrl-Right", "FA 1B 0C", 3},
        {"End", "FA 1B 0C", 8},        {"Backspace", "FA 1B 0", 7},   {"Up", "FA 1B 0", 7},
        {"Left", "FA 1B 0", 6},        {"Right", "FA 1B 0", 7},       {"Right", "FA 1B 0", 7},
        {"D", "FA 1B 0D", 8},
    };
    for (const auto& step : steps) {
        run.press(step.key);
        ASSERT_TRUE(run.wait_for([&] {
            std::string want = step.text;
            // Row texts come with trailing blanks cut, so the expected text is cut the same way. A
            // typed blank is therefore seen by the cursor alone: "0A " looks like "0A" with the
            // cursor at index 3.
            want.erase(want.find_last_not_of(' ') + 1);
            return inside(run, 9) == want && run.cursor_column() == 2 + step.cursor && run.cursor_row() == 9;
        })) << "after " << step.key << ": want \"" << step.text << "\", cursor at index " << step.cursor << "\n"
            << run.dump();
    }
    ASSERT_TRUE(press_to(run, "Enter", Menu::printer_strings));

    // Ctrl-Y empties the text; Esc brings back the text as it was.
    ASSERT_TRUE(press_until(run, "4", 9, "FA 1B 0D"));
    run.press("Ctrl-Y");
    ASSERT_TRUE(run.wait_for([&] { return inside(run, 9).empty() && run.cursor_column() == 2; })) << run.dump();
    run.type("'zz'");
    ASSERT_TRUE(run.wait_for([&] { return inside(run, 9) == "'zz'"; })) << run.dump();
    // Esc drops 'zz' and the emptying before it; opening the slot again must show the text that
    // the earlier Enter stored.
    ASSERT_TRUE(press_to(run, "Esc", Menu::printer_strings));
    ASSERT_TRUE(press_until(run, "4", 9, "FA 1B 0D"));
    ASSERT_TRUE(press_to(run, "Enter", Menu::printer_strings));
    ASSERT_TRUE(press_to(run, "Esc", Menu::main));
    ASSERT_TRUE(leave_saving(run, "Esc", "Y"));
    kvxsample::SampleContents saved = sample_with_moving_strings();
    saved.strings[6] = {0xFA, 0x1B, 0x0D};  // ALT-4
    saved.modified = 1;
    EXPECT_EQ(kvx_com(), kvxsample::sample_image(saved));
}

// Escape sequences in a definition file's line and in its name reach the
// terminal as the PC glyphs of their bytes: the title and the colours stay.
TEST_F(ProgramRun, EscapeSequencesFromADefinitionFileShowAsGlyphs) {
    write_sample();
    // The literal is split because a hexadecimal escape runs on through all the hexadecimal digits
    // that follow: unsplit, the e of "ev" would be taken into \x07.
    const std::string named = "\x1b]2;NAMED\x07" "ev.kvx";
    // The second line has no equal sign, so the run ends with an error that prints the line, which
    // is how its bytes get to the terminal. ESC has to show as an arrow and BEL as a dot.
    write(named, "INIT=1B 40\n\x1b]0;PWNED\x07\x1b[31mRED\n");
    const struct {
        std::string typed;
        std::vector<std::string> rows;  // from row 1
    } cases[] = {
        {named,
         {"", "Reading ←]2;NAMED•EV.KVX", "←]0;PWNED•←[31mRED", "Missing equal sign in line 2.",
          "Abnormal program termination"}},
        {"\x1b[2J\x1b[31mx", {"Unable to open ←[2J←[31MX.KVX", "Abnormal program termination"}},
    };
    for (const auto& c : cases) {
        PtyProgram run(kvxcfg({c.typed}));
        ASSERT_TRUE(exited_with(run, 3)) << run.dump();
        for (std::size_t i = 0; i < c.rows.size(); ++i)
            EXPECT_EQ(run.row_text(static_cast<int>(i) + 1), c.rows[i]) << run.dump();
        // Both sequences with a closing bracket would set the window title if they reached the
        // terminal as they are.
        EXPECT_EQ(run.title(), "");
        for (int row = 1; row <= 5; ++row)
            for (int column = 1; column <= 40; ++column) {
                // A colour of -1 is the terminal's default. A red cell would mean that the
                // sequence [31m after an ESC was obeyed instead of printed.
                const kvxtest::ScreenCell cell = run.cell(column, row);
                EXPECT_TRUE(cell.foreground == -1 && cell.background == -1 && !cell.reverse)
                    << "(" << column << ", " << row << ")\n" << run.dump();
            }
        // These runs stop before the full screen opens, so not a single ESC byte has a reason to
        // be in the output.
        EXPECT_EQ(run.output().find('\x1b'), std::string::npos);
    }
}

TEST_F(ProgramRun, FailedSaveGivesTheTerminalBackThenEndsAbnormally) {
    write_sample(sample_with_moving_strings());
    ASSERT_EQ(::chmod(kvx_com_path().c_str(), 0444), 0);
    const Bytes before = kvx_com();
    PtyProgram run(kvxcfg_from_shell());
    ASSERT_TRUE(main_menu_shown(run));
    // With a change pending, the Y below has something to save and runs into the read-only file.
    ASSERT_TRUE(turn_home_cursor_off(run, "N"));
    ASSERT_TRUE(ask_update(run, "5"));
    run.press("Y");
    ASSERT_TRUE(run.wait_for_text("status 3")) << run.dump();
    EXPECT_FALSE(run.alternate_screen());
    EXPECT_TRUE(run.cursor_visible());
    const std::string& out = run.output();
    // The last leaving of the full screen is compared with the first appearance of the message, so
    // no part of the message may come while the full screen is still up, where it would vanish
    // with it.
    const auto left = out.rfind(leave_alternate_screen);
    const auto message = out.find("Abnormal program termination");
    ASSERT_NE(left, std::string::npos);
    ASSERT_NE(message, std::string::npos);
    EXPECT_LT(left, message) << "the full screen is left before the message";
    EXPECT_EQ(out.find("Set Kalvex"), std::string::npos) << "no closing screen";
    // The reason, where the changes are kept, the termination message, then the shell.
    std::vector<std::string> rows;
    // Blank rows are skipped, so the checks below depend on the order of the lines and not on
    // where they stand on the screen.
    for (int r = 1; r <= run.rows(); ++r)
        if (!run.row_text(r).empty()) rows.push_back(run.row_text(r));
    ASSERT_EQ(rows.size(), 5u) << run.dump();
    EXPECT_EQ(rows[0], "kvxcfg: " + kvx_com_path() + " is read-only (no write permission)");
    // Just the beginning is compared, since the end of the kept file's name is not fixed here. The
    // row after it, rows[2], is counted but its text is not checked.
    EXPECT_EQ(rows[1].rfind("kvxcfg: your changes are kept in " + kvx_com_path() + ".kvxcfg-", 0), 0u) << run.dump();
    EXPECT_EQ(rows[3], "Abnormal program termination");
    EXPECT_EQ(rows[4], "status 3");
    EXPECT_EQ(kvx_com(), before);
}

}  // namespace
