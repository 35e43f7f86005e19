// The command line of the built kvxcfg, run as a shell script runs it:
// standard input from /dev/null and both output streams on pipes, so that a
// mode that opened the full screen would fail. Every run that must not write
// compares KVX.COM byte for byte with what it was.

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "sample_file.hpp"
#include "support/e2e_fixture.hpp"
#include "support/pipe_run.hpp"

namespace {

namespace fs = std::filesystem;
using kvxsample::Bytes;
using kvxsample::SampleContents;

// A literal passed here becomes a string_view that ends at its first zero byte, so a string
// holding 0x00 has to be built byte by byte instead.
Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Adds piped runs to the scratch directory of ScratchRun. Tests that need a terminal use the
// inherited kvxcfg() with PtyProgram instead, and tests that choose a locale or another standard
// output call run_piped themselves and repeat the PATH entry given here.
class CommandLine : public kvxtest::ScratchRun {
protected:
    // PATH names a directory inside the scratch one, so nothing installed on the machine running
    // the tests is reached through it. Relative paths in args, such as "other/copy.com", are meant
    // from dir().
    kvxtest::PipeResult kvxcfg_piped(std::vector<std::string> args) const {
        return kvxtest::run_piped({KVXCFG_BINARY, std::move(args), dir().string(), {{"PATH", (dir() / "empty").string()}}});
    }
};

// A copy of KVX.COM with strings of every kind: typed text, control codes,
// a long text and a long binary string whose "XX/" form is too long for a
// definition line.
SampleContents varied_sample() {
    // The slots follow the order in which --show prints them: 0 is INIT, 1 LINE, 2 ENDP, 3 to 11
    // are ALT-1 to ALT-9, and 12 is ALT-0.
    SampleContents sample;
    sample.strings[2] = {0x0C};
    sample.strings[3] = bytes_of("Hi\r\n");
    // At 59 bytes, even two hex digits a byte would take 118 characters, over the 79 a definition
    // line holds, so this string survives only as quoted text. Holding all three quote characters,
    // it cannot be written inside a single pair of quotes.
    sample.strings[4] = bytes_of("a \"quoted\" 'text' with `all` three quotes, fifty-nine long!");
    // 35 bytes take 105 characters as "XX/" but 70 as bare digit pairs, which fits in 79. The
    // values run from 0 to 34 * 7 = 238 without wrapping, so zero, control codes, printable
    // characters and high bytes all occur.
    for (std::uint8_t byte = 0; byte < 35; ++byte) sample.strings[5].push_back(static_cast<std::uint8_t>(byte * 7));
    sample.strings[12] = {0x1B, 0x40};
    return sample;
}

// No sample is written first, so both options have to finish before KVX.COM is looked for.
TEST_F(CommandLine, HelpAndVersionPrintAndEndWithoutKvxCom) {
    for (const std::string help : {"--help", "-h"}) {
        const kvxtest::PipeResult run = kvxcfg_piped({help});
        EXPECT_EQ(run.status, 0) << help;
        // rfind with position 0 can match only at the start, so a result of 0 means "begins with";
        // the tests below use the same idiom.
        EXPECT_EQ(run.out.rfind("Usage: kvxcfg [OPTION]... [DEFINITION-FILE]\n", 0), 0u) << run.out;
        for (const char* option : {"--help", "--version", "--file PATH", "--show", "--apply", "--set NAME=VALUE",
                                   "--dry-run", "--reset", "Exit status: 0 done, 2 usage error, 3 abnormal", "man kvxcfg",
                                   "(messages on stderr)"})
            EXPECT_NE(run.out.find(option), std::string::npos) << option;
        EXPECT_EQ(run.err, "");
    }
    for (const std::string version : {"--version", "-V"}) {
        const kvxtest::PipeResult run = kvxcfg_piped({version});
        EXPECT_EQ(run.status, 0);
        // The literals join at compile time, which requires KVXCFG_VERSION to be defined as a
        // string literal.
        EXPECT_EQ(run.out, "kvxcfg " KVXCFG_VERSION " (edits KVX.COM of layout 2.1)\n");
    }
}

// The whole output is compared, which fixes the order of the rows: options first, then the strings
// by slot with ALT-0 last. The path and the modified flag stand on "*" rows, which are comments in
// a definition file, so reading the output back does not set them.
TEST_F(CommandLine, ShowPrintsTheSettingsAsADefinitionFileAndWritesNothing) {
    SampleContents sample;
    sample.strings[3] = bytes_of("Hi");
    sample.strings[12] = {0x1B, 0x40};
    sample.home_cursor = 0;
    sample.cursor_start_line = 6;
    sample.screen_buffer_size = 2000;
    sample.modified = 1;
    write_sample(sample);
    const kvxtest::PipeResult run = kvxcfg_piped({"--show"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, "* KVX.COM: " + kvx_com_path() +
                           "\n"
                           "home-cursor=no\ncursor-shape=yes\ncursor-start=6\ncursor-end=5\n"
                           "keypad5=yes\nhelp=yes\nbuffer-size=2000\nauto-exit=yes\n* modified: 1\n"
                           "INIT=0D/0A/\nLINE=0D/0A/\nENDP=\nALT-1=48/69/\nALT-2=\nALT-3=\nALT-4=\nALT-5=\n"
                           "ALT-6=\nALT-7=\nALT-8=\nALT-9=\nALT-0=1B/40/\n");
    EXPECT_EQ(kvx_com(), kvxsample::sample_image(sample));
}

TEST_F(CommandLine, ShowAfterADefinitionFileKeepsItsTextsAndPutsItsRowsOnStandardError) {
    write_sample();
    // The spaces around the equal sign and the mixed case of the names matter here: a name comes
    // back in capitals and without its blanks, while the text behind the equal sign is kept to the
    // letter, so "endp = 0C" returns as "ENDP= 0C".
    write("office.kvx", "* office\nendp = 0C\nAlt-1='Hello' 0D 0A\n");
    // The argument has no extension: "office" opens office.kvx, and messages give the name in
    // capitals.
    const kvxtest::PipeResult run = kvxcfg_piped({"--show", "office"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "kvxcfg: Reading OFFICE.KVX\n");
    EXPECT_NE(run.out.find("* after the definition file OFFICE.KVX\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\nENDP= 0C\nALT-1='Hello' 0D 0A\nALT-2=\n"), std::string::npos) << run.out;
    EXPECT_EQ(kvx_com(), kvxsample::sample_image());

    // A fault of the file: its report on standard error, each row behind
    // "kvxcfg: " (the caret still under the G), nothing on standard output.
    write("bad.kvx", "LINE= 0D 0A 0G\n");
    const kvxtest::PipeResult bad = kvxcfg_piped({"--show", "bad.kvx"});
    EXPECT_EQ(bad.status, 3);
    EXPECT_EQ(bad.out, "");
    // The row shown is the text behind the equal sign, " 0D 0A 0G" with its leading blank. The G
    // is at index 8 of it, so eight blanks stand between the prefix and the caret.
    EXPECT_EQ(bad.err, "kvxcfg: Reading BAD.KVX\nkvxcfg:  0D 0A 0G\nkvxcfg:         ^\n"
                       "kvxcfg: Parse error in line 1.\n" + kvxtest::mode_termination);
}

// A round trip: what --show prints for one copy is fed to --apply on a second, default copy, which
// must then hold the same strings byte for byte. The strings of varied_sample need different
// notations, so a wrong choice of notation fails here.
TEST_F(CommandLine, ShowThenApplyCopiesTheStringsOfOneCopyToAnother) {
    const SampleContents sample = varied_sample();
    write_sample(sample);
    const kvxtest::PipeResult shown = kvxcfg_piped({"--show"});
    ASSERT_EQ(shown.status, 0) << shown.err;
    EXPECT_EQ(shown.err, "");
    // Only standard output is kept as the definition file, which is why the check above wants
    // standard error empty: a warning would mean a line that cannot be read back.
    write("office.kvx", shown.out);

    fs::create_directory(dir() / "other");
    // The target lies in a subdirectory under another name, so the run succeeds only if -f decides
    // which file is edited; the KVX.COM beside it must stay as it was.
    kvxsample::write_sample((dir() / "other" / "copy.com").string());
    const kvxtest::PipeResult applied = kvxcfg_piped({"-f", "other/copy.com", "--apply", "office.kvx"});
    ASSERT_EQ(applied.status, 0) << applied.out << applied.err;
    SampleContents expected = sample;
    // The flag comes from the save itself: the shown file mentions modified only on a comment row,
    // and there it is 0.
    expected.modified = 1;
    EXPECT_EQ(kvxsample::read_file((dir() / "other" / "copy.com").string()), kvxsample::sample_image(expected));
    EXPECT_EQ(kvx_com(), kvxsample::sample_image(sample));
}

TEST_F(CommandLine, ShowWarnsOfAStringNoDefinitionLineCanHold) {
    SampleContents sample;
    // The string fits in the file, but its notation does not fit in a line: 78 pairs and one last
    // digit make 78 * 2 + 1 = 157 characters against a limit of 79.
    sample.strings[3] = Bytes(79, 0x01);
    write_sample(sample);
    const kvxtest::PipeResult run = kvxcfg_piped({"--show"});
    // The warning does not change the exit status, so a script that must know whether the output
    // can be read back has to look at standard error.
    EXPECT_EQ(run.status, 0);
    std::string ones;  // the shortest notation, a single digit last: still 157 characters
    for (int i = 1; i < 79; ++i) ones += "01";
    // A single digit is possible only for the last byte, since anywhere else the next digit would
    // join it to form a pair.
    ones += "1";
    EXPECT_NE(run.out.find("\nALT-1=" + ones + "\nALT-2=\n"), std::string::npos) << run.out;
    EXPECT_EQ(run.err, "kvxcfg: ALT-1 is too long for a definition line (79 characters): read back, that line is refused\n");
}

// The load takes any byte in the header, but a definition line takes an
// option only within its range: --show writes the value KVX.COM holds and
// says that the line will be refused.
TEST_F(CommandLine, ShowWarnsOfAnOptionValueOutsideItsRange) {
    SampleContents sample;
    // 16 is the first value past the range 0 to 15, and with 15 in the next line both sides of the
    // limit are tested.
    sample.cursor_start_line = 16;
    sample.cursor_end_line = 15;  // the highest value taken: no warning
    // The largest value the 16-bit field can hold, though a definition line stops at 32767.
    sample.screen_buffer_size = 65535;
    write_sample(sample);
    const kvxtest::PipeResult run = kvxcfg_piped({"--show"});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("\ncursor-start=16\ncursor-end=15\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\nbuffer-size=65535\n"), std::string::npos) << run.out;
    EXPECT_EQ(run.err,
              "kvxcfg: cursor-start is 16, out of its range (0 to 15): read back, that line is refused\n"
              "kvxcfg: buffer-size is 65535, out of its range (0 to 32767): read back, that line is refused\n");
    EXPECT_EQ(kvx_com(), kvxsample::sample_image(sample));
}

TEST_F(CommandLine, ApplyPrintsEachChangeAndSavesAsTheUpdateQuestionDoes) {
    write_sample();
    // INIT is given in another notation but with the bytes it already has, 0D 0A. Changes are
    // found by comparing bytes, so no INIT row may appear in the output below.
    write("office.kvx", "ALT-1='Hi' 0D 0A\nINIT=0D0A\n");
    // --set and a definition file work together in one run, and both sets of changes reach the
    // file in one save.
    const kvxtest::PipeResult run = kvxcfg_piped({"--set", "auto-exit=no", "--apply", "office.kvx"});
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string file_line = "* KVX.COM: " + kvx_com_path() + "\n";
    EXPECT_EQ(run.out, file_line + "auto-exit: YES -> NO\nALT-1: (empty) -> 48 69 0D 0A\nmodified: 0 -> 1\n");
    EXPECT_EQ(run.err, "kvxcfg: Reading OFFICE.KVX\n");
    SampleContents expected;
    expected.strings[3] = bytes_of("Hi\r\n");
    expected.auto_exit = 0;
    expected.modified = 1;
    EXPECT_EQ(kvx_com(), kvxsample::sample_image(expected));

    // The same command again finds nothing to change. The modified flag is 1 already, so it gives
    // no row either, and the output is the path row and "no change".
    const kvxtest::PipeResult again = kvxcfg_piped({"--set", "auto-exit=no", "--apply", "office.kvx"});
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.out, file_line + "no change\n");
    EXPECT_EQ(kvx_com(), kvxsample::sample_image(expected));
}

// Goes through the spellings a value may have: yes, no and single letters in either case, and
// numbers. Names are matched without regard to case, as HELP shows.
TEST_F(CommandLine, SetStoresEveryOptionByName) {
    write_sample();
    // The rows come in the fixed order of the settings and not in the order of the arguments:
    // alt-0 is given before endp but printed after it. auto-exit=YES equals the stored value and
    // so has no row.
    const kvxtest::PipeResult run = kvxcfg_piped(
        {"--set", "home-cursor=no", "--set", "cursor-shape=N", "--set", "cursor-start=7", "--set", "cursor-end=0",
         "--set", "keypad5=0", "--set", "HELP=No", "--set", "buffer-size=32767", "--set", "alt-0='x'",
         "--set", "endp=0C", "--set", "auto-exit=YES"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              "* KVX.COM: " + kvx_com_path() + "\n"
              "home-cursor: YES -> NO\ncursor-shape: YES -> NO\ncursor-start: 4 -> 7\ncursor-end: 5 -> 0\n"
              "keypad5: YES -> NO\nhelp: YES -> NO\nbuffer-size: 3440 -> 32767\nENDP: (empty) -> 0C\n"
              "ALT-0: (empty) -> 78\nmodified: 0 -> 1\n");
    SampleContents expected;
    expected.home_cursor = 0;
    expected.set_cursor_shape = 0;
    expected.cursor_start_line = 7;
    expected.cursor_end_line = 0;
    expected.keypad5_down = 0;
    expected.allow_help = 0;
    // 32767 is the highest buffer size taken; 32768 is refused in the usage error test below.
    expected.screen_buffer_size = 32767;
    expected.strings[2] = {0x0C};
    expected.strings[12] = {'x'};
    expected.modified = 1;
    EXPECT_EQ(kvx_com(), kvxsample::sample_image(expected));
}

TEST_F(CommandLine, DryRunPrintsTheChangesAndWritesNothing) {
    SampleContents sample = varied_sample();
    // With the flag already set, a change adds no "modified" row, so the expected endings hold
    // only the changed setting, and --reset has a 1 to turn back to 0.
    sample.modified = 1;
    write_sample(sample);
    write("office.kvx", "ALT-2='new'\n");
    const std::string dry = "dry run: nothing written\n";
    const struct {
        std::vector<std::string> args;
        // Only both ends are compared because the rows between them hold the long strings. For
        // ALT-2, "61 20 22 71" is the start of the old text, a "q, then 21 is its closing
        // exclamation mark, and 6E 65 77 is the word new.
        std::string begins, ends;  // the output
    } cases[] = {
        {{"-n", "--set", "cursor-end=9"}, "cursor-end: 5 -> 9\n", "cursor-end: 5 -> 9\n" + dry},
        {{"--dry-run", "--apply", "office.kvx"}, "ALT-2: 61 20 22 71 ", " 21 -> 6E 65 77\n" + dry},
        {{"-n", "--reset"}, "ENDP: 0C -> (empty)\n", "ALT-0: 1B 40 -> (empty)\nmodified: 1 -> 0\n" + dry},
        {{"-n", "-f", "KVX.COM", "--set", "help=y"}, "no change\n", "no change\n"},
    };
    const Bytes before = kvx_com();
    for (const auto& c : cases) {
        const kvxtest::PipeResult run = kvxcfg_piped(c.args);
        EXPECT_EQ(run.status, 0) << c.args[1] << run.err;
        // The first row repeats a path given with -f as it was typed, while a copy found without
        // -f is shown by the path kvx_com_path() returns. The second argument tells the two cases
        // apart.
        const std::string file_line = "* KVX.COM: " + (c.args[1] == "-f" ? "KVX.COM" : kvx_com_path()) + "\n";
        EXPECT_EQ(run.out.rfind(file_line + c.begins, 0), 0u) << run.out;
        // When nothing would change, as with help=y on a copy that has help on, the output ends
        // with "no change" and the dry-run row is left out.
        EXPECT_TRUE(run.out.ends_with(c.ends)) << run.out;
        EXPECT_EQ(kvx_com(), before) << c.args[1];
    }
}

TEST_F(CommandLine, ResetWritesTheDefaultsWithModifiedZero) {
    SampleContents sample = varied_sample();
    sample.modified = 1;
    // An option away from its default, so the run shows that --reset restores the options as well
    // as the strings.
    sample.auto_exit = 0;
    write_sample(sample);
    const kvxtest::PipeResult run = kvxcfg_piped({"--reset"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.rfind("* KVX.COM: " + kvx_com_path() + "\nauto-exit: NO -> YES\nENDP: 0C -> (empty)\nALT-1: 48 69 0D 0A -> (empty)\n", 0), 0u) << run.out;
    // Unlike --apply and --set, which leave modified at 1, --reset sets it to 0, as in a default
    // copy.
    EXPECT_NE(run.out.find("\nmodified: 1 -> 0\n"), std::string::npos) << run.out;
    // The bytes behind the shrunken area stay as they were: the file up to
    // the end of the default strings is the default sample.
    Bytes image = kvx_com();
    const Bytes defaults = kvxsample::sample_image();
    // Without this check resize() could lengthen a file that is too short, filling it with zeros,
    // and the comparison would no longer be about what was written.
    ASSERT_GE(image.size(), defaults.size());
    image.resize(defaults.size());
    EXPECT_EQ(image, defaults);
}
TEST_F(CommandLine, UsageErrorsSayWhatIsWrongEndWithTwoAndTouchNothing) {
    // A valid KVX.COM and a readable definition file are in place, so a command line accepted by
    // mistake would have something to write and the comparison at the end would catch it.
    write_sample();
    write("office.kvx", "ALT-1='x'\n");
    // Faults in the options themselves end with this hint. A --set whose name or value is refused
    // ends without it, because its own row already says what is taken.
    const std::string try_help = "\nTry 'kvxcfg --help'.\n";
    // Some rows depend on how options are split: in "-nq" the n is accepted and only q is named,
    // and the empty path given to -f is reported under the long name --file.
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"--bogus"}, "kvxcfg: unknown option '--bogus'" + try_help},
        {{"-x", "office"}, "kvxcfg: unknown option '-x'" + try_help},
        {{"--show", "-nq"}, "kvxcfg: unknown option '-q'" + try_help},
        {{"--file"}, "kvxcfg: option '--file' needs an argument" + try_help},
        {{"--show", "-f"}, "kvxcfg: option '-f' needs an argument" + try_help},
        // An empty path (a script's unset variable) must not fall back on the KVX.COM found here.
        {{"--set", "help=no", "-f", ""}, "kvxcfg: option '--file' needs a path, not an empty argument" + try_help},
        {{"--file=", "--set", "help=no"}, "kvxcfg: option '--file' needs a path, not an empty argument" + try_help},
        {{"-i", "", "--reset"}, "kvxcfg: option '--image' needs a path, not an empty argument" + try_help},
        {{"--show=yes"}, "kvxcfg: option '--show' takes no argument" + try_help},
        {{"--show", "--apply", "office"}, "kvxcfg: --show, --apply and --reset exclude each other" + try_help},
        {{"--reset", "office"}, "kvxcfg: --reset takes no definition file and no --set" + try_help},
        {{"--apply"}, "kvxcfg: --apply needs a definition file or --set" + try_help},
        {{"-n", "office"}, "kvxcfg: --dry-run goes with --apply, --set or --reset" + try_help},
        {{"--set", "cursor-start=16"}, "kvxcfg: --set cursor-start=16: cursor-start takes a number from 0 to 15\n"},
        {{"--set", "buffer-size=32768"}, "kvxcfg: --set buffer-size=32768: buffer-size takes a number from 0 to 32767\n"},
        {{"--set", "cursor-end=-1"}, "kvxcfg: --set cursor-end=-1: cursor-end takes a number from 0 to 15\n"},
        {{"--set", "help=maybe"}, "kvxcfg: --set help=maybe: help takes yes or no (also y/n, or a number: 0 no, 1 to 255 yes)\n"},
        {{"--set", "auto-exit"}, "kvxcfg: --set auto-exit: NAME=VALUE expected\n"},
        {{"--set=alt-10=0C"}, "kvxcfg: --set alt-10=0C: no setting 'alt-10'; the settings are home-cursor, "
                              "cursor-shape, cursor-start, cursor-end, keypad5, help, buffer-size, auto-exit, init, "
                              "line, endp, alt-0 ... alt-9\n"},
    };
    const Bytes before = kvx_com();
    for (const auto& c : cases) {
        const kvxtest::PipeResult run = kvxcfg_piped(c.args);
        // Status 2 is kept for command lines that are wrong in themselves; a missing or faulty
        // file gives 3 in the other tests.
        EXPECT_EQ(run.status, 2) << c.args[0];
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(kvx_com(), before) << c.args[0];
    }
}

