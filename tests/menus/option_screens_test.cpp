/*
 * Runs the three settings screens on queued keys and checks both what they show and what they
 * store. The fixture fills one Settings object with known strings and flags, a test queues keys
 * and calls run(), and the checks then read the header, the string area and the texts directly. A
 * screen either returns through its menu's last item or is stopped in the middle of a field by
 * letting the input run out, which surfaces as a core::Fault. The stored strings lie back to back,
 * so a slot's place depends on the lengths of the slots before it.
 */
#include "menus/option_screens.hpp"

#include <string>
#include <string_view>
#include <vector>

#include "core/fault.hpp"
#include "core/resident_layout.hpp"
#include "core/string_table.hpp"
#include "screen/console.hpp"
#include "screen/grid.hpp"
#include "screen/output.hpp"
#include "support/headless.hpp"

using namespace kvxtest;

namespace {

// Names the screen for run(), so that tables of cases can pick one although the edit functions
// take different arguments.
enum class Screen { strings, alt, options };

// The settings the screens start from: a few strings and a mix of flags.
struct Slot {
    core::StringSlot slot;
    std::vector<std::uint8_t> bytes;
    // The notation of the bytes above, written by hand. The two must agree, since SetUp copies
    // both as they are: "1B/45" goes with 0x1B 0x45.
    std::string text;
};
// Slots not listed here start empty, with length 0. The order is free, because SetUp sorts the
// entries by slot index; alt0 in fact comes last in the area, as slot 12.
const Slot start_slots[] = {
    {core::StringSlot::init, {0x0D, 0x0A}, "0D/0A"},
    {core::StringSlot::line, {0x0D, 0x0A}, "0D/0A"},
    {core::StringSlot::endp, {0x0C}, "0C"},
    {core::StringSlot::alt7, {'s', 'e', 'v', 'e', 'n'}, "\"seven\""},
    {core::StringSlot::alt0, {0x1B, 0x45}, "1B/45"},
};

// Fixture holding the settings under test. SetUp can be called again within a test to return to
// the starting state, which is why it resets the members instead of relying on a new object.
class OptionScreens : public Headless {
protected:
    void SetUp() override {
        Headless::SetUp();
        unsetenv("BIOS");
        // Clearing the three parts first wipes what an earlier case stored; the loop below only
        // writes the slots that have bytes.
        header = {};
        area = {};
        texts = {};
        header.version_minor = 1;
        header.version_major = 2;
        header.strings_start = 0x0400;
        header.keypad5_down = 2;  // any nonzero byte is YES
        header.home_cursor = 1;
        header.set_cursor_shape = 0;
        header.cursor_end_line = 5;
        header.cursor_start_line = 4;
        header.allow_help = 1;
        // 80 columns by 43 lines at one byte per character give 3440.
        header.screen_buffer_size = 3440;
        header.auto_exit = 0;
        // The area holds the slots back to back in slot order.
        std::size_t at = 0;
        // Goes by slot index, not by table order, so that the bytes land in slot order: init at
        // offset 0, line at 2, endp at 4, alt7 at 5 and alt0 at 10, which leaves `at` at 12.
        for (std::size_t s = 0; s < core::slot_count; ++s) {
            for (const Slot& slot : start_slots) {
                if (core::slot_index(slot.slot) != s) continue;
                for (std::uint8_t b : slot.bytes) area[at++] = b;
                header.slot_lengths[s] = static_cast<std::uint8_t>(slot.bytes.size());
                texts[s] = slot.text;
            }
        }
        // One past the last used byte: 0x0400 + 12 = 0x040C. Tests that change a string's length
        // check that this end moves with it.
        header.strings_end = static_cast<std::uint16_t>(header.strings_start + at);
        screen::draw_frame();
    }
    void TearDown() override {
        unsetenv("BIOS");
        Headless::TearDown();
    }

