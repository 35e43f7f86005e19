// The printer library and the decoder through the built kvxcfg, run as a
// shell script runs it: --printers, --printer, --explain and --family, and
// their usage errors.

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sample_file.hpp"
#include "support/e2e_fixture.hpp"
#include "support/pipe_run.hpp"

namespace {

using kvxsample::Bytes;
using kvxsample::SampleContents;

// Unlike the Print fixture, this one writes no sample KVX.COM in a SetUp of its own: a test that
// reads or changes the file calls write_sample first, and the test of --printers runs without that
// call.
class PrinterLibrary : public kvxtest::ScratchRun {
protected:
    // Arguments are given as a list, one element each, so the blank in "alt-1=1B 0E" needs no
    // quoting. Standard output and standard error come back apart, which lets a test hold each to
    // its own text.
    kvxtest::PipeResult kvxcfg_piped(std::vector<std::string> args,
                                     std::vector<std::pair<std::string, std::string>> env = {}) const {
        // PATH is added behind the caller's variables, so a test names just what it varies, such
        // as LC_ALL.
        env.emplace_back("PATH", (dir() / "empty").string());
        return kvxtest::run_piped({KVXCFG_BINARY, std::move(args), dir().string(), std::move(env)});
    }
};

// std::getline drops the newline and gives no empty line after the last one: "a\nb\n" makes two
// lines. The count of listed printers rests on this.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The lines that follow the definition line of `name`, up to the next one.
std::string decoded_under(const std::string& out, const std::string& name) {
    // The newline in front ties the name to the start of a line, so the same text further along a
    // line is no match. A name that is not found gives the empty string, as does a definition with
    // no decode lines under it.
    const std::size_t start = out.find("\n" + name + "=");
    if (start == std::string::npos) return {};
    // `start` is at the newline before the name, so the search begins one further on, finds the
    // end of the definition line and steps past it.
    const std::size_t first = out.find('\n', start + 1) + 1;
    // `end` moves on a whole line at a time while the line begins with a star. With "INIT=1B 40",
    // one line "*   1B 40 ..." and then "LINE=0D", it stops at the L and one line is returned, its
    // newline included.
    std::size_t end = first;
    while (end < out.size() && out[end] == '*') end = out.find('\n', end) + 1;
    return out.substr(first, end - first);
}

TEST_F(PrinterLibrary, PrintersListsEveryFileWithItsFamilyAndTitle) {
    const kvxtest::PipeResult run = kvxcfg_piped({"--printers"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    const std::vector<std::string> lines = lines_of(run.out);
    // One line for each printer, with no heading. A printer added to the library changes this
    // count, and also the list of names that UsageErrorsEndWithTwoAndTouchNothing expects.
    EXPECT_EQ(lines.size(), 10u) << run.out;
    // The columns are padded to fixed widths, ten characters for the name and eight for the
    // family, and the blanks here are part of what is checked.
    EXPECT_NE(run.out.find("EPS10     escp    Epson ESC/P 9-pin, 10 cpi, 1/6 inch lines, PC graphics characters\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("PCLPORT   pcl     HP PCL 5, portrait,"), std::string::npos) << run.out;
    // rfind with position 0 matches at the start of the line or not at all, so this is a test of
    // the line's beginning.
    EXPECT_EQ(lines.front().rfind("DIABLO    diablo  ", 0), 0u) << "sorted by name";
}

TEST_F(PrinterLibrary, PrinterMakesALibraryFileTheDefinitionFileOfEveryMode) {
    write_sample();
    const kvxtest::PipeResult applied = kvxcfg_piped({"--apply", "--printer", "eps10"});
    EXPECT_EQ(applied.status, 0) << applied.err;
    // Whatever is not set below keeps the default of SampleContents, so the comparison of the
    // whole image also shows that --apply left the other settings alone.
    SampleContents expected;
    expected.modified = 1;
    expected.strings[0] = {0x0D, 0x0A, 0x1B, 0x40, 0x1B, 0x74, 0x01, 0x1B, 0x36, 0x1B, 0x50, 0x1B, 0x32};
    expected.strings[1] = {0x0D, 0x0A};
    expected.strings[2] = {0x1B, 0x40};
    const std::vector<Bytes> alt = {{0x0C},       {0x0D, 0x0A}, {0x1B, 0x40}, {0x0F},       {0x12, 0x1B, 0x50},
                                    {0x1B, 0x4D}, {0x1B, 0x45}, {0x1B, 0x46}, {0x1B, 0x30}, {0x1B, 0x32}};
    // The slots follow one another: 0 to 2 are the initialization, line end and third print screen
    // strings, and ALT-1 starts at 3. The ten values here fill slots 3 to 12.
    for (std::size_t k = 0; k < alt.size(); ++k) expected.strings[3 + k] = alt[k];
    EXPECT_EQ(kvx_com(), kvxsample::sample_image(expected));

    // Any letter case, with or without the extension; the short option.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--show", "--printer=PclPort.KVX"},
                                                 {"--show", "-p", "pclport"},
                                                 {"--show", "-ppclport"}}) {
        // All three spellings must lead to the same library file, so the expectations below are
        // the same for each of them.
        const kvxtest::PipeResult shown = kvxcfg_piped(args);
        EXPECT_EQ(shown.status, 0) << args[1];
        EXPECT_NE(shown.out.find("\nINIT=1B'E' 1B'&l0o6D' 1B'(10U' 1B'(s0p10H'\n"), std::string::npos) << shown.out;
        EXPECT_EQ(shown.err, "kvxcfg: Reading PCLPORT.KVX\n") << "the file by its name in the library";
        EXPECT_NE(shown.out.find("\n* after the definition file PCLPORT.KVX\n"), std::string::npos) << shown.out;
    }
}

TEST_F(PrinterLibrary, ExplainDecodesEachStringAndReadsBackToTheSameStrings) {
    SampleContents sample;
    // The last byte, 18, is the parameter of ESC 3 and has to be decoded with it, as 24, not as a
    // control code of its own.
    sample.strings[0] = {0x0D, 0x0A, 0x1B, 0x40, 0x1B, 0x33, 0x18};
    sample.strings[3] = {'H', 'e', 'l', 'l', 'o', 0x0D, 0x0A};
    sample.strings[4] = Bytes(25, 0xCD);  // box drawing: three bytes a character in UTF-8
    sample.strings[5] = {0x1B, 0x0E};     // "1B E" as typed
    sample.modified = 1;                  // as a save leaves it: applied again, nothing changes
    write_sample(sample);
    // The width limit counts bytes, and a box drawing character can take more of them in UTF-8
    // than in the C locale, so both are run.
    for (const std::string locale : {"C", "C.UTF-8"}) {
        const kvxtest::PipeResult run = kvxcfg_piped({"--explain", "--family", "escp"}, {{"LC_ALL", locale}});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_NE(run.out.find("\n* each string decoded for Epson ESC/P 9-pin (escp)\n"), std::string::npos) << run.out;
        EXPECT_EQ(decoded_under(run.out, "INIT"),
                  "*   0D   CR   carriage return to the left margin\n"
                  "*   0A   LF   line feed\n"
                  "*   1B 40   ESC @   initialize printer\n"
                  "*   1B 33 18   ESC 3 24   line spacing 24/216 inch\n");
        EXPECT_EQ(decoded_under(run.out, "ALT-1"),
                  "*   48 65 6C 6C 6F   text   Hello\n"
                  "*   0D   CR   carriage return to the left margin\n"
                  "*   0A   LF   line feed\n");
        EXPECT_EQ(decoded_under(run.out, "ALT-3"), "*   1B 0E   ESC SO   double width for one line\n");
        // ALT-4 is slot 6, which the sample leaves empty: there is nothing to decode, so no star
        // line may follow its definition.
        EXPECT_EQ(decoded_under(run.out, "ALT-4"), "");
        // Within 79 bytes a decode line, in the locale's encoding too.
        for (const std::string& line : lines_of(run.out)) {
            // Decode lines have three blanks after the star. Headings, with one blank, are not
            // held to the limit. The 25 bytes of ALT-2 take 74 columns in hexadecimal and 4 for
            // the prefix, so no room is left for their text and the decode has to be broken into
            // several lines.
            if (line.rfind("*   ", 0) == 0) {
                EXPECT_LE(line.size(), 79u) << locale << ": " << line;
            }
        }
        EXPECT_NE(run.out.find("\n*   CD CD CD"), std::string::npos) << run.out;

        // The output is a definition file: applied, it changes nothing.
        write("explained.kvx", run.out);
        // The decode lines must pass as comments when read back. With --dry-run the answer is "no
        // change" only if every string comes out with the same bytes.
        const kvxtest::PipeResult back = kvxcfg_piped({"--apply", "--dry-run", "explained.kvx"}, {{"LC_ALL", locale}});
        EXPECT_EQ(back.status, 0) << back.out << back.err;
        EXPECT_EQ(back.out, "* KVX.COM: " + kvx_com_path() + "\nno change\n");
        EXPECT_EQ(back.err, "kvxcfg: Reading EXPLAINED.KVX\n");
    }
    EXPECT_EQ(kvx_com(), kvxsample::sample_image(sample));
}

TEST_F(PrinterLibrary, TheFamilyComesFromFamilyOrTheFileElseTheGuessElseAsciiWithAHint) {
    write_sample();
    // The family stands in a comment line of the file, and a single hexadecimal digit is a whole
    // byte: E is 0E.
    write("office.kvx", "* family: pcl\nALT-1=1B E\n");
    const struct {
        std::vector<std::string> args;
        std::string heading;  // the comment line naming the family
        std::string alt1;     // the decode of ALT-1
        bool hint;            // standard error says how to choose one
    } cases[] = {
        {{"--explain", "office"},
         "* each string decoded for HP PCL 5 (pcl)\n",
         "*   1B 0E   ESC SO   unknown to pcl\n",
         false},
        {{"--show", "--explain", "--family", "ESCP", "office"},
         "* each string decoded for Epson ESC/P 9-pin (escp)\n",
         "*   1B 0E   ESC SO   double width for one line\n",
         false},
        // None named: the family that the strings fit (ascii when none).
        {{"--explain", "--set", "alt-1=1B 0E"},
         "* each string decoded for Epson ESC/P 9-pin (escp)\n",
         "*   1B 0E   ESC SO   double width for one line\n",
         false},
        {{"--explain", "--set", "alt-1=1B 7E"},
         "* each string decoded for ASCII control codes only (ascii)\n",
         "*   1B   ESC   escape\n*   7E   text   ~\n",
         true},
        {{"--explain", "-p", "ibmpro"},
         "* each string decoded for IBM Proprinter (ibm)\n",
         "*   0C   FF   form feed\n",
         false},
    };
    for (const auto& c : cases) {
        const kvxtest::PipeResult run = kvxcfg_piped(c.args);
        EXPECT_EQ(run.status, 0) << c.args.back() << run.err;
        EXPECT_NE(run.out.find(c.heading), std::string::npos) << run.out;
        EXPECT_EQ(decoded_under(run.out, "ALT-1"), c.alt1) << c.args.back();
        const std::string hint =
            "kvxcfg: no printer family named: decoded as ascii; choose one with --family NAME "
            "(ascii, escp, escp2, ibm, pcl, diablo)\n";
        // Compared both ways: the hint must be there when the decode falls back to ascii and must
        // be absent otherwise. The text is searched for, not matched whole, because other lines
        // may stand on standard error, as the next check shows for a guess.
        EXPECT_EQ(run.err.find(hint) != std::string::npos, c.hint) << run.err;
    }
    const kvxtest::PipeResult guessed = kvxcfg_piped({"--explain", "--set", "alt-1=1B 0E"});
    EXPECT_EQ(guessed.err, "kvxcfg: family guessed from the strings: escp (escp2 and ibm fit too); choose one with --family\n");
}

TEST_F(PrinterLibrary, UsageErrorsEndWithTwoAndTouchNothing) {
    write_sample();
    write("office.kvx", "ALT-1='x'\n");
    const std::string try_help = "\nTry 'kvxcfg --help'.\n";
    // The refusal lists the printers in sorted order. "eps" is refused although several names
    // begin with it: a name has to be given whole.
    const std::string names = "DIABLO, EPS10, EPS12L8, EPSCOND, EPSP2LQ, GENERIC, IBM12L8, IBMPRO, PCLLAND, PCLPORT";
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"--printer", "eps"}, "kvxcfg: no printer 'eps'; the printers are " + names + try_help},
        {{"--apply", "-p", "epson.kvx"}, "kvxcfg: no printer 'epson.kvx'; the printers are " + names + try_help},
        {{"--printer", "eps10", "office"},
         "kvxcfg: --printer NAME and a definition file exclude each other" + try_help},
        {{"--reset", "-p", "eps10"}, "kvxcfg: --reset takes no definition file and no --set" + try_help},
        {{"--explain", "--family", "epson"},
         "kvxcfg: no printer family 'epson'; the families are ascii, escp, escp2, ibm, pcl, diablo" + try_help},
        {{"--show", "--family", "escp"}, "kvxcfg: --family goes with --explain or the full screen" + try_help},
        {{"--apply", "--family", "escp", "office"},
         "kvxcfg: --family goes with --explain or the full screen" + try_help},
        {{"--explain", "--apply", "office"},
         "kvxcfg: --explain goes with --show, not with --apply, --reset or --dry-run" + try_help},
        {{"--printers", "--show"}, "kvxcfg: --printers goes by itself" + try_help},
        {{"--printers", "office"}, "kvxcfg: --printers goes by itself" + try_help},
    };
    // Some of the cases carry --apply or --reset, which would write KVX.COM if the usage error
    // came too late, so the file is compared after each run.
    const Bytes before = kvx_com();
    for (const auto& c : cases) {
        const kvxtest::PipeResult run = kvxcfg_piped(c.args);
        // The message prints two arguments, so a new case needs at least two.
        EXPECT_EQ(run.status, 2) << c.args[0] << " " << c.args[1];
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(kvx_com(), before);
    }
}

}  // namespace
