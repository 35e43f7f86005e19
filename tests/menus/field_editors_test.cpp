/*
 * Scripts key strokes against the help panel, the YES/NO field, the number field and the slot
 * editor, then compares results with the screen and the settings. The keys are queued before the
 * call, because nothing types while an editor runs; keys still queued afterwards mean that it
 * ended too early. Both fixtures start from a cleared screen. The slot tests also share one
 * settings object, in which an edit has to move text, slot length, packed bytes and end address
 * together.
 */
#include "menus/field_editors.hpp"

#include <optional>
#include <string>
#include <vector>

#include "core/fault.hpp"
#include "screen/console.hpp"
#include "screen/grid.hpp"
#include "screen/line_editor.hpp"
#include "screen/output.hpp"
#include "support/headless.hpp"

using namespace kvxtest;

namespace {

// The two lines shown on rows 5 and 6 once a text has been refused.
const std::string hint_row5 = "Numbers are in hexadecimal and strings must be within quotes.";
const std::string hint_row6 = "0D/0A/\"ASCII text\"/FF 20 'more \"text\" that contains quote char.' 00";

class FieldEditors : public Headless {
protected:
    void SetUp() override {
        Headless::SetUp();
        screen::console_clear();
    }
    // keys() is given one code per call here, so a table row can hold its keys in a vector.
    void queue(const std::vector<std::uint16_t>& codes) {
        for (std::uint16_t k : codes) keys({k});
    }
};

// ---- help panel --------------------------------------------------------------

TEST_F(FieldEditors, HelpLinesEndOnRowTwentyThree) {
    // Each "|" starts a line and whatever stands before the first one is dropped. The block is
    // placed from its bottom up: n lines begin on row 24 - n, so six begin on 18 and two on 22.
    const struct {
        std::string_view text;
        int column;
        int first_row;
        std::vector<std::string> lines;
    } cases[] = {
        {"|one|two|three|four|five|six", 4, 18, {"one", "two", "three", "four", "five", "six"}},
        {"never shown|first line|second line", 10, 22, {"first line", "second line"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        screen::console_clear();
        menus::show_help(c.text, c.column);
        // The row above must be blank, which shows that the text before the first "|" was not
        // written there.
        EXPECT_EQ(trimmed_row(c.first_row - 1), "");
        for (std::size_t i = 0; i < c.lines.size(); ++i) {
            const int row = c.first_row + static_cast<int>(i);
            EXPECT_EQ(trimmed_row(row), std::string(static_cast<std::size_t>(c.column - 1), ' ') + c.lines[i]);
            EXPECT_EQ(cell_at(c.column, row).attr, screen::text_attr());
        }
        EXPECT_EQ(trimmed_row(24), "");
    }
}

// ---- YES/NO field ------------------------------------------------------------

TEST_F(FieldEditors, YesNoShowsTheValueAndReadsTheAnswer) {
    // Enter and Esc hand back the value untouched, so a 2 stays 2 and is not made 1, though both
    // show as YES. Y and N in either case answer at once without Enter; other characters are
    // passed over and the field goes on waiting.
    const struct {
        std::uint8_t value;
        std::vector<std::uint16_t> keys;
        std::uint8_t result;
        const char* shown;
    } cases[] = {
        {2, {key::enter}, 2, "YES"},
        {2, {key::esc}, 2, "YES"},
        {2, {key::of_char('Y')}, 1, "YES"},
        {2, {key::of_char('n')}, 0, "YES"},
        {0, {key::of_char('y')}, 1, "NO "},
        {0, {key::of_char('N')}, 0, "NO "},
        {1, {key::of_char('x'), key::of_char('1'), key::of_char(' '), key::f7, key::up, key::of_char('\t'), key::esc}, 1, "YES"},
        {0, {key::of_char('q'), key::enter}, 0, "NO "},
        // Characters are examined, not keys: the NUL ahead of an extended key
        // is ignored and its scan code judged like any character (Alt-2 is
        // scan code 121, a "y"; F1 is 59, a ";").
        {0, {key::scan(59), key::scan(121)}, 1, "NO "},
        {1, {key::scan(72), key::scan(78)}, 0, "YES"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("value " + std::to_string(c.value) + ", " + std::to_string(c.keys.size()) + " keys");
        screen::write_at(30, 8, "YES!", 7);  // what "NO " must cover
        // ask_yes_no is given no position: it writes where the cursor stands, so the cursor has to
        // be set after write_at and before the call.
        screen::console_goto(30, 8);
        queue(c.keys);
        EXPECT_EQ(menus::ask_yes_no(c.value), c.result);
        EXPECT_FALSE(keys_left());
        // The "!" in the fourth cell must survive: the field is three cells wide, and "NO " needs
        // its blank to cover the S of YES.
        EXPECT_EQ(cells_text(30, 8, 4), std::string(c.shown) + "!");
        EXPECT_EQ(cell_at(30, 8).attr, screen::text_attr());
        EXPECT_EQ(screen::console_column(), 30) << "the cursor goes back onto the field";
        EXPECT_EQ(screen::console_row(), 8);
    }
}

// ---- number field ------------------------------------------------------------

// ask_number("Size: ") at row 10 with the given value 5. A refused text is
// dropped and the field asked again: Enter on that round returns the 5.
TEST_F(FieldEditors, NumberConversionAndRange) {
    // As long as the field's limit of 79 characters, so no digit is dropped while typing. The
    // negative row gives up one nine to make room for its sign.
    const std::string too_long(79, '9');
    const struct {
        const char* what;
        std::string typed;  // after Ctrl-Y
        int low, high;
        std::optional<int> result;  // nullopt: refused
    } cases[] = {
        {"emptied", "", 0, 32767, 0},
        {"letters", "abc", 0, 32767, 0},
        {"digits then letters", "12ab3", 0, 32767, 12},
        {"leading blanks and plus", "  +42", 0, 32767, 42},
        {"leading tab", "\t7", 0, 32767, 7},
        {"minus in range", "-3", -5, 5, -3},
        {"minus below range", "-3", 0, 32767, std::nullopt},
        {"two signs", "+-3", 0, 32767, 0},
        {"blank after the sign", "- 3", 0, 32767, 0},
        {"blank inside the digits", "1 2", 0, 32767, 1},
        {"highest", "32767", 0, 32767, 32767},
        {"one above", "32768", 0, 32767, std::nullopt},
        {"16-bit wrap to 0", "65536", 0, 32767, std::nullopt},
        {"32-bit wrap to 0", "4294967296", 0, 32767, std::nullopt},
        {"64-bit wrap to 0", "18446744073709551616", 0, 32767, std::nullopt},
        {"79 nines", too_long, 0, 32767, std::nullopt},
        {"79 nines, negative", "-" + too_long.substr(1), -32768, 32767, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        screen::console_clear();
        keys({key::ctrl_y});
        type(c.typed);
        keys({key::enter});
        // The second Enter accepts the 5 shown again, which lies within the range of every row. No
        // accepted row gives 5 itself, so a 5 can only come from a refusal.
        if (!c.result) keys({key::enter});
        EXPECT_EQ(menus::ask_number(10, "Size: ", 5, 79, 20, c.low, c.high), c.result.value_or(5));
        EXPECT_FALSE(keys_left());
        EXPECT_EQ(row(10).substr(0, 7), " Size: ");
        EXPECT_EQ(cell_at(2, 10).attr, screen::text_attr());
    }
}

// The prompt starts in column 2 and has 12 characters, so the field begins in column 14.
TEST_F(FieldEditors, NumberFieldAsksAgainShowingTheGivenValue) {
    // The cursor lines: 2 characters in 4 cells, 0 to 15.
    keys({key::of_char('9'), key::enter});  // "79" is refused
    keys({key::enter});
    EXPECT_EQ(menus::ask_number(8, "Start line: ", 7, 2, 4, 0, 15), 7);
    EXPECT_EQ(cells_text(14, 8, 4), "7   ") << "the field shows the given value again";

    // The 7 has to go first: with a limit of two characters, typing 1 and 5 behind it would give
    // 71 and drop the 5. The result, 15, is the highest value allowed.
    keys({key::backspace, key::of_char('1'), key::of_char('5'), key::enter});
    EXPECT_EQ(menus::ask_number(8, "Start line: ", 7, 2, 4, 0, 15), 15);

    // Esc drops the typed 3 and returns without asking again; the cursor ends just behind the
    // restored 7.
    keys({key::ctrl_y, key::of_char('3'), key::esc});
    EXPECT_EQ(menus::ask_number(8, "Start line: ", 7, 2, 4, 0, 15), 7) << "Esc brings back the value";
    EXPECT_EQ(screen::console_column(), 15);
}

// A stored word is the signed 16-bit number it holds: 65535 shows as -1
// (and is refused, being below 0). Deleting the sign shows what was shown.
TEST_F(FieldEditors, NumberFieldShowsTheSignedValue) {
    // 32768 shows as -32768, six characters although the limit is 5, and all six must be kept.
    // Without the sign it is 32768, one too many, and is refused; the second round starts from
    // -32768 again, and two deletions leave 2768. Cut to -3276, the first Enter would already
    // return 3276.
    const struct {
        int stored;
        std::vector<std::uint16_t> keys;
        int result;
    } cases[] = {
        {65535, {key::home, key::del, key::enter}, 1},
        {65535, {key::enter, key::ctrl_y, key::of_char('8'), key::enter}, 8},
        {32768, {key::home, key::del, key::enter, key::home, key::del, key::del, key::enter}, 2768},
        {3440, {key::enter}, 3440},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        queue(c.keys);
        EXPECT_EQ(menus::ask_number(8, "Size: ", c.stored, 5, 6, 0, 32767), c.result);
        EXPECT_FALSE(keys_left());
    }
}

// ---- slot editor -------------------------------------------------------------

class SlotEditor : public FieldEditors {
protected:
    // Address of the area's first byte: strings_start and strings_end count from here, while
    // indexes into the area count from 0.
    static constexpr std::uint16_t start = 0x0200;

    // Slots lie in the area back to back with no gaps, so a slot begins at the sum of the lengths
    // before it: line at 2, endp at 4. The end address is the start plus all lengths, here 5.
    void SetUp() override {
        FieldEditors::SetUp();
        // init 0D 0A, line 0D 0A, endp 0C, the rest empty.
        const std::uint8_t bytes[] = {0x0D, 0x0A, 0x0D, 0x0A, 0x0C};
        std::copy(std::begin(bytes), std::end(bytes), area.begin());
        header.strings_start = start;
        header.strings_end = start + 5;
        header.slot_lengths = {2, 2, 1};
        texts[0] = "0D/0A/";
        texts[1] = "0D/0A/";
        texts[2] = "0C/";
        // Set after the base SetUp, which clears the screen. It stands in the first cell to the
        // right of the editor's window.
        screen::grid().cells[screen::cell_index(80, 9)] = {'#', 7};
    }

    void edit_line_slot() { menus::edit_slot(2, 9, core::StringSlot::line, settings, decoding); }

    // The first `count` bytes of the area.
    std::vector<std::uint8_t> area_bytes(std::size_t count) const {
        return std::vector<std::uint8_t>(area.begin(), area.begin() + static_cast<std::ptrdiff_t>(count));
    }

    // Both lines are centred on 80 columns: 61 characters leave 9 blanks in front, 67 leave 6.
    bool hints_shown() const {
        return trimmed_row(5) == std::string(9, ' ') + hint_row5 && trimmed_row(6) == std::string(6, ' ') + hint_row6;
    }

    // Declared ahead of the references below, which bind to its members; a change made through
    // them is what edit_slot sees.
    core::Settings settings;
    notation::Decoding decoding;  // the F2 panel's family: ascii, as a run without one starts
    core::ResidentHeader& header = settings.header;
    core::StringArea& area = settings.area;
    core::SlotTexts& texts = settings.texts;
};

// Two bytes replace two, so endp's 0C and the end address stay put. The text is kept as typed, not
// rewritten in another form.
TEST_F(SlotEditor, ParsedTextReplacesTheSlotBytes) {
    keys({key::ctrl_y});
    type("1B/\"x\"");
    keys({key::enter});
    edit_line_slot();
    EXPECT_EQ(area_bytes(6), (std::vector<std::uint8_t>{0x0D, 0x0A, 0x1B, 'x', 0x0C, 0}));
    EXPECT_EQ(header.slot_lengths[1], 2);
    EXPECT_EQ(header.strings_end, start + 5);
    EXPECT_EQ(texts[1], "1B/\"x\"");
    EXPECT_EQ(trimmed_row(5), "") << "no hints after a text that parses";
    EXPECT_EQ(cells_text(2, 9, 6), "1B/\"x\"");
    EXPECT_EQ(cell_at(80, 9).ch, '#') << "the window is 78 cells from column 2";
}

// One byte replaces two, so endp's 0C moves down from index 4 to 3 and the end address drops by
// one. The hints stay on the screen after the later text parses.
TEST_F(SlotEditor, EditingGoesOnFromTheFailedText) {
    keys({key::ctrl_y, key::of_char('z'), key::of_char('z'), key::enter});  // fails
    // Begun again from the slot's old text, these keys would give "41/0A/".
    keys({key::home, key::del, key::del, key::of_char('4'), key::of_char('1'), key::enter});
    edit_line_slot();
    EXPECT_TRUE(hints_shown());
    EXPECT_EQ(area_bytes(4), (std::vector<std::uint8_t>{0x0D, 0x0A, 0x41, 0x0C}));
    EXPECT_EQ(header.strings_end, start + 4);
    EXPECT_EQ(texts[1], "41");
}

// Had Esc brought back the slot's old text, it would have parsed and ended the edit with the last
// five keys unread.
TEST_F(SlotEditor, EscAfterAFailureBringsBackTheFailedText) {
    keys({key::ctrl_y, key::of_char('z'), key::of_char('z'), key::enter});  // fails
    keys({key::backspace, key::esc});                                 // "zz" again: fails
    keys({key::backspace, key::backspace, key::of_char('4'), key::of_char('2'), key::enter});
    edit_line_slot();
    EXPECT_EQ(area_bytes(4), (std::vector<std::uint8_t>{0x0D, 0x0A, 0x42, 0x0C}));
    EXPECT_EQ(texts[1], "42");
}

// The z goes behind the old text and fails to parse. The input then runs out while the editor asks
// again, and the resulting Fault lets the test look at the settings in the middle of an edit.
TEST_F(SlotEditor, BytesStayUntilATextParses) {
    allow_end_of_input();
    keys({key::of_char('z'), key::enter});
    const core::StringArea area_before = area;
    const core::ResidentHeader header_before = header;
    EXPECT_THROW(edit_line_slot(), core::Fault);
    EXPECT_TRUE(hints_shown());
    EXPECT_EQ(area, area_before);
    EXPECT_EQ(header, header_before);
}

// The field is emptied first, so that taking the typed text instead of the old one would show as
// an emptied slot.
TEST_F(SlotEditor, EscOnTheFirstPassKeepsTheSlot) {
    keys({key::ctrl_y, key::esc});
    const core::StringArea area_before = area;
    const core::ResidentHeader header_before = header;
    edit_line_slot();
    EXPECT_EQ(area, area_before);
    EXPECT_EQ(header, header_before);
    EXPECT_EQ(texts[1], "0D/0A/");
    EXPECT_EQ(trimmed_row(5), "");
}

TEST_F(SlotEditor, EmptyTextEmptiesTheSlot) {
    keys({key::ctrl_y, key::enter});
    edit_line_slot();
    EXPECT_EQ(area_bytes(3), (std::vector<std::uint8_t>{0x0D, 0x0A, 0x0C}));
    EXPECT_EQ(header.slot_lengths[1], 0);
    EXPECT_EQ(header.strings_end, start + 3);
    EXPECT_EQ(texts[1], "");

    // And an empty slot takes a text.
    keys({key::of_char('0'), key::of_char('7'), key::enter});
    // Slot 12 comes after line, now empty, and the empty slots 3 to 11, so its byte lands right
    // behind endp's 0C, at index 3.
    menus::edit_slot(2, 9, core::StringSlot::alt0, settings, decoding);
    EXPECT_EQ(area_bytes(4), (std::vector<std::uint8_t>{0x0D, 0x0A, 0x0C, 0x07}));
    EXPECT_EQ(header.slot_lengths[12], 1);
    EXPECT_EQ(texts[12], "07");
}

TEST_F(SlotEditor, ShortTextGrowsTo79Characters) {
    texts[1] = "41 41 41 41 41 41 41";  // 20 characters
    // Length, bytes, the 0C behind them and the end address are changed together, to 2 + 7 + 1
    // bytes, so that the slots still lie back to back.
    header.slot_lengths[1] = 7;
    std::fill_n(area.begin() + 2, 7, 0x41);
    area[9] = 0x0C;
    header.strings_end = start + 10;
    for (int i = 0; i < 19; ++i) type(" 42");  // 77 characters
    // "43" fills characters 78 and 79. It follows a 42 with no blank between, yet counts as a byte
    // of its own, which gives 7 + 19 + 1.
    type("4344");                              // "44" goes beyond 79
    keys({key::enter});
    edit_line_slot();
    EXPECT_EQ(texts[1].size(), 79u);
    EXPECT_EQ(header.slot_lengths[1], 7 + 19 + 1);
    const auto slot = core::slot_bytes(header.slot_lengths, area, core::StringSlot::line);
    EXPECT_EQ(slot.back(), 0x43);
}

// At 100 characters the field is full, so x is dropped and Backspace takes the 2; one 3 fits and
// the second is dropped. Had x gone in, the text would end in 4233; with a limit of 79, no 3 would
// fit.
TEST_F(SlotEditor, LongTextKeepsItsLengthAsTheLimit) {
    texts[1] = "41" + std::string(96, ' ') + "42";  // 100 characters, two bytes
    keys({key::of_char('x'), key::backspace, key::of_char('3'), key::of_char('3'), key::enter});
    edit_line_slot();
    EXPECT_EQ(texts[1], "41" + std::string(96, ' ') + "43");
    EXPECT_EQ(area_bytes(5), (std::vector<std::uint8_t>{0x0D, 0x0A, 0x41, 0x43, 0x0C}));
    // The window shows the last 77 characters and a blank cell for the cursor behind them.
    EXPECT_EQ(cells_text(2, 9, 78), std::string(75, ' ') + "43 ") << "the window follows the cursor";
}

// The text is well formed but gives one byte too many: the limit of 79 applies to bytes, apart
// from the limit on characters. Editing goes on from the refused text, so three Backspaces take
// off one "41/" and leave 237 characters.
TEST_F(SlotEditor, TextOfMoreThan79BytesIsRefused) {
    std::string text;
    for (int i = 0; i < 80; ++i) text += "41/";  // 240 characters, 80 bytes
    texts[1] = text;
    keys({key::enter});                                               // refused
    keys({key::backspace, key::backspace, key::backspace, key::enter});  // 79 bytes
    edit_line_slot();
    EXPECT_TRUE(hints_shown());
    EXPECT_EQ(header.slot_lengths[1], 79);
    // The two bytes of init, the 79 of line and the one of endp.
    EXPECT_EQ(header.strings_end, start + 2 + 79 + 1);
    EXPECT_EQ(texts[1], text.substr(0, 237));
}

}  // namespace
