// The decode panel of the printer string editor, as a user sees it: F2 shows
// what the bytes of the text mean in place of the help panel, updated as the
// text is edited, F3 steps through the printer families, F2 brings the help
// back, and the string is saved as typed.

#include <string>
#include <vector>

#include "sample_file.hpp"
#include "support/e2e_fixture.hpp"

namespace {

using namespace kvxtest::e2e;

class DecodePanel : public kvxtest::ScratchRun {};

std::vector<std::string> panel_rows(const PtyProgram& run) {
    std::vector<std::string> rows;
    for (int row = 10; row <= 23; ++row) rows.push_back(inside(run, row));
    return rows;
}

// Waits until rows from 10 on show `rows` (the rest of the panel blank) and
// the cursor stands in the field at `column`.
::testing::AssertionResult panel_shows(PtyProgram& run, const std::vector<std::string>& rows, int column) {
    std::vector<std::string> want(14);
    std::copy(rows.begin(), rows.end(), want.begin());
    if (run.wait_for([&] { return panel_rows(run) == want && run.cursor_row() == 9 && run.cursor_column() == column; }))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "cursor at " << run.cursor_column() << "\n" << run.dump();
}

// The panel's first row: the family, and the keys at its right end.
std::string family_row(std::string name) {
    const std::string keys = "F3 family  F5 whole print  F2 help";
    name.resize(78 - keys.size(), ' ');
    return name + keys;
}

TEST_F(DecodePanel, F2DecodesTheTextAsTypedF3ChangesTheFamilyF2BringsTheHelpBack) {
    write_sample(sample_with_moving_strings());
    PtyProgram run(kvxcfg({"--family", "ascii"}));  // its ESC @ would have the panel start on escp
    ASSERT_TRUE(main_menu_shown(run));
    ASSERT_TRUE(open_slot(run, core::StringSlot::line));
    // The cursor stands in the field before curses has written the help
    // below it: the wait is for the help's last row too.
    ASSERT_TRUE(run.wait_for([&] { return run.cursor_row() == 9 && run.cursor_column() == 8 && panel_rows(run)[13] != ""; }))
        << run.dump();
    const std::vector<std::string> help = panel_rows(run);

    const std::string ascii = family_row("Family: ASCII control codes only (ascii)");
    run.press("F2");
    ASSERT_TRUE(panel_shows(
        run, {ascii, "0D                 CR            carriage return", "0A                 LF            line feed"},
        8));

    run.type(" 1B 45");
    ASSERT_TRUE(panel_shows(
        run,
        {ascii, "0D                 CR            carriage return", "0A                 LF            line feed",
         "1B                 ESC           escape", "45                 text          E"},
        14));

    run.press("F3");
    ASSERT_TRUE(panel_shows(
        run,
        {family_row("Printer family: Epson ESC/P 9-pin (escp)"),
         "0D                 CR            carriage return to the left margin",
         "0A                 LF            line feed", "1B 45              ESC E         emphasized (bold) on"},
        14));

    // A text that does not parse says where.
    run.type("G");
    ASSERT_TRUE(run.wait_for([&] {
        return inside(run, 11) == "'G' at character 13 is not a hex digit: put text in quotes";
    })) << run.dump();
    run.press("Backspace");
    ASSERT_TRUE(run.wait_for([&] {
        return inside(run, 13) == "1B 45              ESC E         emphasized (bold) on";
    })) << run.dump();

    run.press("F2");
    ASSERT_TRUE(run.wait_for([&] { return panel_rows(run) == help && run.cursor_column() == 14; })) << run.dump();
    ASSERT_TRUE(press_to(run, "Enter", Menu::strings));

    // The family stays for the next edit, which starts on its help panel.
    ASSERT_TRUE(press_until(run, "3", 8, "Enter printer string for end of print"));
    run.press("F2");
    ASSERT_TRUE(run.wait_for([&] { return inside(run, 11) == "0C                 FF            form feed"; }))
        << run.dump();
    EXPECT_NE(inside(run, 10).find("(escp)"), std::string::npos) << run.dump();
    ASSERT_TRUE(press_to(run, "Enter", Menu::strings));
    ASSERT_TRUE(back_to_main_menu(run, Menu::strings));
    ASSERT_TRUE(leave_saving(run, "5", "y"));

    kvxsample::SampleContents saved = sample_with_moving_strings();
    saved.strings[1] = {0x0D, 0x0A, 0x1B, 0x45};
    saved.modified = 1;
    EXPECT_EQ(kvx_com(), kvxsample::sample_image(saved));
}

TEST_F(DecodePanel, StartsOnTheFamilyOfTheLibraryFileAndCountsWhatDoesNotFit) {
    write_sample();
    PtyProgram run(kvxcfg({"--printer", "pclport"}));
    ASSERT_TRUE(main_menu_shown(run));
    ASSERT_TRUE(open_slot(run, core::StringSlot::alt1));
    run.press("Ctrl-Y");
    run.type("'&' 1B'&l1O' 0D 0A 0C 0D 0A 0C 0D 0A 0C 0D 0A 0C 0D 0A 0C");
    run.press("F2");
    ASSERT_TRUE(run.wait_for([&] { return inside(run, 23) == "... 5 more"; })) << run.dump();
    EXPECT_NE(inside(run, 10).find("Printer family: HP PCL 5 (pcl)"), std::string::npos) << run.dump();
    EXPECT_EQ(inside(run, 11), "26                 text          &");
    EXPECT_EQ(inside(run, 12), "1B 26 6C 31 4F     ESC &l1O      orientation: landscape");
    EXPECT_EQ(inside(run, 22), "0D                 CR            carriage return to the left margin");
    ASSERT_TRUE(press_to(run, "Esc", Menu::printer_strings));
    ASSERT_TRUE(press_to(run, "Esc", Menu::main));
}

// A meaning too long for its row goes on below in its column; a family
// whose name is long keeps the panel's keys whole.
TEST_F(DecodePanel, LongMeaningsGoOnBelowAndTheKeysStayWhole) {
    write_sample();
    PtyProgram run(kvxcfg({"--family", "escp2"}));
    ASSERT_TRUE(main_menu_shown(run));
    ASSERT_TRUE(open_slot(run, core::StringSlot::init));
    run.press("Ctrl-Y");
    run.type("1B 74 01 1B 40");
    run.press("F2");
    ASSERT_TRUE(panel_shows(run,
                            {family_row("Family: Epson ESC/P 2 and 24-pin (escp2)"),
                             "1B 74 01           ESC t 1       character table: table 1 (PC437 by default)",
                             "1B 40              ESC @         initialize printer"},
                            16));
    run.press("F3");  // ibm, then pcl, then diablo, then ascii, then escp
    for (int family = 0; family < 4; ++family) run.press("F3");
    ASSERT_TRUE(panel_shows(run,
                            {family_row("Printer family: Epson ESC/P 9-pin (escp)"),
                             "1B 74 01           ESC t 1       character table: graphics table (PC graphics",
                             "                                 characters)",
                             "1B 40              ESC @         initialize printer"},
                            16));
    ASSERT_TRUE(press_to(run, "Esc", Menu::strings));
}

}  // namespace