TEST_F(CommandLine, SetWithABadPrinterStringShowsTheCaretAndWhatTheStringTakes) {
    write_sample();
    // The sentence follows the setting's name, which is repeated as it was typed: alt-1, INIT,
    // endp.
    const std::string takes = "takes a printer string: hex byte values and quoted text, at most 79 characters (0D 0A 1B 'E')\n";
    // The caret is counted within the value alone. In " 0D 'open" it stands at index 8, under the
    // n that ends the unclosed text, and in "0D 0G" at index 4, under the G. A value of 80
    // characters is one too long as a whole, so it gets no caret.
    const struct {
        std::string set, err;
    } cases[] = {
        {"alt-1= 0D 'open", "kvxcfg:  0D 'open\nkvxcfg:         ^\nkvxcfg: --set alt-1= 0D 'open: Parse error; alt-1 " + takes},
        {"INIT=0D 0G", "kvxcfg: 0D 0G\nkvxcfg:     ^\nkvxcfg: --set INIT=0D 0G: Parse error; INIT " + takes},
        {"endp=" + std::string(80, '0'), "kvxcfg: endp=" + std::string(80, '0') + "\nkvxcfg: --set endp=" +
                                             std::string(80, '0') +
                                             ": Definition too long (80 characters of notation, at most 79); endp " +
                                             takes},
    };
    const Bytes before = kvx_com();
    for (const auto& c : cases) {
        // The first --set is valid, yet it must not be saved when the second one fails: the
        // settings of a command line are taken together or not at all.
        const kvxtest::PipeResult run = kvxcfg_piped({"--set", "auto-exit=no", "--set", c.set});
        EXPECT_EQ(run.status, 2) << c.set;
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(kvx_com(), before) << c.set;
    }
}