    // The two string screens need the whole settings, as a new string touches lengths, area and
    // texts together; the options screen changes header fields only.
    void run(Screen which) {
        switch (which) {
        case Screen::strings: menus::edit_print_strings(settings, decoding); break;
        case Screen::alt: menus::edit_alt_strings(settings, decoding); break;
        case Screen::options: menus::edit_options(header); break;
        }
    }
    // Runs the screen on `codes` and stops it where it waits for the next key
    // (input ends there), so that the screen shows what the user sees then.
    void run_until_waiting(Screen which, const std::vector<std::uint16_t>& codes) {
        // Adds behind keys that are already queued, so a caller may queue everything beforehand
        // and pass an empty list.
        for (std::uint16_t k : codes) keys({k});
        allow_end_of_input();
        // The exception leaves the screen as it was last drawn, and settings stored before it stay
        // stored, so both can be checked afterwards.
        EXPECT_THROW(run(which), core::Fault);
    }
    // Returns a copy, which stays valid and unchanged when a later run shifts the strings in the
    // area.
    std::vector<std::uint8_t> bytes_of(core::StringSlot slot) const {
        const auto view = core::slot_bytes(header.slot_lengths, area, slot);
        return {view.begin(), view.end()};
    }

    core::Settings settings;
    notation::Decoding decoding;  // the F2 panel's family: ascii, as a run without one starts
    // These references point into `settings`, so a change made by a screen is visible through them
    // at once, and assigning to them in SetUp resets `settings` itself.
    core::ResidentHeader& header = settings.header;
    core::StringArea& area = settings.area;
    core::SlotTexts& texts = settings.texts;
};

std::uint16_t ch(char c) { return key::of_char(c); }

TEST_F(OptionScreens, EachChoiceShowsItsHelpPromptAndField) {
    const struct {
        Screen screen;
        std::vector<std::uint16_t> keys;
        const char* dump;
        int cursor_column, cursor_row;  // where the field waits for a key
    } cases[] = {
        {Screen::strings, {ch('1')},
         "3:30 PRINT SCREEN STRINGS\n"
         "8:2 Enter printer initialization string\n"
         "9:2 0D/0A\n"
         "10:57 F2: what the bytes mean\n"  // the hint to the decode panel
         "20:13 Enter the string to be sent to the printer before the\n"
         "21:13 screen data.  This should be a 0D/0A followed by what-\n"
         "22:13 ever initialization string you want (i.e. codes to put\n"
         "23:13 your printer into compressed mode, etc.).\n",
         7, 9},
        {Screen::strings, {ch('2')},
         "3:30 PRINT SCREEN STRINGS\n"
         "8:2 Enter printer string for end of line\n"
         "9:2 0D/0A\n"
         "10:57 F2: what the bytes mean\n"  // the hint to the decode panel
         "21:16 Enter the string to be sent to the printer after\n"
         "22:16 every line of screen data.  This is normally just\n"
         "23:16 0D/0A (carriage return/line feed).\n",
         7, 9},
        {Screen::strings, {ch('3')},
         "3:30 PRINT SCREEN STRINGS\n"
         "8:2 Enter printer string for end of print\n"
         "9:2 0C\n"
         "10:57 F2: what the bytes mean\n"  // the hint to the decode panel
         "20:6 Enter the string to be sent to the printer after all the screen\n"
         "21:6 data has been printed.  If you had your printer go into compres-\n"
         "22:6 sed mode for the screen print, put the reset code here.  Or put\n"
         "23:6 a form feed (0C) to eject the page after a screen print.\n",
         4, 9},
        {Screen::alt, {ch('a')},
         "3:26 USER DEFINED PRINTER STRINGS\n"
         "8:2 Auto-exit KVX after sending printer string? NO\n"
         "21:17 Make this \"YES\" if you want to automatically\n"
         "22:17 exit KVX after a user-defined printer string\n"
         "23:17 is sent.\n",
         46, 8},
        {Screen::alt, {ch('7')},
         "3:26 USER DEFINED PRINTER STRINGS\n"
         "8:2 Enter user-defined print string for ALT-7\n"
         "9:2 \"seven\"\n"
         "10:57 F2: what the bytes mean\n"  // the hint to the decode panel
         "21:11 ALT-0 through ALT-9 can be defined to be any printer strings.\n"
         "22:11 It is sent to the printer only when KVX is awaiting keyboard\n"
         "23:11 entry and the defined key is pressed.\n",
         9, 9},
        {Screen::options, {ch('1')},
         "3:31 ENVIRONMENT OPTIONS\n"
         "8:2 Automatically home cursor? YES\n"
         "21:13 Set this to \"YES\" if you want the cursor to be placed\n"
         "22:13 in the upper left-hand corner of the screen when KVX is\n"
         "23:13 invoked.\n",
         29, 8},
        {Screen::options, {ch('2')},
         "3:31 ENVIRONMENT OPTIONS\n"
         "8:2 Set cursor shape on entry? NO\n"
         "22:24 Make this \"YES\" if you want KVX to set\n"
         "23:24 the cursor's shape on entry.\n",
         29, 8},
        {Screen::options, {ch('3')},
         "3:31 ENVIRONMENT OPTIONS\n"
         "8:2 Enter start line for cursor: 4\n"
         "22:18 Enter the start and end line for cursor shape\n"
         "23:18 to use in KVX (if set cursor shape is \"YES\").\n",
         32, 8},
        // Once the start line is taken, the end line is asked on row 9.
        {Screen::options, {ch('3'), key::ctrl_y, ch('9'), key::enter},
         "3:31 ENVIRONMENT OPTIONS\n"
         "8:2 Enter start line for cursor: 9\n"
         "9:2 Enter end line for cursor:   5\n"
         "22:18 Enter the start and end line for cursor shape\n"
         "23:18 to use in KVX (if set cursor shape is \"YES\").\n",
         32, 9},
        {Screen::options, {ch('4')},
         "3:31 ENVIRONMENT OPTIONS\n"
         "8:2 Have \"5\" key simulate down arrow? YES\n"
         "21:14 Make this \"YES\" if you want the numeric keypad \"5\"\n"
         "22:14 key to simulate a down arrow entry.  Note:  This may\n"
         "23:14 not work on all compatibles or in all programs.\n",
         36, 8},
        {Screen::options, {ch('5')},
         "3:31 ENVIRONMENT OPTIONS\n"
         "8:2 Allow help screen access? YES\n"
         "21:14 If want KVX to use less of your system's memory and\n"
         "22:14 you do not need the help screen, make this \"NO.\"\n"
         "23:14 Doing this will save about 2k of memory.\n",
         28, 8},
        {Screen::options, {ch('6')},
         "3:31 ENVIRONMENT OPTIONS\n"
         "8:2 Amount of memory to reserve for screen buffer: 3440\n"
         "18:7 KVX reserves enough memory to hold a complete screen full of char-\n"
         "19:7 acters IF output is to be directed to a file.  The amount of\n"
         "20:7 memory reserved, by default, is enough for an EGA in 43 line mode.\n"
         "21:7 To save memory, if you only have a CGA or MDA, you can change this\n"
         "22:7 to 2000.  But if you do have an EGA, leave it at 3440.\n"
         "23:11 [Number is in bytes; one byte per screen character.]\n",
         53, 8},
    };
    for (const char* bios : {"NO", "YES"}) {
        for (const auto& c : cases) {
            // Starts the case from fresh settings, as an earlier one may have stored something:
            // the case that types 9 changes the start line. This comes on top of the call
            // googletest makes, so SetUp and TearDown must both bear being run twice in a row.
            SetUp();
            // Has to follow SetUp, which unsets the variable and draws a frame without it. The
            // reset and the new frame below then put the screen into the mode under test.
            setenv("BIOS", bios, 1);
            screen::output_reset();
            screen::draw_frame();
            run_until_waiting(c.screen, c.keys);
            std::string typed;
            for (std::uint16_t k : c.keys) typed += std::to_string(k) + " ";
            EXPECT_EQ(work_area_dump(), c.dump) << "BIOS=" << bios << ", keys " << typed;
            // String and number fields wait behind their text: "0D/0A" starts in column 2 and is 5
            // long, so the cursor is on 7. Yes/no fields wait on the first letter of the answer.
            EXPECT_EQ(screen::console_column(), c.cursor_column) << "keys " << typed;
            EXPECT_EQ(screen::console_row(), c.cursor_row) << "keys " << typed;
            EXPECT_EQ(cell_at(2, 8).attr, 10) << "the prompt is in text_attr";
            EXPECT_EQ(cell_at(79, 5).attr, 7) << "the work area was blanked";
            TearDown();
        }
    }
}

TEST_F(OptionScreens, PrintStringsAreStoredInTheirSlots) {
    // Ctrl-Y empties the field first; without it the typed text would join the stored "0D/0A".
    keys({ch('1'), key::ctrl_y});
    type("1B \"E\"");
    keys({key::enter, ch('3'), key::ctrl_y});
    type("0c");
    // The first Esc leaves the field without storing, the second chooses the menu's last item and
    // so ends the run.
    keys({key::enter, ch('2'), key::esc, key::esc});  // Esc keeps the line string as it was
    run(Screen::strings);
    EXPECT_FALSE(keys_left());
    EXPECT_EQ(bytes_of(core::StringSlot::init), (std::vector<std::uint8_t>{0x1B, 'E'}));
    EXPECT_EQ(texts[0], "1B \"E\"");
    EXPECT_EQ(bytes_of(core::StringSlot::line), (std::vector<std::uint8_t>{0x0D, 0x0A}));
    EXPECT_EQ(bytes_of(core::StringSlot::endp), (std::vector<std::uint8_t>{0x0C}));
    // The text is kept as typed, in lower case, although the byte is the same 0x0C as before.
    EXPECT_EQ(texts[2], "0c");
    EXPECT_EQ(bytes_of(core::StringSlot::alt7), (std::vector<std::uint8_t>{'s', 'e', 'v', 'e', 'n'}))
        << "the strings behind moved along";
    // The lengths of init, line, endp, alt7 and alt0, in slot order.
    EXPECT_EQ(header.strings_end, header.strings_start + 2 + 2 + 1 + 5 + 2);
    EXPECT_EQ(header.slot_lengths[0], 2);
}

TEST_F(OptionScreens, AltDigitsEditTheirSlotsUnderTheirOwnPrompt) {
    // ALT-7 (slot 9), ALT-1 (slot 3), ALT-0 (slot 12), then ALT-3 waiting.
    keys({ch('7'), key::ctrl_y});
    type("'7'");
    keys({key::enter, ch('1')});
    // ALT-1 starts empty, so no Ctrl-Y is needed. Without quotes the digits are a hex byte, 0x31,
    // whereas the quoted '7' above is the character itself.
    type("31");
    // Ctrl-Y followed by Enter stores an empty string, which takes ALT-0 from two bytes to none.
    keys({key::enter, ch('0'), key::ctrl_y, key::enter, ch('3')});
    // The keys are queued already. As the run is cut off in the ALT-3 field, the checks below also
    // show that a string is stored at its Enter and not when the screen is left.
    run_until_waiting(Screen::alt, {});
    EXPECT_EQ(inside(8), "Enter user-defined print string for ALT-3");
    EXPECT_EQ(bytes_of(core::StringSlot::alt7), std::vector<std::uint8_t>{'7'});
    EXPECT_EQ(bytes_of(core::StringSlot::alt1), std::vector<std::uint8_t>{0x31});
    EXPECT_TRUE(bytes_of(core::StringSlot::alt0).empty());
    // The digits 1 to 9 belong to slots 3 to 11 and 0 to slot 12, so the index is not the digit.
    EXPECT_EQ(texts[9], "'7'");
    EXPECT_EQ(texts[3], "31");
    EXPECT_EQ(texts[12], "");
    // Init, line, endp, alt1 and alt7; the emptied alt0 adds nothing.
    EXPECT_EQ(header.strings_end, header.strings_start + 2 + 2 + 1 + 1 + 1);
}

TEST_F(OptionScreens, AutoExitThroughF7AndEscKeepsChanges) {
    // F7 and F8 have scan codes 65 and 66, which the menu reads as "A" and "B". The y is taken
    // without Enter; the second visit to the field presses only Enter and must keep the 1.
    keys({key::f7, ch('y'), ch('A'), key::enter, key::f8});
    run(Screen::alt);
    EXPECT_FALSE(keys_left());
    EXPECT_EQ(header.auto_exit, 1);
    EXPECT_EQ(cells_text(34, 22, 12), "Select 0 - B") << "after each field the menu is drawn again";
}

TEST_F(OptionScreens, EnvironmentOptionsAreStoredInTheirFields) {
    // A y or n answers its field at once, so the character after it is already the next menu
    // choice. An Enter in between would be read by the menu instead.
    keys({ch('1'), ch('n'),           // home_cursor 1 -> 0
          ch('2'), ch('Y'),           // set_cursor_shape 0 -> 1
          ch('4'), key::enter,         // keypad5_down stays 2
          ch('5'), ch('N'),           // allow_help 1 -> 0
          ch('5'), key::esc,           // and stays 0
          ch('3'), key::ctrl_y});
    type("16");                        // refused: out of 0..15
    // A refused number brings the same field back with the stored value in it, hence another
    // Ctrl-Y before the next try. Here 12 then becomes the start line and 3 the end line.
    keys({key::enter, key::ctrl_y});
    type("12");
    keys({key::enter, key::ctrl_y});
    type("3");
    keys({key::enter, ch('6'), key::ctrl_y});
    // The limit is 32767, so this is one too many. The next two tries would turn into 0 and 65535
    // if they were merely cut to 16 bits; they must be refused as well.
    type("32768");
    keys({key::enter, key::ctrl_y});
    type("65536");
    keys({key::enter, key::ctrl_y});
    type("-1");
    keys({key::enter, key::ctrl_y});
    type("32767");
    keys({key::enter, key::esc});
    run(Screen::options);
    EXPECT_FALSE(keys_left());
    EXPECT_EQ(header.home_cursor, 0);
    EXPECT_EQ(header.set_cursor_shape, 1);
    // Enter on an unchanged YES must not rewrite the byte as 1.
    EXPECT_EQ(header.keypad5_down, 2);
    EXPECT_EQ(header.allow_help, 0);
    EXPECT_EQ(header.cursor_start_line, 12);
    EXPECT_EQ(header.cursor_end_line, 3);
    EXPECT_EQ(header.screen_buffer_size, 32767);

    // A second run on the same header, so the field holds the 32767 stored above until Ctrl-Y
    // empties it. The 7 then leaves the menu by its last item's own key.
    keys({ch('6'), key::ctrl_y, key::enter, key::of_char('7')});
    run(Screen::options);
    EXPECT_EQ(header.screen_buffer_size, 0) << "an emptied field stores 0";
}

TEST_F(OptionScreens, RefusedStartLineIsAskedAgainBeforeTheEndLine) {
    // The digits 1 and 6 make 16, just above the highest line, 15.
    run_until_waiting(Screen::options, {ch('3'), key::ctrl_y, ch('1'), ch('6'), key::enter});
    EXPECT_EQ(inside(8), "Enter start line for cursor: 4") << "the stored start line again";
    EXPECT_EQ(inside(9), "") << "the end line is not asked yet";
    EXPECT_EQ(screen::console_row(), 8);
    EXPECT_EQ(header.cursor_start_line, 4);

    // A refused end line leaves the new start line stored.
    SetUp();
    // The 7 is taken at its Enter, before the end line is asked, so refusing 99 does not undo it.
    run_until_waiting(Screen::options, {ch('3'), key::ctrl_y, ch('7'), key::enter, key::ctrl_y, ch('9'), ch('9'),
                                        key::enter});
    EXPECT_EQ(header.cursor_start_line, 7);
    EXPECT_EQ(header.cursor_end_line, 5);
    // The stored 5 is shown again in place of the 99. The extra blanks put this field in column
    // 31, right below the start line's.
    EXPECT_EQ(inside(9), "Enter end line for cursor:   5");
}

}  // namespace
