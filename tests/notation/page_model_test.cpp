/*
 * Checks where a print job's characters land on paper and what advice the job earns. Each test
 * fills a Print with the strings INIT, LINE and ENDP, the screen rows, the family and the paper,
 * and model() turns it into pages of placed characters. The tests then read positions, tables and
 * traits from that model, or pass it to print_findings and compare the kinds or the exact wording.
 * A model is built from the fields as they stand at the call, so a test that changes a string has
 * to call model() again to see the effect.
 */
#include "notation/page_model.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "notation/print_findings.hpp"

namespace {

using namespace notation;
using Bytes = std::vector<std::uint8_t>;
using codes::CharTable;

// A literal passed here ends at its first zero byte, so strings that hold 00, such as ESC 5 0, are
// written as byte lists instead.
Bytes text(std::string_view s) { return Bytes(s.begin(), s.end()); }
Bytes cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Pads with blanks up to the row's width and drops what goes beyond it. The cast keeps bytes from
// 80 up intact where char is signed: "\xCD" arrives as CD.
ScreenRow row_of(std::string_view s) {
    ScreenRow row;
    row.fill(' ');
    for (std::size_t i = 0; i < s.size() && i < row.size(); ++i) row[i] = static_cast<std::uint8_t>(s[i]);
    return row;
}

// The tests fill this aggregate by position as well as by name, so the order family, init, line,
// endp, rows, paper must stay. The defaults give a one-row ESC/P job on Letter with CR LF after
// the row.
struct Print {
    Family family = Family::escp;
    Bytes init, line = {0x0D, 0x0A}, endp;
    std::vector<ScreenRow> rows = {row_of("x")};
    Paper paper = Paper::letter;
    // PrintJob takes the rows before the family, unlike the fields above.
    PageModel model() const { return model_print(PrintJob{init, line, endp, rows, family, paper}); }
};

// Keeps the order and any repeats, so comparing with an empty vector demands that there be no
// finding at all.
std::vector<FindingKind> kinds(const PageModel& model) {
    std::vector<FindingKind> found;
    for (const Finding& finding : print_findings(model)) found.push_back(finding.kind);
    return found;
}

// The characters of the page's line at `top` (inches), left to right.
const PlacedChar& char_at(const PageModel& model, std::size_t page, int row, int column) {
    // Rows are counted from 0 through the whole print, not from the top of each page: the first
    // row of page two is row 66 when page one holds 66. The result refers into the model, so the
    // model must outlive it.
    for (const PlacedChar& placed : model.pages.at(page).chars)
        if (placed.row == row && placed.column == column) return placed;
    throw std::runtime_error("no such character");
}

TEST(PageModel, SixtySixRowsAtOneSixthInchFillALetterPageAndRowSixtySevenStartsPageTwo) {
    Print print;
    // 66 rows of 1/6 inch take exactly the 11 inches of a Letter page. The last one, row 65,
    // starts at 65/6 = 10.83 inches.
    print.rows.assign(66, row_of("line"));
    PageModel model = print.model();
    ASSERT_EQ(model.pages.size(), 1u);
    EXPECT_NEAR(char_at(model, 0, 65, 0).y, 65.0 / 6, 1e-9);
    EXPECT_EQ(kinds(model), std::vector<FindingKind>{});

    print.rows.push_back(row_of("page two"));
    model = print.model();
    ASSERT_EQ(model.pages.size(), 2u);
    // The trait counts from 0 and the message from 1, so 66 here and "row 67" in the finding mean
    // the same row.
    EXPECT_EQ(model.traits.page_break_row, 66);
    EXPECT_EQ(model.traits.lines_per_page, 66);
    EXPECT_NEAR(char_at(model, 1, 66, 0).y, 0, 1e-9);
    const std::vector<Finding> findings = print_findings(model);
    ASSERT_EQ(findings.size(), 1u);
    // Only the first 49 characters are compared, up to the first digit of the line count; the
    // wording after that is free to change.
    EXPECT_EQ(findings[0].text.substr(0, 49), "LINE: row 67 starts page 2: a Letter page holds 6");
    // A4 holds 70 lines; a PCL page 60 on Letter inside its margins.
    print.paper = Paper::a4;
    // The job still has its 67 rows, which fit into the 70 lines.
    EXPECT_EQ(print.model().pages.size(), 1u);
    print.family = Family::pcl;
    print.paper = Paper::letter;
    print.init = text("\x1B(10U");
    print.endp = {0x0C};
    model = print.model();
    EXPECT_EQ(model.traits.page_break_row, 60);
    // 60 lines of 1/6 inch take 10 of the 11 inches, and the first row starts half an inch down
    // rather than at the top edge.
    EXPECT_NEAR(char_at(model, 0, 0, 0).y, 0.5, 1e-9);
}

TEST(PageModel, PitchChangesMoveColumnsExactly) {
    // The cpi is the pitch in force once the whole of INIT has run, so the order of codes counts:
    // in the second IBM case the last byte, 12, undoes both the 12 cpi and the condensed print
    // before it. In the Diablo case the byte after ESC US is one more than the width in 1/120
    // inch: 0B is 11, which gives 10/120 inch, or 12 cpi.
    const struct {
        Family family;
        Bytes init;
        double cpi;
    } cases[] = {
        {Family::escp, {}, 10},
        {Family::escp, {0x1B, 'M'}, 12},
        {Family::escp, {0x1B, 'g'}, 15},
        {Family::escp, {0x0F}, 120.0 / 7},             // condensed from 10 cpi
        {Family::escp, {0x1B, 'M', 0x0F}, 20},          // condensed from 12 cpi
        {Family::escp, {0x1B, 'W', 1}, 5},              // double width
        {Family::escp, {0x1B, '!', 1}, 12},             // master select: 12 cpi
        {Family::ibm, {0x1B, ':'}, 12},
        {Family::ibm, {0x1B, ':', 0x0F, 0x12}, 10},     // DC2: 10 cpi, condensed off
        {Family::pcl, text("\x1B(s16.67H"), 16.67},
        {Family::pcl, text("\x1B&k4S"), 12},
        {Family::diablo, {0x1B, 0x1F, 0x0B}, 12},       // ESC US 0B: 10/120 inch a character
    };
    for (const auto& c : cases) {
        Print print;
        print.family = c.family;
        print.init = c.init;
        print.rows = {row_of("0123456789ABCDEF")};
        const PageModel model = print.model();
        const PlacedChar& first = char_at(model, 0, 0, 0);
        // Column 10 starts ten character widths after column 0: at 12 cpi that is 10/12 = 0.833
        // inch. Measuring across ten characters also makes an error in the width ten times as
        // large.
        const PlacedChar& tenth = char_at(model, 0, 0, 10);
        EXPECT_NEAR(first.x, model.line_left, 1e-9) << family_key(c.family);
        EXPECT_NEAR(tenth.x - first.x, 10 / c.cpi, 1e-9) << family_key(c.family) << " " << c.cpi;
    }
}

TEST(PageModel, TheItalicAndGraphicsTablesPrintOtherCharactersForTheSameByte) {
    // The italic table repeats the lower half of the codes in italics, so CD is placed as CD - 80
    // = 4D. The two ESC ( t cases assign a table to slot 0 and then choose that slot with ESC t 0;
    // the one byte that differs, 00 or 01, decides between italic and graphics. In PCL the last
    // symbol set wins, so 8U after 10U gives Roman-8.
    const struct {
        Family family;
        Bytes init;
        CharTable table;
        std::uint8_t code;
        bool italic;
    } cases[] = {
        {Family::escp, {}, CharTable::italic, 0x4D, true},            // CD, the frame's double line: an italic M
        {Family::escp, {0x1B, 't', 1}, CharTable::pc437, 0xCD, false},
        {Family::escp, {0x1B, 't', '1'}, CharTable::italic, 0x4D, true},  // 9-pin: ESC t 49 chooses no table
        {Family::escp2, {0x1B, 't', '1'}, CharTable::pc437, 0xCD, false},
        {Family::escp2, {0x1B, '(', 't', 3, 0, 0, 0, 0, 0x1B, 't', 0}, CharTable::italic, 0x4D, true},
        {Family::escp2, {0x1B, '(', 't', 3, 0, 0, 1, 0, 0x1B, 't', 0}, CharTable::pc437, 0xCD, false},
        {Family::ibm, {}, CharTable::pc437, 0xCD, false},
        {Family::pcl, {}, CharTable::roman8, 0xCD, false},
        {Family::pcl, text("\x1B(10U"), CharTable::pc437, 0xCD, false},
        {Family::pcl, text("\x1B(10U\x1B(8U"), CharTable::roman8, 0xCD, false},
        {Family::diablo, {}, CharTable::ascii_only, 0xCD, false},
    };
    for (const auto& c : cases) {
        Print print;
        print.family = c.family;
        print.init = c.init;
        print.rows = {row_of("\xCD")};
        const PageModel model = print.model();
        const PlacedChar& placed = char_at(model, 0, 0, 0);
        EXPECT_EQ(placed.table, c.table) << family_key(c.family) << " " << c.init.size();
        EXPECT_EQ(placed.code, c.code) << family_key(c.family) << " " << c.init.size();
        EXPECT_EQ(placed.style.italic, c.italic) << family_key(c.family) << " " << c.init.size();
    }
}

TEST(PageModel, BytesItDoesNotRenderAreCountedAndNamed) {
    Print print;
    print.init = {0x1B, 'K', 3, 0, 0xFF, 0x81, 0x7E};  // a bit image: the rest of INIT is its data
    PageModel model = print.model();
    ASSERT_EQ(model.not_rendered.size(), 1u);
    EXPECT_EQ(model.not_rendered[0].what, "graphics data");
    // The count takes in the command as well as its data: ESC, K and two length bytes, then the 3
    // bytes they announce, make 7.
    EXPECT_EQ(model.not_rendered[0].count, 7u);
    EXPECT_EQ(model.not_rendered[0].origin.source, Source::init);

    print.family = Family::pcl;
    // The number before W says how many raw bytes follow, so it has to change together with the
    // bytes appended here.
    print.init = cat(text("\x1B*b3W"), {1, 2, 3});
    print.endp = cat(text("\x1B*b2W"), {4, 5});
    model = print.model();
    // Entries are gathered by what they are, not by the string they came from: INIT and ENDP share
    // this one.
    ASSERT_EQ(model.not_rendered.size(), 1u);
    EXPECT_EQ(model.not_rendered[0].count, 15u);  // both raster commands with their data (8 + 7 bytes), one name
    // A command the model does not follow is named as well.
    print.init = text("\x1B&a5C");
    print.endp = {0x0C};
    model = print.model();
    ASSERT_EQ(model.not_rendered.size(), 1u);
    EXPECT_EQ(model.not_rendered[0].what, "ESC &a5C: move to column 5 (not followed)");
}

TEST(PageModel, ACleanPrintSaysSo) {
    Print print;
    // ESC @ restores the power-on state, in which 80 to FF print from the italic table, so ESC t 1
    // has to come after it. ESC 6 makes 80 to 9F printable, which the 82 in the second row needs.
    print.init = {0x0D, 0x0A, 0x1B, '@', 0x1B, 't', 1, 0x1B, '6'};
    print.rows = {row_of("\xC9\xCD\xBB"), row_of("\x82t\xE9")};
    const PageModel model = print.model();
    // An empty list of findings still gives one line of text, so the cure test below can read
    // element 0 of a cured print.
    EXPECT_EQ(findings_lines(print_findings(model)), std::vector<std::string>{"No findings."});
}

// Each finding caused by one string and cured by changing it.
TEST(PrintFindings, EachFindingHasAStringThatCausesAndOneThatCuresIt) {
    struct Case {
        const char* what;
        Print print;
        // Names the string that the cure replaces. The cure is the whole new string, not an
        // addition, which is why many cures repeat the codes already there.
        Bytes Print::*slot;
        Bytes cure;
        FindingKind kind;
    };
    const auto base = [](Family family, Bytes init, Bytes line, Bytes endp, std::vector<ScreenRow> rows,
                         Paper paper = Paper::letter) { return Print{family, init, line, endp, rows, paper}; };
    const std::vector<ScreenRow> frame = {row_of("\xC9\xCD\xBB")};
    // 80 characters take 8 inches at 10 cpi, 6.67 at 12 cpi and 16 in double width, so the pitch
    // and the paper decide whether this row fits.
    const std::vector<ScreenRow> wide = {row_of(std::string(80, 'W'))};
    // One row more than Letter holds at 1/6 inch; at the 1/8 inch of ESC 0 the 67 rows take only
    // 8.4 inches.
    std::vector<ScreenRow> long_print(67, row_of("x"));
    const Bytes crlf = {0x0D, 0x0A};
    // A starting job must have no fault that its cure leaves standing. The too long case therefore
    // ends in ESC @ from the start: the ESC 0 that cures it would otherwise be left over for the
    // next job. In the auto line feed case LINE stays a bare 0D, and ESC 5 1 makes the printer add
    // the line feed. "\x0C\x1B" "E" is split because a hex escape takes in each hex digit that
    // follows, E included.
    const Case cases[] = {
        {"box table escp", base(Family::escp, {}, crlf, {}, frame), &Print::init, {0x1B, 't', 1}, FindingKind::box_table},
        {"box table pcl", base(Family::pcl, {}, crlf, {0x0C}, frame), &Print::init, text("\x1B(10U"), FindingKind::box_table},
        {"80-9F", base(Family::escp, {0x1B, 't', 1}, crlf, {}, {row_of("\x82")}), &Print::init, {0x1B, 't', 1, 0x1B, '6'},
         FindingKind::upper_controls},
        {"too wide", base(Family::pcl, text("\x1B(10U"), crlf, text("\x0C\x1B" "E"), wide, Paper::a4), &Print::init,
         text("\x1B(10U\x1B(s12H"), FindingKind::too_wide},
        {"too wide, double width", base(Family::escp, {0x1B, 't', 1, 0x1B, 'W', 1}, crlf, {0x1B, '@'}, wide),
         &Print::init, {0x1B, 't', 1, 0x1B, 'W', 1, 0x1B, 'W', 0}, FindingKind::too_wide},
        {"too long", base(Family::escp, {}, crlf, {0x1B, '@'}, long_print), &Print::init, {0x1B, '0'}, FindingKind::too_long},
        {"page kept", base(Family::pcl, text("\x1B(10U"), crlf, {}, frame), &Print::endp, {0x0C}, FindingKind::page_kept},
        {"page kept, ESC E", base(Family::pcl, text("\x1B(10U"), crlf, {}, frame), &Print::endp, {0x1B, 'E'},
         FindingKind::page_kept},
        {"condensed left", base(Family::escp, {0x1B, 't', 1, 0x0F}, crlf, {}, frame), &Print::endp, {0x12},
         FindingKind::left_over},
        {"bold left", base(Family::ibm, {0x1B, 'E'}, crlf, {0x0C}, frame), &Print::endp, {0x1B, 'F'}, FindingKind::left_over},
        {"spacing left", base(Family::escp, {0x1B, 't', 1, 0x1B, '0'}, crlf, {}, frame), &Print::endp, {0x1B, '@'},
         FindingKind::left_over},
        {"pcl bold left", base(Family::pcl, text("\x1B(10U\x1B(s3B"), crlf, {0x0C}, frame), &Print::endp,
         text("\x0C\x1B" "E"), FindingKind::left_over},
        {"no line feed", base(Family::escp, {0x1B, 't', 1}, {0x0D}, {}, {row_of("a"), row_of("b")}), &Print::line, crlf,
         FindingKind::overprint},
        {"no carriage return", base(Family::escp, {0x1B, 't', 1}, {0x0A}, {}, {row_of("a"), row_of("b")}), &Print::line,
         crlf, FindingKind::run_on},
        {"auto line feed", base(Family::ibm, {0x1B, '5', 0}, {0x0D}, {}, {row_of("a"), row_of("b")}), &Print::init,
         {0x1B, '5', 1}, FindingKind::overprint},
    };
    for (const Case& c : cases) {
        Print print = c.print;
        const std::vector<FindingKind> before = kinds(print.model());
        // Before the cure other findings may stand beside the expected one; afterwards none may
        // remain, so a cure that trades one finding for another fails.
        EXPECT_NE(std::find(before.begin(), before.end(), c.kind), before.end()) << c.what;
        print.*c.slot = c.cure;
        const PageModel cured = print.model();
        EXPECT_EQ(kinds(cured), std::vector<FindingKind>{}) << c.what << ": " << findings_lines(print_findings(cured))[0];
    }
}

TEST(PrintFindings, AFindingNamesTheStringAndTheByteThatCausesIt) {
    Print print;
    // Bytes, rows and columns are counted from 1 in the text. 0D and 0A are bytes 1 and 2, so ESC
    // t 0 is named by its ESC, byte 3; the two blanks put BA in column 3, and BA - 80 = 3A is the
    // colon.
    print.init = {0x0D, 0x0A, 0x1B, 't', 0};
    print.rows = {row_of("  \xBA")};
    std::vector<Finding> findings = print_findings(print.model());
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].text,
              "INIT byte 3: bytes 80 to FF print from the italic table, so box-drawing characters come out as italic "
              "letters (1 of them; the first, BA at row 1, column 3, as an italic :). Add ESC t 1 (1B 74 01) to "
              "INIT: the graphics table.");
    print.init = {0x1B, 't', 1, 0x0F};
    findings = print_findings(print.model());
    // The graphics table chosen by INIT also outlasts the job, but only condensed is reported.
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].text,
              "ENDP leaves condensed on (set by INIT byte 4): the next job inherits it. Add DC2 (12) to ENDP, or a "
              "reset, ESC @ (1B 40), to ENDP.");
}

