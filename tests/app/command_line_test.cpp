/*
 * Feeds argument lists to the command line parser and checks what it makes of them. Each list goes
 * through one helper, which returns the filled-in command line together with the parser's message;
 * an empty message means the arguments were accepted. Most tests walk a table: rows of accepted
 * arguments are compared field by field, rows of refused ones by the whole message text. The last
 * part of the option checks covers combinations that exclude each other, and a separate test
 * measures the usage text against a small screen.
 */
#include "app/command_line.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// Both results of one parse. The fields of `line` are compared only where `problem` is expected to
// be empty.
struct Read {
    app::CommandLine line;
    std::string problem;
};

// Parses into a newly made CommandLine, so a field that the arguments do not set shows its default
// and nothing carries over from the row before. The views in `args` point at string literals here,
// which outlive the call.
Read read(std::vector<std::string_view> args) {
    Read result;
    result.problem = app::parse_command_line(args, result.line);
    return result;
}

// The ways one option can be written, and what ends the options.
TEST(CommandLineParser, ReadsTheFormsOfEachOption) {
    // The columns after `args` are the expected fields. An option's value is taken even when it
    // looks like an option: in `--file -n --apply x` the file is "-n" and dry_run stays false. In
    // the cluster `-nf a.com`, n sets dry_run and f takes the next argument. Only the first "="
    // separates a value, so `--file=a=b.com` names "a=b.com".
    const struct {
        std::vector<std::string_view> args;
        app::Mode mode;
        bool dry_run;
        std::string file;         // -f
        std::string definitions;  // "" for none
        std::size_t sets;
    } cases[] = {
        {{}, app::Mode::interactive, false, "", "", 0},
        {{"office", "ignored", "--show"}, app::Mode::show, false, "", "office", 0},
        {{"office", "-n", "--set", "help=y"}, app::Mode::apply, true, "", "office", 1},
        {{"-f", "a/KVX.COM"}, app::Mode::interactive, false, "a/KVX.COM", "", 0},
        {{"-fa.com", "--show"}, app::Mode::show, false, "a.com", "", 0},
        {{"--file=a=b.com", "--reset", "-n"}, app::Mode::reset, true, "a=b.com", "", 0},
        {{"--file", "-n", "--apply", "x"}, app::Mode::apply, false, "-n", "x", 0},
        {{"-nf", "a.com", "--set", "help=y"}, app::Mode::apply, true, "a.com", "", 1},
        {{"--set", "help=y", "--show", "defs"}, app::Mode::show, false, "", "defs", 1},
        {{"--show", "--", "-odd"}, app::Mode::show, false, "", "-odd", 0},
        {{"--", "--show"}, app::Mode::interactive, false, "", "--show", 0},
        {{"--fi", "a.com", "--dry", "--res"}, app::Mode::reset, true, "a.com", "", 0},
        {{"defs", "--sh", "--vers"}, app::Mode::version, false, "", "defs", 0},
        {{"defs", "--sh"}, app::Mode::show, false, "", "defs", 0},
        {{"--fil=a.com", "--ap", "--se=help=n"}, app::Mode::apply, false, "a.com", "", 1},
        {{"--show", "-"}, app::Mode::show, false, "", "-", 0},
        {{"--show", "--help", "-x"}, app::Mode::interactive, false, "", "", 0},  // -x: a problem
        {{"--reset", "--version"}, app::Mode::version, false, "", "", 0},
        {{"-Vh"}, app::Mode::help, false, "", "", 0},
    };
    for (const auto& c : cases) {
        const Read result = read(c.args);
        // The first row has no arguments, and front() on an empty vector is undefined, so that row
        // gets a label of its own.
        const std::string shown = c.args.empty() ? "(none)" : std::string(c.args.front());
        // Picks out the one row that must be refused: a --help before it does not keep the unknown
        // -x from being reported. The row's other columns are not compared.
        if (c.args.size() == 3 && c.args[2] == "-x") {
            EXPECT_EQ(result.problem, "kvxcfg: unknown option '-x'\nTry 'kvxcfg --help'.\n");
            continue;
        }
        // ASSERT leaves the whole test at the first row refused by mistake, while the EXPECT
        // checks below go on and report each field that differs.
        ASSERT_EQ(result.problem, "") << shown;
        EXPECT_EQ(result.line.mode, c.mode) << shown;
        EXPECT_EQ(result.line.dry_run, c.dry_run) << shown;
        EXPECT_EQ(result.line.resident.file, c.file) << shown;
        EXPECT_EQ(result.line.definition_file.value_or(""), c.definitions) << shown;
        EXPECT_EQ(result.line.assignments.size(), c.sets) << shown;
    }
}

