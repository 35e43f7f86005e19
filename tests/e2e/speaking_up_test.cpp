// What kvxcfg says about the printer strings and the run, as a user sees it:
// the F2 hint in the string editor, the slips warned of in the panel and on
// standard error in every mode, change lines in bytes, the family guessed
// and written by --show, and the messages that say what happened.

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "sample_file.hpp"
#include "support/e2e_fixture.hpp"
#include "support/pipe_run.hpp"

namespace {

using namespace kvxtest::e2e;
using kvxsample::SampleContents;
namespace fs = std::filesystem;

class SpeakingUp : public kvxtest::ScratchRun {
protected:
    kvxtest::PipeResult kvxcfg_piped(std::vector<std::string> args, std::string program = KVXCFG_BINARY) const {
        return kvxtest::run_piped({std::move(program), std::move(args), dir().string(),
                                   {{"PATH", (dir() / "empty").string()}}});
    }
    std::string file_line() const { return "* KVX.COM: " + kvx_com_path() + "\n"; }
};

const std::string hint = "F2: what the bytes mean";
const std::string slip_warning = "1B E stores ESC 0E (SO); for ESC E write 1B \"E\" or 1B 45";

// From the main menu into the editor of ALT-`digit`.
::testing::AssertionResult open_alt(PtyProgram& run, const std::string& digit) {
    if (auto shown = press_until(run, "2", 22, "Select 0 - B"); !shown) return shown;
    return press_until(run, digit, 8, "Enter user-defined print string for ALT-" + digit);
}

TEST_F(SpeakingUp, TheF2HintEndsRow10UntilThePanelOpensAndAddsNothingToAKey) {
    write_sample(sample_with_moving_strings());
    PtyProgram run(kvxcfg());
    ASSERT_TRUE(run.wait_for_text("Select 1 - 5")) << run.dump();
    ASSERT_TRUE(open_alt(run, "7"));
    // The cursor reaches the field's row before curses has written row 10:
    // the wait is for the whole update.
    ASSERT_TRUE(run.wait_for([&] { return run.cursor_row() == 9 && inside(run, 10) == std::string(55, ' ') + hint; }))
        << run.dump();
    EXPECT_EQ(run.glyph(79, 10), "n");
    // In the help panel's colour: that of the help text below it.
    const kvxtest::ScreenCell help = run.cell(11, 21), first = run.cell(57, 10);
    EXPECT_EQ(inside(run, 21).rfind("ALT-0 through ALT-9", 9), 9u) << run.dump();
    EXPECT_EQ(first.foreground, help.foreground);
    EXPECT_EQ(first.background, help.background);
    EXPECT_EQ(first.bold, help.bold);

    // A typed key redraws the field alone, not the hint.
    const int column = run.cursor_column();
    const std::size_t before = run.mark();
    run.type("0");
    ASSERT_TRUE(run.wait_for([&] { return run.cursor_column() == column + 1; })) << run.dump();
    const std::string sent = run.output().substr(before);
    EXPECT_EQ(sent.find("what the bytes"), std::string::npos);
    EXPECT_EQ(sent.find("\x1b[10;"), std::string::npos) << "nothing is written on row 10";
    EXPECT_LE(run.bytes_since(before), 16u);
    EXPECT_EQ(inside(run, 10), std::string(55, ' ') + hint);

    // The whole row, drawn to its end: the family and the keys, the hint gone.
    run.press("F2");
    const std::string family_row = "Printer family: Epson ESC/P 9-pin (escp)" + std::string(4, ' ') +
                                   "F3 family  F5 whole print  F2 help";
    ASSERT_TRUE(run.wait_for([&] { return inside(run, 10) == family_row; })) << run.dump();
    run.press("F2");
    ASSERT_TRUE(run.wait_for([&] { return inside(run, 10) == std::string(55, ' ') + hint; })) << run.dump();
    ASSERT_TRUE(press_until(run, "Esc", 22, "Select 0 - B"));

    // The print screen strings have it too.
    ASSERT_TRUE(press_until(run, "B", 22, "Select 1 - 5"));
    ASSERT_TRUE(press_until(run, "1", 22, "Select 1 - 4"));
    ASSERT_TRUE(press_until(run, "3", 8, "Enter printer string for end of print"));
    ASSERT_TRUE(run.wait_for([&] { return inside(run, 10) == std::string(55, ' ') + hint; })) << run.dump();
    ASSERT_TRUE(press_until(run, "Esc", 22, "Select 1 - 4"));
}

TEST_F(SpeakingUp, ThePanelWarnsAboveItsRowsAndAFullFieldIsShortenedByF4) {
    write_sample();
    PtyProgram run(kvxcfg());
    ASSERT_TRUE(run.wait_for_text("Select 1 - 5")) << run.dump();
    ASSERT_TRUE(open_alt(run, "7"));
    run.type("1B E");
    run.press("F2");
    ASSERT_TRUE(run.wait_for([&] {
        return inside(run, 11) == "! " + slip_warning && inside(run, 12) == "1B                 ESC           escape" &&
               inside(run, 13) == "0E                 SO            shift out";
    })) << run.dump();
    ASSERT_TRUE(press_until(run, "Enter", 22, "Select 0 - B"));  // stored all the same

    // 79 characters: the next one is refused and the panel says so; F4
    // writes the same bytes shorter, and there is room again.
    ASSERT_TRUE(press_until(run, "1", 8, "Enter user-defined print string for ALT-1"));
    std::string full;
    for (int i = 0; i < 26; ++i) full += "41/";
    full += "4";
    run.type(full);
    run.press("F2");
    const std::string run_of_a = "41 41 41 41 41 ..  text          " + std::string(26, 'A');
    ASSERT_TRUE(run.wait_for([&] { return inside(run, 11) == run_of_a; })) << run.dump();
    run.type("1");
    ASSERT_TRUE(run.wait_for([&] {
        return inside(run, 11) == "the field is full (79 characters); F4 writes it in its shortest form";
    })) << run.dump();
    run.press("F4");
    const std::string shortest = "\"" + std::string(26, 'A') + "\"4";
    ASSERT_TRUE(run.wait_for([&] { return inside(run, 9) == shortest && run.cursor_column() == 2; })) << run.dump();
    EXPECT_EQ(inside(run, 11), run_of_a) << "the row of a full field is gone with the text it was";
    ASSERT_TRUE(press_until(run, "Enter", 22, "Select 0 - B"));
    ASSERT_TRUE(press_until(run, "B", 22, "Select 1 - 5"));
    ASSERT_TRUE(leave_saving(run, "5", "y"));

    SampleContents saved;
    saved.strings[9] = {0x1B, 0x0E};
    saved.strings[3] = kvxsample::Bytes(26, 'A');
    saved.strings[3].push_back(0x04);
    saved.modified = 1;
    EXPECT_EQ(kvx_com(), kvxsample::sample_image(saved));
}

TEST_F(SpeakingUp, EveryModeWarnsOnStandardErrorAndKeepsItsStatus) {
    write_sample();
    write("slips.kvx", "* family: pcl\nINIT=27 'E'\nALT-1='\\e(s10H'\nALT-2=1B'(s10h'\nLINE=0D 0A\n");
    const std::string warnings =
        "kvxcfg: warning: INIT: 27 is an apostrophe; ESC is 1B (27 is its decimal value)\n"
        "kvxcfg: warning: ALT-1: \\e in quotes is a backslash and an e; ESC is 1B\n"
        "kvxcfg: warning: ALT-2: ESC (s10h ends with h: a lower-case letter continues the sequence; "
        "end it in upper case: H\n";
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"--show", "slips"}, "kvxcfg: Reading SLIPS.KVX\n" + warnings},
        {{"--explain", "slips"}, "kvxcfg: Reading SLIPS.KVX\n" + warnings},
        {{"-n", "--apply", "slips"}, "kvxcfg: Reading SLIPS.KVX\n" + warnings},
        {{"-n", "--set", "alt-7=1B E"}, "kvxcfg: warning: ALT-7: " + slip_warning + "\n"},
        {{"--show", "--set", "alt-7=1B E", "--set", "alt-8='^[E'"},
         "kvxcfg: warning: ALT-7: " + slip_warning + "\n"
         "kvxcfg: warning: ALT-8: ^[ in quotes is a caret and a bracket; ESC is 1B\n"},
        {{"-n", "--printer", "pclport", "--set", "endp=0C 1B E"}, "kvxcfg: Reading PCLPORT.KVX\n"
                                                                   "kvxcfg: warning: ENDP: " + slip_warning + "\n"},
    };
    const kvxsample::Bytes before = kvx_com();
    for (const auto& c : cases) {
        const kvxtest::PipeResult run = kvxcfg_piped(c.args);
        EXPECT_EQ(run.status, 0) << c.args[1];
        EXPECT_EQ(run.err, c.err) << c.args[1];
        EXPECT_EQ(kvx_com(), before);
    }

    // Saved as the notation says, the change told in bytes once saved.
    const kvxtest::PipeResult saved = kvxcfg_piped({"--set", "alt-7=1B E"});
    EXPECT_EQ(saved.status, 0);
    EXPECT_EQ(saved.out, file_line() + "ALT-7: (empty) -> 1B 0E\nmodified: 0 -> 1\n");
    EXPECT_EQ(saved.err, "kvxcfg: warning: ALT-7: " + slip_warning + "\n");
    SampleContents expected;
    expected.strings[9] = {0x1B, 0x0E};
    expected.modified = 1;
    EXPECT_EQ(kvx_com(), kvxsample::sample_image(expected));
}

