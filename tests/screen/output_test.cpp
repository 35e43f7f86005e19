/*
 * Checks the output layer that sends text to the screen grid either directly or through the
 * console, as the BIOS variable selects. The first write after output_reset fixes the mode, so the
 * tests set the variable and reset before they write. Cells are read back from the headless
 * screen, and the cursor tells the two modes apart. The last test stays off the full screen and
 * compares the plain text stream instead.
 */
#include "screen/output.hpp"

#include <cstdlib>
#include <string>
#include <string_view>

#include "screen/console.hpp"
#include "screen/grid.hpp"
#include "support/headless.hpp"

using namespace kvxtest;

namespace {

class Output : public Headless {
protected:
    void use_mode(const char* bios) {
        if (bios) setenv("BIOS", bios, 1); else unsetenv("BIOS");
        screen::console_clear();
        // The text is empty so that the mode gets fixed without leaving anything in the cells that
        // a test looks at.
        screen::write_at(1, 1, "", screen::text_attr());  // chooses the mode
    }
    void TearDown() override {
        unsetenv("BIOS");
        Headless::TearDown();
    }
};

// Console output moves the cursor behind the text it writes, direct output
// leaves it where it was: which one a write took shows the mode.
bool wrote_through_console() {
    // Three characters from column 3 end before column 6, so the console way leaves the cursor at
    // (6, 7); the direct way leaves it at (10, 5). The two places must differ, or the result would
    // say nothing.
    screen::console_goto(10, 5);
    screen::write_at(3, 7, "abc", 12);
    return screen::console_column() == 6 && screen::console_row() == 7;
}

TEST_F(Output, BiosVariableChoosesTheModeOnce) {
    // Only the whole word counts, in upper or lower case: "YES " with a trailing blank still
    // selects direct output.
    const struct { const char* bios; bool console; } cases[] = {
        {nullptr, false}, {"", false}, {"NO", false}, {"YES ", false},
        {"YES", true},    {"yes", true}, {"Yes", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("BIOS=") + (c.bios ? c.bios : "(unset)"));
        screen::output_reset();
        use_mode(c.bios);
        EXPECT_EQ(wrote_through_console(), c.console);
        // Turns the variable to the opposite while the mode is in use; the second write must not
        // notice.
        setenv("BIOS", c.console ? "NO" : "YES", 1);
        EXPECT_EQ(wrote_through_console(), c.console) << "the mode must not change within a run";
    }
}

TEST_F(Output, CursorEffectsInBothModes) {
    for (const char* bios : {"NO", "YES"}) {
        screen::output_reset();
        use_mode(bios);
        const bool console = std::string_view(bios) == "YES";

        screen::console_goto(10, 5);
        screen::write_at(3, 7, "abc", 12);
        EXPECT_EQ(cells_text(3, 7, 3), "abc");
        EXPECT_EQ(cell_at(3, 7).attr, 12);
        EXPECT_EQ(screen::console_column(), console ? 6 : 10) << bios;
        EXPECT_EQ(screen::console_row(), console ? 7 : 5) << bios;

        screen::console_goto(5, 6);
        screen::put_text("hello");
        // Unlike write_at, put_text moves the cursor behind its text in both modes: 5 + 5 = 10.
        EXPECT_EQ(screen::console_column(), 10) << bios;
        EXPECT_EQ(screen::console_row(), 6) << bios;
        EXPECT_EQ(cell_at(5, 6).attr, 10);

        screen::console_goto(5, 8);
        screen::put_line("line");
        EXPECT_EQ(cells_text(5, 8, 4), "line");
        EXPECT_EQ(screen::console_column(), 1) << bios;
        EXPECT_EQ(screen::console_row(), 9) << bios;

        // A text from column 78 runs on into the next row.
        screen::write_at(78, 12, "12345", 10);
        EXPECT_EQ(cells_text(78, 12, 3), "123") << bios;
        EXPECT_EQ(cells_text(1, 13, 2), "45") << bios;
    }
}

// The start column is 40 less half the length: 11 characters give 40 - 5 = 35, and so do 10; 9
// give 40 - 4 = 36.
TEST_F(Output, CentringRoundsHalfTheLengthDown) {
    use_mode(nullptr);
    const struct { std::string_view text; int start; } cases[] = {
        {"Version 2.1", 35}, {"0123456789", 35}, {"MAIN MENU", 36},
    };
    for (const auto& c : cases) {
        // put_centered chooses the column itself but keeps the row, so only the row matters here.
        screen::console_goto(1, 25);
        screen::put_centered(c.text);
        EXPECT_EQ(cells_text(c.start, 25, static_cast<int>(c.text.size())), c.text);
        EXPECT_EQ(screen::console_column(), c.start + static_cast<int>(c.text.size()));
        EXPECT_EQ(screen::console_row(), 25);
    }
}

TEST_F(Output, FrameCellsAndCursor) {
    for (const char* bios : {"NO", "YES"}) {
        screen::output_reset();
        setenv("BIOS", bios, 1);
        screen::draw_frame();
        const std::string top = "\xC9" + std::string(78, '\xCD') + "\xBB";
        const std::string sep = "\xC7" + std::string(78, '\xC4') + "\xB6";
        const std::string bottom = "\xC8" + std::string(78, '\xCD') + "\xBC";
        EXPECT_EQ(row(1), top) << bios;
        EXPECT_EQ(row(4), sep) << bios;
        EXPECT_EQ(row(24), bottom) << bios;
        EXPECT_EQ(row(2), "\xBA" + std::string(32, ' ') + "Kalvex Setup" + std::string(34, ' ') + "\xBA");
        for (int r : {3, 5, 12, 23}) EXPECT_EQ(row(r), "\xBA" + std::string(78, ' ') + "\xBA") << r;
        EXPECT_EQ(row(25), std::string(34, ' ') + "Version 2.1" + std::string(35, ' '));
        for (int c = 1; c <= 80; ++c) {
            EXPECT_EQ(cell_at(c, 1).attr, 10);
            EXPECT_EQ(cell_at(c, 24).attr, 10);
        }
        EXPECT_EQ(screen::console_column(), 2);
        EXPECT_EQ(screen::console_row(), 8);
    }
}

TEST_F(Output, HeadingLeavesTheFrameAlone) {
    screen::draw_frame();
    // One element more than there are rows, so that row numbers from 1 to 25 serve as indexes;
    // element 0 is unused.
    std::array<std::string, 26> before;
    for (int r = 1; r <= 25; ++r) before[r] = row(r);
    screen::write_at(10, 10, "old work area text", 10);
    screen::show_heading("MAIN MENU");
    // Row 3 is missing because the heading changes it. The rows of the work area are compared at
    // their borders below.
    for (int r : {1, 2, 4, 24, 25}) EXPECT_EQ(row(r), before[r]) << r;
    for (int r = 1; r <= 25; ++r) {
        EXPECT_EQ(row(r).front(), before[r].front()) << r;
        EXPECT_EQ(row(r).back(), before[r].back()) << r;
    }
    EXPECT_EQ(cells_text(36, 3, 9), "MAIN MENU");
    EXPECT_EQ(cell_at(2, 3).attr, 7);
    EXPECT_EQ(row(10), before[10]) << "the work area is blanked";
    EXPECT_EQ(cell_at(10, 10).attr, 7);
}

// Without console_clear there is no full screen, and console and standard output go to one stream
// in the order of the calls. The two single blanks must come out in front of the '^', since such a
// line points at a column above it.
TEST_F(Output, LinePhaseAppendsToStandardOutput) {
    screen::console_write("\nReading ");
    screen::standard_output("DEFS.KVX\n");
    screen::put_line("LINE= 0D 0A 0G");
    screen::put_text(" ");
    screen::put_text(" ");
    screen::standard_output("^\n");
    EXPECT_EQ(output, "\nReading DEFS.KVX\nLINE= 0D 0A 0G\n  ^\n");
    EXPECT_FALSE(screen::console_full_screen());
}

}  // namespace