TEST_F(CommandLine, FileNamesTheCopyEditedAndDoubleDashEndsTheOptions) {
    fs::create_directory(dir() / "machines");
    SampleContents sample;
    sample.strings[3] = {0x41};
    kvxsample::write_sample((dir() / "machines" / "one.com").string(), sample);
    // The name begins with a dash, so given plainly it would be read as options. The runs below
    // reach it behind "--" or through "./", and "-odd" shows that the extension is still added
    // behind "--".
    write("-odd.kvx", "ALT-2=42\n");
    // The three runs also give the path in three forms: as a separate argument, behind "--file="
    // and joined to "-f". The result must be the same for all of them.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-f", "machines/one.com", "--show", "--", "-odd.kvx"},
          std::vector<std::string>{"--file=machines/one.com", "--show", "./-odd.kvx"},
          std::vector<std::string>{"-fmachines/one.com", "--show", "--", "-odd"}}) {
        const kvxtest::PipeResult run = kvxcfg_piped(args);
        EXPECT_EQ(run.status, 0) << args[0] << run.err;
        EXPECT_EQ(run.out.rfind("* KVX.COM: machines/one.com\n", 0), 0u) << run.out;
        // The notation tells where a string came from: ALT-1 is from the copy and takes the "XX/"
        // form, while ALT-2 keeps the text of the definition file.
        EXPECT_NE(run.out.find("\nALT-1=41/\nALT-2=42\n"), std::string::npos) << run.out;
        EXPECT_NE(run.err.find("Reading ") , std::string::npos);
    }
    // No KVX.COM in the directory: it is not looked for.
    EXPECT_FALSE(fs::exists(dir() / "KVX.COM"));
    // A path that does not exist is well formed, so this is status 3 and not a usage error, and
    // the message gives the path as typed.
    const kvxtest::PipeResult missing = kvxcfg_piped({"-f", "machines/two.com", "--show"});
    EXPECT_EQ(missing.status, 3);
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err,
              "kvxcfg: cannot open machines/two.com: No such file or directory\n" + kvxtest::mode_termination);
}

