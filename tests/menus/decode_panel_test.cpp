// The decode panel's rows below its family row, as the panel writes them:
// the check's warnings first, then the pieces, a long mnemonic or meaning
// going on in its own column; why a text does not parse; a full field.

#include "menus/decode_panel.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using notation::Family;

TEST(DecodePanelRows, WarningsStandAboveThePiecesAndEveryRowFitsItsColumns) {
    const std::string twenty_lines = [] {
        std::string text = "1B E";
        for (int i = 0; i < 20; ++i) text += " 0A";
        return text;
    }();
    const struct {
        std::string text;
        Family family;
        bool full;
        std::vector<std::string> rows;
    } cases[] = {
        {"0D 0A", Family::ascii, false,
         {"0D                 CR            carriage return", "0A                 LF            line feed"}},
        {"", Family::escp, false, {"No bytes."}},
        {"1B E", Family::pcl, false,
         {"! 1B E stores ESC 0E (SO); for ESC E write 1B \"E\" or 1B 45",
          "1B 0E              ESC SO        unknown to pcl"}},
        // A warning too long for a row goes on below, in from the "!".
        {"1B'(s10h'", Family::pcl, false,
         {"! ESC (s10h ends with h: a lower-case letter continues the sequence; end it in",
          "  upper case: H",
          "1B 28 73 31 30 68  ESC (s10H     pitch 10 cpi, incomplete"}},
        // A mnemonic wider than its column: it, and the meaning, go on whole.
        {"1B 44 08 10 18 20 28 30 38 40 48 00", Family::escp, false,
         {"1B 44 08 10 18 ..  ESC D 8 16    horizontal tab stops: 8 16 24 32 40 48 56 64",
          "                   24 32 40 48   72", "                   56 64 72 0"}},
        // A Diablo parameter of 00 is no value, not a distance of -1.
        {"1B 1E 00 1B 09 00", Family::diablo, false,
         {"1B 1E 00           ESC RS 0      line spacing ?/48 inch (00 is no value: n",
          "                                 counts from 1)",
          "1B 09 00           ESC HT 0      move to column ? (00 is no value: n counts",
          "                                 from 1)"}},
        // Why a text does not parse, by the character and the kind.
        {"1B 'abc", Family::escp, false, {"the quote opened at character 4 is not closed"}},
        {"0D 0A 1B @", Family::escp, false, {"'@' at character 10 is not a hex digit: put text in quotes"}},
        {"0D\t0A", Family::escp, false, {"the byte 09 at character 3 is not a hex digit: put text in quotes"}},
        {"'" + std::string(80, 'x') + "'", Family::ascii, false,
         {"character 81 would make byte 80: a string holds at most 79"}},
        // A full field says so above everything else.
        {"0C", Family::escp, true,
         {"the field is full (79 characters); F4 writes it in its shortest form",
          "0C                 FF            form feed"}},
        // Warnings keep their rows; the pieces take what is left.
        {twenty_lines, Family::escp, false,
         {"! 1B E stores ESC 0E (SO); for ESC E write 1B \"E\" or 1B 45",
          "1B 0E              ESC SO        double width for one line",
          "0A                 LF            line feed", "0A                 LF            line feed",
          "0A                 LF            line feed", "0A                 LF            line feed",
          "0A                 LF            line feed", "0A                 LF            line feed",
          "0A                 LF            line feed", "0A                 LF            line feed",
          "0A                 LF            line feed", "0A                 LF            line feed",
          "... 10 more"}},
    };
    for (const auto& c : cases) {
        const std::vector<std::string> rows = menus::decode_rows(c.text, c.family, c.full);
        EXPECT_EQ(rows, c.rows) << c.text;
        EXPECT_LE(rows.size(), 13u) << c.text;
        for (const std::string& row : rows) EXPECT_LE(row.size(), 78u) << c.text << ": " << row;
    }
}

// F5: the findings of the whole print, the edited string taken as it stands
// in its slot and the other strings as the settings hold them.
TEST(DecodePanelRows, F5JudgesTheWholePrintWithTheTextInItsSlot) {
    core::Settings settings;
    settings.header.strings_start = 0x0A40;
    settings.header.strings_end = 0x0A40;
    const auto store = [&](core::StringSlot slot, std::vector<std::uint8_t> bytes, std::string_view text) {
        core::store_slot(settings, slot, core::counted_string(bytes), text);
    };
    store(core::StringSlot::init, {0x0D, 0x0A}, "0D 0A");
    store(core::StringSlot::line, {0x0D, 0x0A}, "0D 0A");
    store(core::StringSlot::endp, {0x0F}, "0F");  // condensed at the end: the next job's, not this print's
    notation::Decoding decoding;
    decoding.family = Family::escp;
    notation::ScreenRow frame;
    frame.fill(' ');
    frame[0] = 0xC9;
    decoding.print.rows = {frame};
    const std::string title = "The whole print: menu, Letter, escp" + std::string(30, ' ') + "F5 or F2 back";
    std::vector<std::string> rows = menus::findings_rows("0D 0A", decoding, settings, core::StringSlot::init);
    ASSERT_EQ(rows.size(), 6u);  // two findings, wrapped to the panel's 78 columns
    EXPECT_EQ(rows[0], title);
    EXPECT_EQ(rows[1].substr(0, 50), "INIT: bytes 80 to FF print from the italic table, ");
    EXPECT_EQ(rows[4].substr(0, 30), "ENDP leaves condensed on (set ");
    for (const std::string& row : rows) EXPECT_LE(row.size(), 78u) << row;
    // INIT as typed, not as stored; ENDP cured in its own editor.
    EXPECT_EQ(menus::findings_rows("0D 0A 1B 74 01", decoding, settings, core::StringSlot::init)[1].substr(0, 12),
              "ENDP leaves ");
    EXPECT_EQ(menus::findings_rows("0F 12", decoding, settings, core::StringSlot::endp),
              (std::vector<std::string>{title, rows[1], rows[2], rows[3]}));
    EXPECT_EQ(menus::findings_rows("\"", decoding, settings, core::StringSlot::init).size(), 2u);  // does not parse
}

}  // namespace
