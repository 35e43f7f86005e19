/*
 * Drives the key prompt and the four menus with queued keys and checks the character they return,
 * the cells they draw and where the cursor ends up. Keys are queued before the call under test,
 * because that call reads them until one is accepted. The key queue, the screen and the BIOS
 * environment variable outlive a single call, so the fixture clears the variable around a test and
 * start() begins a new run for an output mode. Positions are given as column then row, while a
 * screen dump writes a line as row:column followed by its text.
 */
#include "menus/menu.hpp"

#include <cstdlib>
#include <string>
#include <vector>

#include "screen/console.hpp"
#include "screen/grid.hpp"
#include "screen/output.hpp"
#include "support/headless.hpp"

using namespace kvxtest;

namespace {

// Fixture that keeps the BIOS variable from leaking: it is unset before a test, so that a value
// from the surrounding shell has no effect, and again afterwards, since start() sets it for the
// whole process.
class Menu : public Headless {
protected:
    void SetUp() override {
        Headless::SetUp();
        unsetenv("BIOS");
    }
    void TearDown() override {
        unsetenv("BIOS");
        Headless::TearDown();
    }
    // A new run in the given output mode, with the frame drawn.
    void start(const char* bios) {
        // The reset and the variable both come before the frame, so that the frame itself is
        // already drawn in the mode under test.
        screen::output_reset();
        // The last argument replaces an existing value. Without it the "YES" pass would still run
        // with the "NO" left by the pass before.
        setenv("BIOS", bios, 1);
        screen::draw_frame();
    }
};

using MenuFunction = char (*)();

TEST_F(Menu, SelectKeyAcceptsOnlyItsRange) {
    const struct {
        // The limits are values, not characters: 10 stands for "A" and 11 for "B". In 0..11 a "c"
        // would be 12 and is refused.
        int low, high;
        std::vector<std::uint16_t> keys;  // every key but the last is refused
        char result;
    } cases[] = {
        // Digits: only those within the range.
        {1, 5, {key::of_char('0'), key::of_char('6'), key::of_char('9'), key::of_char('3')}, '3'},
        {1, 5, {key::of_char('1')}, '1'},
        {1, 5, {key::of_char('5')}, '5'},
        {1, 4, {key::of_char('5'), key::of_char('0'), key::of_char('4')}, '4'},
        {1, 7, {key::of_char('8'), key::of_char('0'), key::of_char('7')}, '7'},
        {0, 11, {key::of_char('0')}, '0'},
        {0, 11, {key::of_char('9')}, '9'},
        // Letters: refused in every range below 10; A and B (either case) in 0..11.
        {1, 5, {key::of_char('a'), key::of_char('A'), key::of_char('e'), key::of_char('Z'), key::of_char('2')}, '2'},
        {1, 7, {key::of_char('a'), key::of_char('g'), key::of_char('6')}, '6'},
        {0, 11, {key::of_char('a')}, 'A'},
        {0, 11, {key::of_char('b')}, 'B'},
        {0, 11, {key::of_char('A')}, 'A'},
        {0, 11, {key::of_char('c'), key::of_char('C'), key::of_char('z'), key::of_char('B')}, 'B'},
        // The punctuation between "9" and "A" has no value.
        {0, 11,
         {key::of_char(':'), key::of_char(';'), key::of_char('<'), key::of_char('='), key::of_char('>'), key::of_char('?'), key::of_char('@'),
          key::of_char('/'), key::of_char('['), key::of_char('`'), key::of_char('{'), key::of_char(' '), key::enter, key::of_char('1')},
         '1'},
        // Extended keys: the NUL is ignored, the scan code judged as a character.
        {0, 11, {key::f7}, 'A'},                                    // scan 65, "A"
        {0, 11, {key::f8}, 'B'},                                    // scan 66, "B"
        {1, 7, {key::f7, key::f8, key::of_char('1')}, '1'},              // "A" and "B" out of 1..7
        {0, 11, {key::home, key::up, key::left, key::right, key::end, key::down, key::ins, key::del, key::of_char('0')}, '0'},
        {1, 5, {key::scan(0x31)}, '1'},                             // a scan code of "1" counts as "1"
        {0, 11, {key::scan(27)}, 'B'},                              // a scan code of 27 is Esc
        // Esc gives the high character.
        {1, 5, {key::of_char('x'), key::esc}, '5'},
        {1, 4, {key::esc}, '4'},
        {0, 11, {key::esc}, 'B'},
        {1, 7, {key::esc}, '7'},
    };
    screen::draw_frame();
    for (const auto& c : cases) {
        std::string typed;
        for (std::uint16_t k : c.keys) {
            // Adds to the queue, so that one select_key call meets the whole sequence and has to
            // pass over the refused keys by itself.
            keys({k});
            typed += std::to_string(k) + " ";
        }
        // The result alone would not show which key was taken, so the queue is checked too: a key
        // accepted too early leaves the later ones unread.
        EXPECT_EQ(menus::select_key(c.low, c.high), c.result) << "range " << c.low << ".." << c.high << ", keys " << typed;
        EXPECT_FALSE(keys_left()) << "the last key is the one accepted: " << typed;
    }
}

TEST_F(Menu, PromptShowsTheRangeAndTheCursorWaitsBehindIt) {
    const struct { int low, high; const char* prompt; } cases[] = {
        {1, 5, "Select 1 - 5"}, {1, 4, "Select 1 - 4"}, {0, 11, "Select 0 - B"}, {1, 7, "Select 1 - 7"},
    };
    for (const auto& c : cases) {
        screen::draw_frame();
        // Esc is accepted in any range, so the call returns at once and leaves its prompt on the
        // screen.
        keys({key::esc});
        menus::select_key(c.low, c.high);
        // The prompt is 12 characters long and fills columns 34 to 45. Columns 33 and 46 must
        // therefore be blank, and the cursor rests on 46.
        EXPECT_EQ(cells_text(34, 22, 12), c.prompt);
        EXPECT_EQ(cells_text(33, 22, 1), " ");
        EXPECT_EQ(cells_text(46, 22, 1), " ");
        EXPECT_EQ(cell_at(34, 22).attr, 10);
        EXPECT_EQ(cell_at(45, 22).attr, 10);
        EXPECT_EQ(screen::console_column(), 46);
        EXPECT_EQ(screen::console_row(), 22);
    }
}

TEST_F(Menu, EachMenuDrawsItsScreenInBothOutputModes) {
    const struct {
        MenuFunction menu;
        char last;  // the last item's key, which Esc chooses
        const char* dump;
    } cases[] = {
        {menus::main_menu, '5',
         "3:36 MAIN MENU\n"
         "8:25 1. Print screen strings\n"
         "10:25 2. User defined printer strings\n"
         "12:25 3. Environment options\n"
         "14:25 4. Reset KVX to default settings\n"
         "16:25 5. Exit to DOS\n"
         "22:34 Select 1 - 5\n"},
        {menus::strings_menu, '4',
         "3:30 PRINT SCREEN STRINGS\n"
         "8:28 1. Start print screen string\n"
         "10:28 2. Line end string\n"
         "12:28 3. End print screen string\n"
         "14:28 4. Return to MAIN MENU\n"
         "22:34 Select 1 - 4\n"},
        {menus::alt_menu, 'B',
         "3:26 USER DEFINED PRINTER STRINGS\n"
         "7:29 0. Define ALT-0\n"
         "8:29 1. Define ALT-1\n"
         "9:29 2. Define ALT-2\n"
         "10:29 3. Define ALT-3\n"
         "11:29 4. Define ALT-4\n"
         "12:29 5. Define ALT-5\n"
         "13:29 6. Define ALT-6\n"
         "14:29 7. Define ALT-7\n"
         "15:29 8. Define ALT-8\n"
         "16:29 9. Define ALT-9\n"
         "17:29 A. Auto-exit\n"
         "18:29 B. Return to MAIN MENU\n"
         "22:34 Select 0 - B\n"},
        {menus::options_menu, '7',
         "3:31 ENVIRONMENT OPTIONS\n"
         "7:24 1. Home cursor on entry\n"
         "9:24 2. Set cursor shape on entry\n"
         "11:24 3. Cursor shape settings\n"
         "13:24 4. Keypad \"5\" simulate down arrow\n"
         "15:24 5. Allow help\n"
         "17:24 6. Set amount of memory for file buffer\n"
         "19:24 7. Return to MAIN MENU\n"
         "22:34 Select 1 - 7\n"},
    };
    for (const char* bios : {"NO", "YES"}) {
        for (const auto& c : cases) {
            start(bios);
            // What an earlier screen left: a heading, a hint line, a help panel, a field.
            screen::console_goto(1, 3);
            // At 33 characters this is longer than the longest menu heading, which has 28, so
            // leftovers would show on both sides if a menu only wrote over row 3.
            screen::put_centered("AN EARLIER HEADING THAT IS LONGER");
            screen::write_at(7, 6, "0D/0A/\"ASCII text\"/FF 20 'more \"text\" that contains quote char.' 00", 10);
            // Fills row 9 from column 2 to 79, the full width inside the frame. Menus that write
            // on this row start at column 24 or further right, so an x left of that betrays a
            // missing blanking.
            screen::write_at(2, 9, std::string(78, 'x'), 10);
            screen::write_at(6, 23, "a help line", 10);
            // Taken after the leftovers are written and before the menu runs. Of row 20 only the
            // two ends are compared later, because what lies between them belongs to the work
            // area.
            const std::string frame_top = row(1), frame_side = row(20), version = row(25);
            keys({key::esc});
            EXPECT_EQ(c.menu(), c.last);
            const std::string dump = work_area_dump();
            EXPECT_EQ(dump, c.dump) << "BIOS=" << bios;
            // The frame stays; texts are in text_attr, blanks in attribute 7.
            EXPECT_EQ(row(1), frame_top);
            EXPECT_EQ(row(20).front(), frame_side.front());
            EXPECT_EQ(row(20).back(), frame_side.back());
            EXPECT_EQ(row(25), version);
            EXPECT_EQ(cell_at(10, 9).attr, 7) << "BIOS=" << bios;
            // Column 40 lies inside all four headings, even the shortest, "MAIN MENU", which
            // covers columns 36 to 44.
            EXPECT_EQ(cell_at(40, 3).attr, 10);
            EXPECT_EQ(cell_at(2, 3).attr, 7);
            // Drawn again, the same screen; the last item's own key chooses it too.
            keys({static_cast<std::uint8_t>(c.last)});
            // The cast above gives a plain character code without a scan code, and it widens to 16
            // bits inside the braces, where a plain char would be a narrowing conversion.
            EXPECT_EQ(c.menu(), c.last);
            EXPECT_EQ(work_area_dump(), dump);
        }
    }
}

}  // namespace