// Options stand anywhere, long ones shortened as far as they stay unique;
// an argument after the definition file is named and the run goes on.
TEST_F(CommandLine, OptionsAfterTheDefinitionFileAndShortenedOnesCount) {
    write_sample();
    write("office.kvx", "ALT-1='x'\n");
    // "--sh" is enough for --show, since the other two options beginning with "--s" go on with "e"
    // and "c".
    const kvxtest::PipeResult shown = kvxcfg_piped({"office.kvx", "--sh", "spare"});
    EXPECT_EQ(shown.status, 0) << shown.err;
    EXPECT_NE(shown.out.find("\nALT-1='x'\n"), std::string::npos) << shown.out;
    // The ignored argument is reported before anything is read, so its row comes ahead of "Reading
    // OFFICE.KVX".
    EXPECT_EQ(shown.err.rfind("kvxcfg: extra argument 'spare' ignored\n", 0), 0u) << shown.err;

    // "--se" is the shortest form of --set, because --screen shares the "s". "--dry" must count
    // although it stands in front of the mode it belongs to, otherwise the file would be written.
    const kvxtest::PipeResult set = kvxcfg_piped({"office.kvx", "--dry", "--se", "help=no", "--ap"});
    EXPECT_EQ(set.status, 0) << set.err;
    EXPECT_NE(set.out.find("help: YES -> NO\n"), std::string::npos) << set.out;
    EXPECT_NE(set.out.find("ALT-1: (empty) -> 78\n"), std::string::npos) << set.out;
    EXPECT_EQ(kvx_com(), kvxsample::sample_image());

    // "--s" fits three options, and the message has to list all of them, so a new long option
    // beginning with "s" changes this text.
    const kvxtest::PipeResult ambiguous = kvxcfg_piped({"office.kvx", "--s"});
    EXPECT_EQ(ambiguous.status, 2);
    EXPECT_EQ(ambiguous.err, "kvxcfg: option '--s' is ambiguous; possibilities: '--show' '--set' '--screen'\n"
                             "Try 'kvxcfg --help'.\n");
    EXPECT_EQ(ambiguous.out, "");
}