// The advice of a finding cures what causes it, and names it as a user reads it.
TEST(PrintFindings, TheAdviceFitsTheCause) {
    const std::vector<ScreenRow> wide(3, row_of(std::string(80, 'W')));
    // In the run on case 80 condensed characters take 4.67 inches, so row 1 fits, while rows 2 and
    // 3 start where the one before ended and pass 8 inches. Double width at 10 cpi prints 5
    // characters an inch, so 40 fit and columns 41 to 80 are lost; 80 doubled characters in 8
    // inches need 20 cpi. SO lasts for one line, so only row 1 is too wide and nothing is left for
    // ENDP to cancel.
    const struct {
        const char* what;
        Print print;
        std::vector<std::string> lines;
    } cases[] = {
        // Condensed rows that LINE runs on: LINE is the cause, not the pitch.
        {"run on", Print{Family::escp, {0x1B, '@', 0x1B, 't', 1, 0x0F}, {0x0A}, {0x12}, wide},
         {"LINE returns no carriage: 2 rows start where the row before ended and run on past the right edge. Add 0D "
          "to LINE (LINE=0D 0A)."}},
        // A narrower pitch does not cure double width.
        {"double width", Print{Family::escp, {0x1B, 't', 1, 0x1B, 'W', 1}, {0x0D, 0x0A}, {0x1B, '@'}, wide},
         {"INIT byte 4: 3 rows, the first row 1, reach past the printable width of 8.0 inch: columns 41 to 80 are "
          "lost. Double width doubles each character: take it out of INIT, or cancel it with ESC W 0 (1B 57 00) "
          "(under double width 80 columns need 20 cpi or more)."}},
        {"double width for a line", Print{Family::escp, {0x1B, 't', 1, 0x0E}, {0x0D, 0x0A}, {}, wide},
         {"INIT byte 4: row 1 reaches past the printable width of 8.0 inch: columns 41 to 80 are lost. Double width "
          "doubles each character: take SO (0E) out of INIT (under double width 80 columns need 20 cpi or more)."}},
        // ESC 3 54: 54/216 inch in its lowest terms.
        {"quarter inch lines", Print{Family::escp, {0x1B, 't', 1, 0x1B, '3', 54}, {0x0D, 0x0A}, {}, {row_of("x")}},
         {"ENDP leaves 1/4 inch lines (set by INIT byte 4): the next job inherits it. Add ESC 2 (1B 32) to ENDP, or a "
          "reset, ESC @ (1B 40), to ENDP."}},
    };
    for (const auto& c : cases) EXPECT_EQ(findings_lines(print_findings(c.print.model())), c.lines) << c.what;

    // A spacing that matches a fraction is reduced, as 20/216 to 5/54; 0.1391 matches none and is
    // shown with three decimals.
    for (const auto& [inches, shown] : std::vector<std::pair<double, std::string>>{
             {54.0 / 216, "1/4 inch"}, {1.0 / 6, "1/6 inch"}, {7.0 / 72, "7/72 inch"}, {20.0 / 216, "5/54 inch"},
             {0.1391, "0.139 inch"}})
        EXPECT_EQ(inch_text(inches), shown);
    // The PCL page's text length is the paper's own.
    EXPECT_TRUE(power_on_assumptions(Family::pcl, Paper::letter).ends_with("(60 on Letter)"));
    // 64 lines take 10.67 of A4's 11.69 inches, so about an inch stays free, as on Letter.
    EXPECT_TRUE(power_on_assumptions(Family::pcl, Paper::a4).ends_with("(64 on A4)"));
}

}  // namespace
