/*
 * Follows a test print from the settings to the page: the built-in menu and chart screens, the
 * byte stream made of a screen and the printer strings, and the pages modelled from such a print
 * for ten library files. library_settings loads one of these files into fresh settings, and
 * rows_of turns UTF-8 text into code page 437 rows. rows_of uses read_screen_text, whose own rules
 * the last two tests check, so a change to that reader can also fail the comparisons with the menu
 * text.
 */
#include "app/test_print.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/print_screen.hpp"
#include "core/settings.hpp"
#include "notation/definition_file.hpp"
#include "notation/print_findings.hpp"
#include "notation/printer_codes.hpp"
#include "screen/cp437.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The settings after the library file NAME.KVX, and its family.
core::Settings library_settings(const std::string& name, notation::Family& family) {
    core::Settings settings;
    // Start and end are equal, so the string area is empty until the definition file fills it.
    settings.header.strings_start = 0x0A40;
    settings.header.strings_end = 0x0A40;
    notation::DefinitionFile opened;
    // Opening and applying both return something that tests true on a fault, hence EXPECT_FALSE
    // for success. The file must be opened first, as that step fills in what the next one applies
    // and the tags read below.
    EXPECT_FALSE(notation::open_definition_file(std::string(KVXCFG_PRINTERS_DIR) + "/" + name + ".KVX", opened));
    EXPECT_FALSE(notation::apply_definition_file(opened, settings));
    // A file whose family tag is absent or unknown counts as plain ASCII.
    family = notation::find_family(opened.tags.family).value_or(notation::Family::ascii);
    return settings;
}

// A screen written as UTF-8 text, one line a row, as code page 437 rows.
app::ScreenRows rows_of(std::string_view text) {
    app::ScreenRows rows;
    // The reader returns a fault or nothing, so an empty result means that the rows were filled.
    EXPECT_FALSE(app::read_screen_text(Bytes(text.begin(), text.end()), rows)) << text;
    return rows;
}

// The expected screen, 25 lines. The version line is shorter than 80 characters on purpose: the
// reader fills it with blanks, so it can still be compared with a full row.
const std::string menu_text =
    "╔══════════════════════════════════════════════════════════════════════════════╗\n"
    "║                                Kalvex Setup                                  ║\n"
    "║                                  MAIN MENU                                   ║\n"
    "╟──────────────────────────────────────────────────────────────────────────────╢\n"
    "║                                                                              ║\n"
    "║                                                                              ║\n"
    "║                                                                              ║\n"
    "║                       1. Print screen strings                                ║\n"
    "║                                                                              ║\n"
    "║                       2. User defined printer strings                        ║\n"
    "║                                                                              ║\n"
    "║                       3. Environment options                                 ║\n"
    "║                                                                              ║\n"
    "║                       4. Reset KVX to default settings                       ║\n"
    "║                                                                              ║\n"
    "║                       5. Exit to DOS                                         ║\n"
    "║                                                                              ║\n"
    "║                                                                              ║\n"
    "║                                                                              ║\n"
    "║                                                                              ║\n"
    "║                                                                              ║\n"
    "║                                Select 1 - 5                                  ║\n"
    "║                                                                              ║\n"
    "╚══════════════════════════════════════════════════════════════════════════════╝\n"
    "                                  Version 2.1\n";

// Rows as text, a line feed after each, for a readable comparison.
std::string text_of(const app::ScreenRows& rows) {
    std::string text;
    for (const notation::ScreenRow& row : rows) text += std::string(row.begin(), row.end()) + "\n";
    return text;
}

TEST(TestPrint, TheMenuScreenIsTheMainMenuAsTheProgramDrawsIt) {
    EXPECT_EQ(text_of(app::menu_screen()), text_of(rows_of(menu_text)));
}

TEST(TestPrint, TheStreamIsInitThenEachRowAndLineThenEndpByteForByte) {
    notation::Family family;
    const core::Settings settings = library_settings("EPS10", family);
    const app::ScreenRows menu = app::menu_screen();
    // The init string that EPS10 must supply, 13 bytes; the offsets further down rely on that
    // length.
    Bytes expected = {0x0D, 0x0A, 0x1B, 0x40, 0x1B, 0x74, 0x01, 0x1B, 0x36, 0x1B, 0x50, 0x1B, 0x32};
    for (const notation::ScreenRow& row : rows_of(menu_text)) {
        expected.insert(expected.end(), row.begin(), row.end());  // all 80 cells, trailing blanks too
        expected.insert(expected.end(), {0x0D, 0x0A});
    }
    // The endp string, sent once after the last row's line string.
    expected.insert(expected.end(), {0x1B, 0x40});
    const Bytes stream = app::print_stream(settings, menu);
    EXPECT_EQ(stream, expected);
    // A row is 80 cells and the two bytes 0D 0A, so the whole is 13 + 25 * 82 + 2 = 2065 bytes.
    EXPECT_EQ(stream.size(), 13u + 25 * 82 + 2);
    // The first cells behind the init string are the frame's corner and two bars, one byte each;
    // in UTF-8 each of them would take three.
    EXPECT_EQ(Bytes(stream.begin() + 13, stream.begin() + 16), (Bytes{0xC9, 0xCD, 0xCD}));
}