// A mode's standard output holds its result alone: a --show kept in a file
// never holds a message, whatever went wrong.
TEST_F(CommandLine, MessagesOfTheModesGoToStandardErrorOnly) {
    // No KVX.COM exists yet in this loop. Standard output must stay empty, even without the path
    // row that normally comes first, and a dry run needs the file as much as a real one.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--show"},
                                                 std::vector<std::string>{"--set", "help=no"},
                                                 std::vector<std::string>{"-n", "--reset"}}) {
        const kvxtest::PipeResult run = kvxcfg_piped(args);
        EXPECT_EQ(run.status, 3) << args[0];
        EXPECT_EQ(run.out, "") << args[0];
        EXPECT_EQ(run.err, "kvxcfg: Cannot find KVX.COM.  Access to this file is required.\n"
                           "kvxcfg: name it with -f PATH, or -i IMAGE for a disk image\n" +
                               kvxtest::mode_termination) << args[0];
    }
    // From here on KVX.COM is found and the definition file is what is missing; the output must
    // still be empty, so nothing is printed before that file has been read.
    write_sample();
    const kvxtest::PipeResult unopened = kvxcfg_piped({"--show", "nowhere"});
    EXPECT_EQ(unopened.status, 3);
    EXPECT_EQ(unopened.out, "");
    EXPECT_EQ(unopened.err, "kvxcfg: Unable to open NOWHERE.KVX\n" + kvxtest::mode_termination);
}

