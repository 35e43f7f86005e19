#include "app/command_line.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Read {
    app::CommandLine line;
    std::string problem;
};

Read read(std::vector<std::string_view> args) {
    Read result;
    result.problem = app::parse_command_line(args, result.line);
    return result;
}

// The ways one option can be written, and what ends the options.
TEST(CommandLineParser, ReadsTheFormsOfEachOption) {
    const struct {
        std::vector<std::string_view> args;
        app::Mode mode;
        bool dry_run;
        std::string file;         // -f
        std::string definitions;  // "" for none
        std::size_t sets;
    } cases[] = {
        {{}, app::Mode::interactive, false, "", "", 0},
        {{"office", "ignored", "--show"}, app::Mode::interactive, false, "", "office", 0},
        {{"-f", "a/KVX.COM"}, app::Mode::interactive, false, "a/KVX.COM", "", 0},
        {{"-fa.com", "--show"}, app::Mode::show, false, "a.com", "", 0},
        {{"--file=a=b.com", "--reset", "-n"}, app::Mode::reset, true, "a=b.com", "", 0},
        {{"--file", "-n", "--apply", "x"}, app::Mode::apply, false, "-n", "x", 0},
        {{"-nf", "a.com", "--set", "help=y"}, app::Mode::apply, true, "a.com", "", 1},
        {{"--set", "help=y", "--show", "defs"}, app::Mode::show, false, "", "defs", 1},
        {{"--show", "--", "-odd"}, app::Mode::show, false, "", "-odd", 0},
        {{"--show", "-"}, app::Mode::show, false, "", "-", 0},
        {{"--show", "--help", "-x"}, app::Mode::interactive, false, "", "", 0},  // -x: a problem
        {{"--reset", "--version"}, app::Mode::version, false, "", "", 0},
        {{"-Vh"}, app::Mode::help, false, "", "", 0},
    };
    for (const auto& c : cases) {
        const Read result = read(c.args);
        const std::string shown = c.args.empty() ? "(none)" : std::string(c.args.front());
        if (c.args.size() == 3 && c.args[2] == "-x") {
            EXPECT_EQ(result.problem, "kvxcfg: unknown option '-x'\nTry 'kvxcfg --help'.\n");
            continue;
        }
        ASSERT_EQ(result.problem, "") << shown;
        EXPECT_EQ(result.line.mode, c.mode) << shown;
        EXPECT_EQ(result.line.dry_run, c.dry_run) << shown;
        EXPECT_EQ(result.line.resident.file, c.file) << shown;
        EXPECT_EQ(result.line.definition_file.value_or(""), c.definitions) << shown;
        EXPECT_EQ(result.line.assignments.size(), c.sets) << shown;
    }
}

TEST(CommandLineParser, HelpFitsOneScreen) {
    const std::string help = app::usage_text();
    std::size_t lines = 0, start = 0;
    for (std::size_t end = help.find('\n'); end != std::string::npos; end = help.find('\n', start = end + 1)) {
        ++lines;
        EXPECT_LT(end - start, 80u) << help.substr(start, end - start);
    }
    EXPECT_LE(lines, 24u);
}

}  // namespace