// With no family named, the family-dependent warnings use the guess, and the
// guess line is said once, before them: a slip in the strings just given
// does not hide the family that the other strings show.
TEST_F(SpeakingUp, FamilyDependentWarningsUseTheGuessWhenNoFamilyIsNamed) {
    write_sample();
    const std::string guessed = "kvxcfg: family guessed from the strings: pcl; choose one with --family\n";
    const std::string lower_h = ": ESC (s10h ends with h: a lower-case letter continues the sequence; end it in "
                                "upper case: H\n";
    // A definition file with no family line, on strings that show none.
    write("slip.kvx", "INIT=1B 'E' 1B '(10U' 1B '&l0O'\nALT-2=1B'(s10h'\n");
    const kvxtest::PipeResult fresh = kvxcfg_piped({"-n", "--apply", "slip"});
    EXPECT_EQ(fresh.status, 0);
    EXPECT_EQ(fresh.err, "kvxcfg: Reading SLIP.KVX\n" + guessed + "kvxcfg: warning: ALT-2" + lower_h);

    ASSERT_EQ(kvxcfg_piped({"--apply", "--printer", "pclport"}).status, 0);  // its strings guess as pcl alone
    const std::string set = "alt-3=1B '(s10h'";
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"-n", "--apply", "slip"}, "kvxcfg: Reading SLIP.KVX\n" + guessed + "kvxcfg: warning: ALT-2" + lower_h},
        {{"--show", "--explain", "--set", set}, guessed + "kvxcfg: warning: ALT-3" + lower_h},
        {{"--preview", "--set", set}, guessed + "kvxcfg: warning: ALT-3" + lower_h},
        {{"--test-print=out.bin", "--set", set}, guessed + "kvxcfg: warning: ALT-3" + lower_h},
        {{"--set", set}, guessed + "kvxcfg: warning: ALT-3" + lower_h},
    };
    for (const auto& c : cases) {
        const kvxtest::PipeResult run = kvxcfg_piped(c.args);
        EXPECT_EQ(run.status, 0) << c.args[0];
        EXPECT_EQ(run.err, c.err) << c.args[0];
    }
}