// Operands after the first are kept aside, in order, for the note that
// names them; "--" makes even option-like arguments operands.
TEST(CommandLineParser, KeepsTheArgumentsAfterTheDefinitionFileAside) {
    // "office" is the first operand and becomes the definition file; "second" is set aside. After
    // "--", "-third" and "--apply" are operands too, which is why the mode stays show.
    const Read result = read({"office", "--show", "second", "--", "-third", "--apply"});
    ASSERT_EQ(result.problem, "");
    EXPECT_EQ(result.line.mode, app::Mode::show);
    EXPECT_EQ(result.line.definition_file.value_or(""), "office");
    EXPECT_EQ(result.line.ignored, (std::vector<std::string>{"second", "-third", "--apply"}));
    EXPECT_TRUE(read({"--show", "office"}).line.ignored.empty());
}

// A long option may be cut to any start that fits one name only. "--s" fits three names and is
// refused with the list, "--shows" is longer than the name it resembles and fits none, and the
// empty name in "--=x" counts as unknown, not as ambiguous. Where the start is unique, the message
// gives the full name: "--sh=1" complains about '--show'.
TEST(CommandLineParser, AShortenedLongOptionMustBeUnique) {
    const std::string try_help = "\nTry 'kvxcfg --help'.\n";
    const struct {
        std::vector<std::string_view> args;
        std::string problem;
    } cases[] = {
        {{"--s"}, "kvxcfg: option '--s' is ambiguous; possibilities: '--show' '--set' '--screen'" + try_help},
        {{"--shows"}, "kvxcfg: unknown option '--shows'" + try_help},
        {{"--=x"}, "kvxcfg: unknown option '--'" + try_help},
        {{"--sh=1"}, "kvxcfg: option '--show' takes no argument" + try_help},
        {{"--fi"}, "kvxcfg: option '--file' needs an argument" + try_help},
        {{"--print", "epson"}, "kvxcfg: option '--print' is ambiguous; possibilities: '--printers' '--printer'" + try_help},
    };
    for (const auto& c : cases) EXPECT_EQ(read(c.args).problem, c.problem) << c.args.front();
    // A whole name means itself, not the start of a longer one.
    const Read printer = read({"--printer", "epson", "--show"});
    // "--printer" is also the start of "--printers", so this passes only if a whole name is
    // matched ahead of longer ones.
    ASSERT_EQ(printer.problem, "");
    EXPECT_EQ(printer.line.printer.value_or(""), "epson");
    EXPECT_EQ(read({"--printers"}).line.mode, app::Mode::printers);
    EXPECT_EQ(read({"--printers"}).problem, "");
}

// The printer library and decoder options: the mode each gives, the printer
// and family it notes.
TEST(CommandLineParser, ReadsThePrinterOptions) {
    // --explain gives the mode show by itself, and keeps it beside --set, whereas --family alone
    // leaves the mode interactive. The family is found from "ESCP2" as well as from "diablo", but
    // a printer name is expected back just as it was typed.
    const struct {
        std::vector<std::string_view> args;
        app::Mode mode;
        std::string printer;  // "" for none
        bool explain;
        std::optional<notation::Family> family;
    } cases[] = {
        {{"--printers"}, app::Mode::printers, "", false, std::nullopt},
        {{"--printer", "eps10"}, app::Mode::interactive, "eps10", false, std::nullopt},
        {{"--apply", "-pPCLPORT"}, app::Mode::apply, "PCLPORT", false, std::nullopt},
        {{"--explain"}, app::Mode::show, "", true, std::nullopt},
        {{"--show", "--explain", "--family=ESCP2"}, app::Mode::show, "", true, notation::Family::escp2},
        {{"--expl", "--set", "alt-1=0C"}, app::Mode::show, "", true, std::nullopt},
        {{"--family", "diablo"}, app::Mode::interactive, "", false, notation::Family::diablo},
    };
    for (const auto& c : cases) {
        const Read result = read(c.args);
        ASSERT_EQ(result.problem, "") << c.args.front();
        EXPECT_EQ(result.line.mode, c.mode) << c.args.front();
        EXPECT_EQ(result.line.printer.value_or(""), c.printer) << c.args.front();
        EXPECT_EQ(result.line.explain, c.explain) << c.args.front();
        // Compares two optionals, so a row with nullopt passes only if no family was noted.
        EXPECT_EQ(result.line.family, c.family) << c.args.front();
    }
    // Only the word is looked for here; the full message with its possibilities is compared in the
    // test of shortened options.
    EXPECT_NE(read({"--print", "x"}).problem.find("ambiguous"), std::string::npos);
}