TEST(TestPrint, TheChartHoldsEveryCharacterFrom20ToFFButTheControlCode7F) {
    const app::ScreenRows chart = app::chart_screen();
    ASSERT_EQ(chart.size(), 25u);
    // One counter for each byte value. The loop over the cells refuses bytes that must not appear,
    // and the loop over the values then finds any that are missing: 224 values from 20 to FF less
    // 7F, so 223.
    std::vector<int> seen(256);
    for (const notation::ScreenRow& row : chart)
        for (const std::uint8_t byte : row) {
            ++seen[byte];
            EXPECT_TRUE(byte >= 0x20 && byte != 0x7F) << int(byte);
        }
    for (int byte = 0x20; byte <= 0xFF; ++byte)
        if (byte != 0x7F) {
            EXPECT_GT(seen[byte], 0) << byte;
        }
    EXPECT_EQ(std::string(chart[1].begin(), chart[1].begin() + 12), "123456789012");  // the column ruler
}

// The library's files on the built-in screens: no findings but the one that
// DIABLO.KVX's comments admit (an ASCII wheel has no box drawing).
TEST(TestPrint, TheLibraryPrintsTheBuiltInScreensWithoutFindings) {
    for (const std::string name :
         {"DIABLO", "EPS10", "EPS12L8", "EPSCOND", "EPSP2LQ", "GENERIC", "IBM12L8", "IBMPRO", "PCLLAND", "PCLPORT"})
        for (const app::ScreenRows& screen : {app::menu_screen(), app::chart_screen()}) {
            notation::Family family;
            const core::Settings settings = library_settings(name, family);
            // The whole path in one step: settings and screen become a print job, and the job
            // becomes the pages on letter paper.
            const notation::PageModel model =
                notation::model_print(notation::print_job(settings, screen, family, notation::Paper::letter));
            std::vector<notation::FindingKind> kinds;
            for (const notation::Finding& finding : notation::print_findings(model)) kinds.push_back(finding.kind);
            // The complete list is compared, so a second finding of the same kind would fail too,
            // even for DIABLO.
            const std::vector<notation::FindingKind> expected =
                name == "DIABLO" ? std::vector{notation::FindingKind::box_table} : std::vector<notation::FindingKind>{};
            EXPECT_EQ(kinds, expected) << name << ": " << notation::findings_lines(notation::print_findings(model))[0];
            EXPECT_EQ(model.pages.size(), 1u) << name;
            // front() is safe to call on this list because gtest builds the message only when the
            // check fails, which means that the list is not empty.
            EXPECT_TRUE(model.not_rendered.empty()) << name << ": " << model.not_rendered.front().what;
        }
}

TEST(ScreenFile, AScreenFileIsReadAsUtf8ElseAsCodePage437AndShortLinesAreFilled) {
    // The carriage return before the line feed belongs to the line end and takes no cell; one in
    // the middle of a line is refused, as the next test shows.
    app::ScreenRows rows = rows_of("╔═╗\r\nab\n");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(std::string(rows[0].begin(), rows[0].begin() + 4), "\xC9\xCD\xBB ");
    EXPECT_EQ(std::string(rows[1].begin(), rows[1].end()), "ab" + std::string(78, ' '));
    // C9 opens a two-byte UTF-8 sequence, but CD cannot continue it, so the text is taken byte by
    // byte. The last line has no line feed and still counts as a row.
    const Bytes raw = {0xC9, 0xCD, 0xBB, '\n', 0x82};  // not UTF-8: code page 437 bytes
    ASSERT_FALSE(app::read_screen_text(raw, rows));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][1], 0xCD);
    EXPECT_EQ(rows[1][0], 0x82);
}

// Lines and columns count from 1, and columns count characters, not bytes. Column 0 stands for a
// fault of the line as a whole, as with the 81 characters.
TEST(ScreenFile, AControlCharacterOrALineTooManyIsRefusedByLineAndColumn) {
    const struct {
        std::string text;
        std::size_t line, column;
        std::string reason;
    } cases[] = {
        {"ok\nab\tc\n", 2, 3, "the control code 09: a printed screen holds none"},
        {"a\rb\n", 1, 2, "the control code 0D: a printed screen holds none"},
        {"x\n\x7F", 2, 1, "the control code 7F: a printed screen holds none"},
        {"ok ☺", 1, 4, "a PC glyph that stands for the control code 01: a printed screen holds none"},
        {"1 €", 1, 3, "a character that code page 437 does not hold"},
        {std::string(81, 'x'), 1, 0, "a line holds at most 80 characters"},
    };
    for (const auto& c : cases) {
        app::ScreenRows rows;
        const std::optional<app::ScreenFault> fault = app::read_screen_text(Bytes(c.text.begin(), c.text.end()), rows);
        ASSERT_TRUE(fault) << c.text;
        EXPECT_EQ(fault->line, c.line) << c.text;
        EXPECT_EQ(fault->column, c.column) << c.text;
        EXPECT_EQ(fault->reason, c.reason) << c.text;
        // After a fault no rows are handed over, not even the good lines before it.
        EXPECT_TRUE(rows.empty());
    }
    std::string fifty;
    for (int i = 0; i < 50; ++i) fifty += "row\n";
    app::ScreenRows rows;
    EXPECT_FALSE(app::read_screen_text(Bytes(fifty.begin(), fifty.end()), rows));
    EXPECT_EQ(rows.size(), 50u);
    fifty += "one more\n";
    const auto fault = app::read_screen_text(Bytes(fifty.begin(), fifty.end()), rows);
    ASSERT_TRUE(fault);
    EXPECT_EQ(fault->line, 51u);
}

}  // namespace