// Escape sequences in a definition file's lines, in file names and in
// arguments reach standard error as the PC glyphs of their bytes (as '?'
// where the locale has no glyph), one column each.
TEST_F(CommandLine, EscapeSequencesFromOutsideReachStandardErrorAsGlyphs) {
    write_sample();
    write("evil.kvx", "INIT=1B 40\n\x1b]0;PWNED\x07\x1b[31mRED\n");
    const std::string takes = "takes a printer string: hex byte values and quoted text, at most 79 characters (0D 0A 1B 'E')\n";
    // The same bytes are run under two locales: in C.UTF-8 0x1B shows as ← and 0x07 as •, and in C
    // each becomes one question mark. Printable characters such as "[31m" pass unchanged, so the
    // sequence stays readable but has lost its effect.
    const struct {
        const char* locale;
        std::vector<std::string> args;
        int status;
        std::string err;
    } cases[] = {
        {"C.UTF-8", {"--show", "evil.kvx"}, 3,
         "kvxcfg: Reading EVIL.KVX\nkvxcfg: ←]0;PWNED•←[31mRED\nkvxcfg: Missing equal sign in line 2.\n" +
             kvxtest::mode_termination},
        {"C", {"--apply", "evil.kvx"}, 3,
         "kvxcfg: Reading EVIL.KVX\nkvxcfg: ?]0;PWNED??[31mRED\nkvxcfg: Missing equal sign in line 2.\n" +
             kvxtest::mode_termination},
        {"C.UTF-8", {"--show", "-f", "\x1b]0;T\x07.com"}, 3,
         "kvxcfg: cannot open ←]0;T•.com: No such file or directory\n" + kvxtest::mode_termination},
        {"C.UTF-8", {"--show", "\x1b[2Jx"}, 3, "kvxcfg: Unable to open ←[2JX.KVX\n" + kvxtest::mode_termination},
        {"C.UTF-8", {"-n", "--set", "alt-1=\x1b[31m"}, 2,
         "kvxcfg: ←[31m\nkvxcfg: ^\nkvxcfg: --set alt-1=←[31m: Parse error; alt-1 " + takes},
        {"C.UTF-8", {"--set", "\x1b[31m=1"}, 2,
         "kvxcfg: --set ←[31m=1: no setting '←[31m'; the settings are home-cursor, cursor-shape, cursor-start, "
         "cursor-end, keypad5, help, buffer-size, auto-exit, init, line, endp, alt-0 ... alt-9\n"},
        {"C.UTF-8", {"--\x1b[31m"}, 2, "kvxcfg: unknown option '--←[31m'\nTry 'kvxcfg --help'.\n"},
    };
    const Bytes before = kvx_com();
    for (const auto& c : cases) {
        // Called directly because kvxcfg_piped sets no LC_ALL, and the expected text depends on
        // the locale.
        const kvxtest::PipeResult run = kvxtest::run_piped(
            {KVXCFG_BINARY, c.args, dir().string(), {{"PATH", (dir() / "empty").string()}, {"LC_ALL", c.locale}}});
        EXPECT_EQ(run.status, c.status) << c.args[1];
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(kvx_com(), before);
    }
    const kvxtest::PipeResult extra = kvxtest::run_piped({KVXCFG_BINARY, {"--show", "evil.kvx", "\x1b[2J"}, dir().string(),
                                                          {{"PATH", (dir() / "empty").string()}, {"LC_ALL", "C.UTF-8"}}});
    // Only the start is compared, since the run goes on to read evil.kvx and reports its fault
    // behind this row.
    EXPECT_EQ(extra.err.rfind("kvxcfg: extra argument '←[2J' ignored\n", 0), 0u) << extra.err;
}

// A line feed in an argument is no end of a row: each change and each
// message stays one line, so a script reads them line by line and no
// argument can pass for a message of its own.
TEST_F(CommandLine, ALineFeedInAnArgumentShowsAsItsGlyph) {
    write_sample();
    // In the first case the line feed is quoted text and therefore data: it is taken as the byte
    // 0A and shown in hex as 61 0A 62. In the others it stands where a message quotes the
    // argument, and 0x0A shows as ◙. Printed raw, the second case would put "kvxcfg: saved" on a
    // row of its own.
    const struct {
        const char* locale;
        std::vector<std::string> args;
        int status;
        std::string out, err;
    } cases[] = {
        {"C.UTF-8", {"-n", "--set", "alt-1='a\nb'"}, 0,
         "* KVX.COM: " + kvx_com_path() + "\nALT-1: (empty) -> 61 0A 62\nmodified: 0 -> 1\ndry run: nothing written\n", ""},
        {"C.UTF-8", {"-n", "--set", "help=\nkvxcfg: saved"}, 2, "",
         "kvxcfg: --set help=◙kvxcfg: saved: help takes yes or no (also y/n, or a number: 0 no, 1 to 255 yes)\n"},
        {"C.UTF-8", {"--set", "a\nb=1"}, 2, "",
         "kvxcfg: --set a◙b=1: no setting 'a◙b'; the settings are home-cursor, cursor-shape, cursor-start, "
         "cursor-end, keypad5, help, buffer-size, auto-exit, init, line, endp, alt-0 ... alt-9\n"},
        {"C.UTF-8", {"--a\nb"}, 2, "", "kvxcfg: unknown option '--a◙b'\nTry 'kvxcfg --help'.\n"},
        {"C.UTF-8", {"--family", "a\nb"}, 2, "",
         "kvxcfg: no printer family 'a◙b'; the families are ascii, escp, escp2, ibm, pcl, diablo\n"
         "Try 'kvxcfg --help'.\n"},
    };
    const Bytes before = kvx_com();
    for (const auto& c : cases) {
        const kvxtest::PipeResult run = kvxtest::run_piped(
            {KVXCFG_BINARY, c.args, dir().string(), {{"PATH", (dir() / "empty").string()}, {"LC_ALL", c.locale}}});
        EXPECT_EQ(run.status, c.status) << c.args.back();
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(kvx_com(), before);
    }
    // A definition file may set options as well as strings; here it only gives the run something
    // valid to read.
    write("office.kvx", "help=no\n");
    const kvxtest::PipeResult extra = kvxtest::run_piped({KVXCFG_BINARY, {"-n", "--apply", "office.kvx", "a\nb"},
                                                          dir().string(), {{"PATH", (dir() / "empty").string()}}});
    EXPECT_EQ(extra.status, 0);
    // The order is part of the check: the ignored argument comes first and still takes a single
    // row, then the file is read.
    EXPECT_EQ(extra.err.rfind("kvxcfg: extra argument 'a◙b' ignored\nkvxcfg: Reading OFFICE.KVX\n", 0), 0u) << extra.err;
}