TEST_F(SpeakingUp, AFullScreenRunSaysTheDefinitionFilesWarningsAndTheSaveOnceItCloses) {
    write_sample();
    write("slips.kvx", "INIT=27 'E'\nALT-7=1B E\n");
    PtyProgram run(kvxcfg_from_shell(R"("$0" slips; echo "status $?")"));
    ASSERT_TRUE(run.wait_for_text("Select 1 - 5")) << run.dump();
    ASSERT_TRUE(leave_saving(run, "5", "y")) << run.dump();
    ASSERT_TRUE(run.wait_for_text("status 0")) << run.dump();
    // Below the closing texts (the Reading row above them has moved the screen up).
    int closing = 1;
    while (closing < 25 && run.row_text(closing) != std::string(33, ' ') + "Kalvex (KVX)") ++closing;
    ASSERT_LT(closing, 25) << run.dump();
    EXPECT_EQ(run.row_text(closing + 11),
              "kvxcfg: warning: INIT: 27 is an apostrophe; ESC is 1B (27 is its decimal value)")
        << run.dump();
    EXPECT_EQ(run.row_text(closing + 12), "kvxcfg: warning: ALT-7: " + slip_warning) << run.dump();
    EXPECT_EQ(run.row_text(closing + 13), "kvxcfg: saved " + kvx_com_path()) << run.dump();
    EXPECT_EQ(run.row_text(closing + 14), "status 0") << run.dump();
}