// The limits are 79 characters a line and 24 lines, each line counted at its line feed.
TEST(CommandLineParser, HelpFitsOneScreen) {
    const std::string help = app::usage_text();
    std::size_t lines = 0, start = 0;
    // The step moves `start` past the line feed just found and searches from there, so `end -
    // start` is the line's length without its feed. For "ab\ncd\n" the pairs are 0 and 2, then 3
    // and 5: two lines of length 2.
    for (std::size_t end = help.find('\n'); end != std::string::npos; end = help.find('\n', start = end + 1)) {
        ++lines;
        EXPECT_LT(end - start, 80u) << help.substr(start, end - start);
    }
    EXPECT_LE(lines, 24u);
}

// The options that try the strings: their values, and what they do not go with.
TEST(CommandLineParser, ReadsTheTestPrintAndPreviewOptions) {
    // Without the options concerned, the screen is "menu" and the paper letter. A row count of 0
    // stands for none given, which cannot be mistaken for a real one since --rows takes 25, 43 or
    // 50.
    const struct {
        std::vector<std::string_view> args;
        app::Mode mode;
        std::string file, screen, definitions;
        std::size_t rows;
        notation::Paper paper;
    } cases[] = {
        {{"--test-print"}, app::Mode::test_print, "", "menu", "", 0, notation::Paper::letter},
        {{"--test-print=/dev/usb/lp0"}, app::Mode::test_print, "/dev/usb/lp0", "menu", "", 0, notation::Paper::letter},
        // The file only with "=": a further argument is the definition file.
        {{"--test-print", "office.kvx"}, app::Mode::test_print, "", "menu", "office.kvx", 0, notation::Paper::letter},
        {{"--preview=p.png", "--paper", "A4", "--screen", "chart", "--rows", "43"}, app::Mode::preview, "p.png", "chart",
         "", 43, notation::Paper::a4},
        {{"--preview", "--screen=my screen.txt", "-p", "EPS10"}, app::Mode::preview, "", "my screen.txt", "", 0,
         notation::Paper::letter},
        {{"--screen", "chart", "--paper", "a4"}, app::Mode::interactive, "", "chart", "", 0, notation::Paper::a4},
    };
    for (const auto& c : cases) {
        const Read result = read(c.args);
        ASSERT_EQ(result.problem, "") << c.args.front();
        EXPECT_EQ(result.line.mode, c.mode) << c.args.front();
        EXPECT_EQ(result.line.print_file, c.file) << c.args.front();
        EXPECT_EQ(result.line.screen, c.screen) << c.args.front();
        EXPECT_EQ(result.line.definition_file.value_or(""), c.definitions) << c.args.front();
        EXPECT_EQ(result.line.rows.value_or(0), c.rows) << c.args.front();
        EXPECT_EQ(result.line.paper, c.paper) << c.args.front();
    }
    const std::string try_help = "\nTry 'kvxcfg --help'.\n";
    // The first two rows have a bad value; the others have options that do not go together. In
    // `--preview --screen s.txt --rows 50` the count 50 is valid in itself, but s.txt is not a
    // built-in screen. Likewise `--screen chart` is accepted above for the full screen and refused
    // here beside --show.
    const struct {
        std::vector<std::string_view> args;
        std::string problem;
    } refused[] = {
        {{"--rows", "30"}, "kvxcfg: --rows takes 25, 43 or 50, not '30'" + try_help},
        {{"--preview", "--paper", "b5"}, "kvxcfg: --paper takes letter or a4, not 'b5'" + try_help},
        {{"--test-print", "--preview"}, "kvxcfg: --test-print and --preview exclude each other" + try_help},
        {{"--preview", "--show"},
         "kvxcfg: --test-print and --preview go without --show, --apply, --reset and --dry-run" + try_help},
        {{"--test-print", "--family", "escp"},
         "kvxcfg: --family goes with --explain, --preview or the full screen, not --test-print" + try_help},
        {{"--test-print", "--paper", "a4"}, "kvxcfg: --paper goes with --preview or the full screen" + try_help},
        {{"--preview", "--screen", "s.txt", "--rows", "50"},
         "kvxcfg: --rows goes with the built-in screens menu and chart, not a screen file" + try_help},
        {{"--show", "--screen", "chart"},
         "kvxcfg: --screen and --rows go with --test-print, --preview or the full screen" + try_help},
        {{"--printers", "--preview"}, "kvxcfg: --printers goes by itself" + try_help},
        {{"--test-print=out", "-f", "a", "-i", "b"}, "kvxcfg: --file and --image exclude each other" + try_help},
    };
    // Compares the entire message, closing hint included, so a change of wording in the parser has
    // to be made in these rows too.
    for (const auto& c : refused) EXPECT_EQ(read(c.args).problem, c.problem) << c.args.front();
}

}  // namespace