// So does a line feed in a file name, in the rows that name the file: in
// the modes and in the line phase.
TEST_F(CommandLine, ALineFeedInAFileNameShowsAsItsGlyph) {
    write_sample();
    // Its second line has no equal sign, so a run that opens the file has to name both the file
    // and the faulty line.
    write("a\nb.kvx", "help=no\nx\n");
    // The second case has no mode option: its report goes to standard output without the "kvxcfg:
    // " prefix, and standard error holds the termination line alone. The other cases name the file
    // in prefixed rows on standard error. A definition file's name is shown in capitals, a path
    // given to -f as typed.
    const struct {
        const char* locale;
        std::vector<std::string> args;
        std::string out, err;
    } cases[] = {
        {"C.UTF-8", {"--show", "a\nb"}, "",
         "kvxcfg: Reading A◙B.KVX\nkvxcfg: x\nkvxcfg: Missing equal sign in line 2.\n" + kvxtest::mode_termination},
        {"C.UTF-8", {"a\nb"}, "\nReading A◙B.KVX\nx\nMissing equal sign in line 2.\n",
         "Abnormal program termination\r\n"},
        {"C.UTF-8", {"--show", "c\nd"}, "", "kvxcfg: Unable to open C◙D.KVX\n" + kvxtest::mode_termination},
        {"C.UTF-8", {"-f", "c\nd", "--show"}, "",
         "kvxcfg: cannot open c◙d: No such file or directory\n" + kvxtest::mode_termination},
        {"C", {"-f", "c\nd", "--show"}, "", "kvxcfg: cannot open c?d: No such file or directory\n" + kvxtest::mode_termination},
    };
    const Bytes before = kvx_com();
    for (const auto& c : cases) {
        const kvxtest::PipeResult run = kvxtest::run_piped(
            {KVXCFG_BINARY, c.args, dir().string(), {{"PATH", (dir() / "empty").string()}, {"LC_ALL", c.locale}}});
        // The status is the same for a faulty definition file, one that cannot be opened and a
        // missing copy.
        EXPECT_EQ(run.status, 3) << c.args.front();
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(kvx_com(), before);
    }
}

// A character of several bytes that the locale shows as one (a UTF-8 "é")
// moves the caret of a parse error by one column, not by its bytes.
TEST_F(CommandLine, TheCaretStandsUnderItsCharacterBehindAUtf8One) {
    write_sample();
    // Each é is the two bytes C3 A9, so the value has ten bytes but eight characters, and the G
    // that causes the error is the last of them.
    write("accents.kvx", "INIT='\xC3\xA9\xC3\xA9' G\n");
    // In C.UTF-8 the G of 'éé' G is at column 5, behind two quotes, two letters and a blank. In
    // the C locale the four bytes show as four question marks, which moves it to column 7. The
    // caret must follow what is displayed, with or without the prefix and also for a value given
    // by --set.
    const struct {
        const char* locale;
        std::vector<std::string> args;
        std::string out, err;
    } cases[] = {
        {"C.UTF-8", {"--show", "accents.kvx"}, "",
         "kvxcfg: Reading ACCENTS.KVX\nkvxcfg: 'éé' G\nkvxcfg:      ^\nkvxcfg: Parse error in line 1.\n" +
             kvxtest::mode_termination},
        {"C", {"--show", "accents.kvx"}, "",
         "kvxcfg: Reading ACCENTS.KVX\nkvxcfg: '" + std::string(4, '?') + "' G\nkvxcfg:        ^\n"
         "kvxcfg: Parse error in line 1.\n" +
             kvxtest::mode_termination},
        {"C.UTF-8", {"accents.kvx"}, "\nReading ACCENTS.KVX\n'éé' G\n     ^\nParse error in line 1.\n",
         "Abnormal program termination\r\n"},
        {"C.UTF-8", {"--set", "init='\xC3\xA9\xC3\xA9' G"}, "",
         "kvxcfg: 'éé' G\nkvxcfg:      ^\nkvxcfg: --set init='éé' G: Parse error; init takes a printer string: hex "
         "byte values and quoted text, at most 79 characters (0D 0A 1B 'E')\n"},
    };
    const Bytes before = kvx_com();
    for (const auto& c : cases) {
        const kvxtest::PipeResult run = kvxtest::run_piped(
            {KVXCFG_BINARY, c.args, dir().string(), {{"PATH", (dir() / "empty").string()}, {"LC_ALL", c.locale}}});
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(kvx_com(), before);
    }
}