TEST_F(SpeakingUp, TheFamilyIsGuessedFromTheStringsAndShowWritesItWhenOneAloneFits) {
    write_sample();
    ASSERT_EQ(kvxcfg_piped({"--apply", "--printer", "pclport"}).status, 0);
    // KVX.COM cannot hold the family; its strings tell it.
    const kvxtest::PipeResult explained = kvxcfg_piped({"--explain"});
    EXPECT_EQ(explained.status, 0);
    EXPECT_EQ(explained.err, "kvxcfg: family guessed from the strings: pcl; choose one with --family\n");
    EXPECT_NE(explained.out.find("\n* family: pcl\n* each string decoded for HP PCL 5 (pcl)\n"), std::string::npos)
        << explained.out;
    EXPECT_NE(explained.out.find("*   1B 26 6C 30 6F   ESC &l0O   orientation: portrait\n"), std::string::npos)
        << explained.out;
    const kvxtest::PipeResult shown = kvxcfg_piped({"--show"});
    EXPECT_EQ(shown.err, "") << "the guess is said only where a family is used";
    EXPECT_NE(shown.out.find("\n* family: pcl\n"), std::string::npos) << shown.out;

    // Where another family fits as well, the line names it and --show writes none.
    ASSERT_EQ(kvxcfg_piped({"--apply", "--printer", "eps10"}).status, 0);
    EXPECT_EQ(kvxcfg_piped({"--explain"}).err,
              "kvxcfg: family guessed from the strings: escp (escp2 fits too); choose one with --family\n");
    EXPECT_EQ(kvxcfg_piped({"--show"}).out.find("* family:"), std::string::npos);

    // The F2 panel starts on the guess, which is said once the screen closes.
    PtyProgram run(kvxcfg_from_shell(R"("$0"; echo "status $?")"));
    ASSERT_TRUE(run.wait_for_text("Select 1 - 5")) << run.dump();
    ASSERT_TRUE(open_alt(run, "7"));
    run.press("F2");
    ASSERT_TRUE(run.wait_for([&] { return inside(run, 11) == "1B 45              ESC E         emphasized (bold) on"; }))
        << run.dump();
    EXPECT_EQ(inside(run, 10).rfind("Printer family: Epson ESC/P 9-pin (escp)", 0), 0u) << run.dump();
    ASSERT_TRUE(press_until(run, "Esc", 22, "Select 0 - B"));
    ASSERT_TRUE(press_until(run, "Esc", 22, "Select 1 - 5"));
    ASSERT_TRUE(press_until(run, "Esc", 10, "Update KVX.COM (Y/N)?"));
    run.type("n");
    ASSERT_TRUE(run.wait_for_text("status 0")) << run.dump();
    // The terminal wraps the line at its 80th column.
    EXPECT_EQ(run.row_text(20), "kvxcfg: family guessed from the strings: escp (escp2 fits too); choose one with")
        << run.dump();
    EXPECT_EQ(run.row_text(21), "--family") << run.dump();
    EXPECT_EQ(run.row_text(22), "kvxcfg: " + kvx_com_path() + " not changed") << run.dump();
}

