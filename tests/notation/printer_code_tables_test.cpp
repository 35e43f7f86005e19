/*
 * Checks the functions that look for faults in the printer code tables and report them as lines of
 * text. The first test runs them over the real tables and expects silence; the others plant faults
 * in small tables of their own and compare the full report. Because joined makes one string of the
 * lines, a missing, extra or reordered fault fails the comparison, and an empty string means a
 * table without faults.
 */
#include "notation/printer_code_tables.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

using namespace notation::codes;

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

TEST(PrinterCodeTables, TheShippedTablesAreSound) { EXPECT_EQ(joined(table_faults()), ""); }

// The two faults a review once planted: a row that repeats an earlier key,
// so the decoder never reaches it, and a meaning that drops its value.
TEST(PrinterCodeTables, AShadowedRowIsAFault) {
    // Only the key decides: the third row has another meaning than the first and is still
    // shadowed. The report shows keys in hex, so "3" appears as ESC 33.
    constexpr std::array escapes{
        EscCommand{"3", Shape::one, Value::number, "line spacing #/216 inch"},
        EscCommand{"A", Shape::one, Value::number, "line spacing #/72 inch"},
        EscCommand{"3", Shape::one, Value::number, "line spacing #/180 inch"},
    };
    EXPECT_EQ(joined(escape_table_faults("escp", escapes)), "escp: ESC 33 is shadowed by the earlier ESC 33\n");
    // An earlier key that a later one begins with shadows it too.
    constexpr std::array prefixes{
        EscCommand{"\x0D", Shape::none, Value::fixed, "carriage return"},
        EscCommand{"\x0D" "P", Shape::none, Value::fixed, "initialize printer (Qume)"},
    };
    EXPECT_EQ(joined(escape_table_faults("diablo", prefixes)), "diablo: ESC 0D 50 is shadowed by the earlier ESC 0D\n");
    // The other way round both are reached.
    constexpr std::array longer_first{prefixes[1], prefixes[0]};
    // Now 0D 50 meets its own row first, and 0D followed by another byte falls through to the
    // shorter key.
    EXPECT_EQ(joined(escape_table_faults("diablo", longer_first)), "");

    constexpr std::array controls{ControlCode{0x0D, "CR", "carriage return"}, ControlCode{0x0A, "LF", "line feed"},
                                  ControlCode{0x0D, "CR", "carriage return to the left margin"}};
    EXPECT_EQ(joined(control_table_faults("shared", controls)), "shared: 0D is shadowed by the earlier 0D\n");
    constexpr std::array pcl{PclCommand{'&', 'l', 'D', Value::number, "# lines per inch"},
                             PclCommand{'&', 'l', 'D', Value::number, "# lines an inch"}};
    // The key of a PCL row is its three characters together; the report puts # where the number
    // goes.
    EXPECT_EQ(joined(pcl_table_faults(pcl)), "PCL commands: ESC &l#D is shadowed by the earlier ESC &l#D\n");
}

TEST(PrinterCodeTables, AMeaningThatDropsItsValueIsAFault) {
    // static gives the array a fixed address, which the constexpr rows that refer to it need.
    static constexpr std::array choices{Choice{0, "italic table"}, Choice{1, "graphics table"}};
    // A value is shown by #, so the letter n does not count, and a list of choices does not
    // replace it. Two values need two #, which ESC X lacks. ESC C passes with its first meaning
    // and fails with its second, the one in inches. ESC 2 takes no value and so needs no #.
    constexpr std::array escapes{
        EscCommand{"3", Shape::one, Value::number, "line spacing n/216 inch"},
        EscCommand{"t", Shape::one, Value::choice, "character table", {}, choices},
        EscCommand{"X", Shape::two, Value::number, "left margin #, right margin"},
        EscCommand{"C", Shape::page_length, Value::number, "page length # lines", {}, {}, 0, "page length in inches"},
        EscCommand{"2", Shape::none, Value::fixed, "line spacing 1/6 inch"},
    };
    EXPECT_EQ(joined(escape_table_faults("t", escapes)),
              "t: ESC 33: the meaning \"line spacing n/216 inch\" takes a value and does not show it\n"
              "t: ESC 74: the meaning \"character table\" takes a value and does not show it\n"
              "t: ESC 58: the meaning \"left margin #, right margin\" takes a value and does not show it\n"
              "t: ESC 43: the meaning \"page length in inches\" takes a value and does not show it\n");
    constexpr std::array pcl{PclCommand{'(', 's', 'H', Value::number, "pitch cpi"},
                             PclCommand{'&', 'd', 'D', Value::fixed, "automatic underline on"}};
    EXPECT_EQ(joined(pcl_table_faults(pcl)),
              "PCL commands: ESC (s#H: the meaning \"pitch cpi\" takes a value and does not show it\n");
}

TEST(PrinterCodeTables, AChoiceListedTwiceIsAFault) {
    static constexpr std::array choices{Choice{0, "draft"}, Choice{0, "NLQ"}};
    // The meaning has its #, so the repeated choice is the only fault to report.
    constexpr std::array escapes{EscCommand{"x", Shape::one, Value::choice, "print quality: #", {}, choices}};
    EXPECT_EQ(joined(escape_table_faults("escp", escapes)), "escp: ESC 78: the choice 0 is listed twice\n");
}

}  // namespace