// Without a mode option -f leads to the full screen, so this run needs a terminal and uses
// PtyProgram in place of pipes.
TEST_F(CommandLine, FileOpensTheFullScreenOnThatCopyAndTheSaveGoesThere) {
    fs::create_directory(dir() / "machines");
    const std::string copy = (dir() / "machines" / "one.com").string();
    kvxsample::write_sample(copy);
    kvxtest::PtyProgram run(kvxcfg({"-f", "machines/one.com"}));
    // These steps are asserted and not just expected, because keys sent to a screen that never
    // appeared would make the later checks meaningless.
    ASSERT_TRUE(main_menu_shown(run));
    ASSERT_TRUE(kvxtest::turn_home_cursor_off(run, "n"));
    ASSERT_TRUE(kvxtest::leave_saving(run, "5", "y"));
    SampleContents saved;
    saved.home_cursor = 0;
    saved.modified = 1;
    EXPECT_EQ(kvxsample::read_file(copy), kvxsample::sample_image(saved));
    // The save must go back to the path that was opened; a KVX.COM in the working directory would
    // mean that the default name had been used.
    EXPECT_FALSE(fs::exists(dir() / "KVX.COM"));
}

TEST_F(CommandLine, FaultsOfApplyEndWithThreeAndWriteNothing) {
    write_sample();
    // The first line is valid and the second is not. The file is applied as a whole or not at all,
    // so ALT-1 must stay empty.
    write("bad.kvx", "ALT-1='x'\nALT-X=0C\n");
    const kvxtest::PipeResult bad = kvxcfg_piped({"--apply", "bad"});
    EXPECT_EQ(bad.status, 3);
    EXPECT_EQ(bad.out, "");
    EXPECT_EQ(bad.err, "kvxcfg: Reading BAD.KVX\nkvxcfg: ALT-X=0C\nkvxcfg: Invalid ALTernate code in line 2.\n" +
                           kvxtest::mode_termination);
    EXPECT_EQ(kvx_com(), kvxsample::sample_image());

    // A read-only copy cannot be saved.
    ASSERT_EQ(::chmod(kvx_com_path().c_str(), 0444), 0);
    const kvxtest::PipeResult refused = kvxcfg_piped({"--set", "help=no"});
    EXPECT_EQ(refused.status, 3);
    // The path row is printed before the save and the changes only after it has succeeded, so a
    // failed save leaves that one row.
    EXPECT_EQ(refused.out, "* KVX.COM: " + kvx_com_path() + "\n") << "no change is told of a save that failed";
    EXPECT_TRUE(refused.err.ends_with(kvxtest::mode_termination)) << refused.err;
    EXPECT_EQ(kvx_com(), kvxsample::sample_image());
}

// Output that cannot be written is a failure, not a success: a script that
// keeps --show in a file on a full disk must not get an empty file and 0.
TEST_F(CommandLine, OutputThatCannotBeWrittenEndsWithThreeAndSavesNothing) {
    // The table below mixes runs that only print with ones that save. For --set and --reset the
    // failed write must be noticed before the save, or the file would change although the run
    // reports failure.
    write_sample();
    const std::vector<std::vector<std::string>> runs{
        {"--show"}, {"--version"}, {"--help"}, {"--set", "help=no"}, {"--reset"}, {"--set", "alt-1='x'", "-n"}};
    for (const std::vector<std::string>& args : runs) {
        // The last member replaces the pipe on standard output with /dev/full, a Linux device that
        // refuses each write with "No space left on device".
        const kvxtest::PipeResult run =
            kvxtest::run_piped({KVXCFG_BINARY, args, dir().string(), {{"PATH", (dir() / "empty").string()}}, "/dev/full"});
        EXPECT_EQ(run.status, 3) << args[0];
        EXPECT_EQ(run.err, "kvxcfg: cannot write standard output: No space left on device\n" +
                               kvxtest::mode_termination) << args[0];
        EXPECT_EQ(kvx_com(), kvxsample::sample_image()) << args[0];
    }
}

// The full-screen program keeps its hold on KVX.COM for as long as it runs. A second run that
// wants to save is turned away at once with status 3, so a script does not hang until someone
// closes the editor.
TEST_F(CommandLine, ModesThatSaveWaitForNoOneWhileTheFullScreenEditsTheFile) {
    write_sample();
    kvxtest::PtyProgram editing(kvxcfg());
    // The menu has to be up before the other runs start, otherwise they could get to the file
    // first and the result would depend on timing.
    ASSERT_TRUE(main_menu_shown(editing));
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--set", "help=no"}, std::vector<std::string>{"--reset"}}) {
        const kvxtest::PipeResult refused = kvxcfg_piped(args);
        EXPECT_EQ(refused.status, 3) << args[0];
        EXPECT_EQ(refused.err, "kvxcfg: another kvxcfg is editing " + kvx_com_path() + "\n" +
                                   kvxtest::mode_termination) << args[0];
    }
    // Reading needs no lock.
    const kvxtest::PipeResult shown = kvxcfg_piped({"--show"});
    EXPECT_EQ(shown.status, 0) << shown.err;
    // Compared while the editor is still open, so the unchanged bytes show that the refused runs
    // wrote nothing.
    EXPECT_EQ(kvx_com(), kvxsample::sample_image());
    // The editor is closed by answering no to saving, which ends the session in order.
    ASSERT_TRUE(kvxtest::leave_saving(editing, "5", "n"));
}

}  // namespace