TEST_F(SpeakingUp, MessagesSayWhatHappened) {
    write_sample();
    fs::create_directory(dir() / "d.x");
    write("d.x/office.kvx", "ALT-1='x'\n");
    write("blanks.kvx", "help = no\ncursor-start = 3\n");
    write("names.kvx", "colour=1\n");
    const struct {
        std::vector<std::string> args;
        int status;
        std::string out, err;
    } cases[] = {
        {{"--show", "./d.x/office"}, 3, "",
         "kvxcfg: Unable to open ./D.X/OFFICE\n"
         "kvxcfg: no .KVX was added because a folder in the path has a period: did you mean ./d.x/office.kvx?\n" +
             kvxtest::mode_termination},
        {{"--set", "alt-1=1B", "E"}, 3, "",
         "kvxcfg: Unable to open E.KVX\n"
         "kvxcfg: E was taken as the definition file: quote a --set value that holds blanks\n" +
             kvxtest::mode_termination},
        {{"-n", "--apply", "blanks"}, 0, "cursor-start: 4 -> 3\nhelp: YES -> NO\nmodified: 0 -> 1\ndry run: nothing written\n",
         "kvxcfg: Reading BLANKS.KVX\n"},
        {{"--apply", "names"}, 3, "",
         "kvxcfg: Reading NAMES.KVX\nkvxcfg: colour=1\n"
         "kvxcfg: Only INIT, LINE, ENDP, and ALT-0 through ALT-9 are valid definitions.\n"
         "kvxcfg: The options are valid names too: home-cursor, cursor-shape, cursor-start, cursor-end, keypad5, "
         "help, buffer-size, auto-exit.\n"
         "kvxcfg: Unknown definition in line 1.\n" +
             kvxtest::mode_termination},
        {{"--set", "auto-exit=maybe"}, 2, "",
         "kvxcfg: --set auto-exit=maybe: auto-exit takes yes or no (also y/n, or a number: 0 no, 1 to 255 yes)\n"},
    };
    const kvxsample::Bytes before = kvx_com();
    for (const auto& c : cases) {
        const kvxtest::PipeResult run = kvxcfg_piped(c.args);
        EXPECT_EQ(run.status, c.status) << c.args[1];
        EXPECT_EQ(run.out, c.status == 0 ? file_line() + c.out : c.out) << c.args[1];
        EXPECT_EQ(run.err, c.err) << c.args[1];
        EXPECT_EQ(kvx_com(), before);
    }
    const kvxtest::PipeResult help = kvxcfg_piped({"--help"});
    EXPECT_NE(help.out.find("(yes or\nno, or a number: 0 no, 1 to 255 yes)"), std::string::npos) << help.out;
}

// A library file that does not load is named with why; the others are listed.
TEST_F(SpeakingUp, PrintersNamesALibraryFileThatDoesNotLoad) {
    const fs::path bin = dir() / "bin";
    fs::create_directories(bin / "printers");
    fs::copy_file(KVXCFG_BINARY, bin / "kvxcfg");
    write("bin/printers/GOOD.KVX", "* family: escp\n* title: A good one\nINIT=1B 40\n");
    write("bin/printers/BAD.KVX", "* family: pcl\n* title: A bad one\nALT-X=0C\n");
    const kvxtest::PipeResult run = kvxcfg_piped({"--printers"}, (bin / "kvxcfg").string());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "GOOD      escp    A good one\n");
    EXPECT_EQ(run.err, "kvxcfg: " + (bin / "printers" / "BAD.KVX").string() +
                           " does not load: Invalid ALTernate code in line 3.\n");
}

}  // namespace
