// The examples of the README, the user's guide and the manual page, read out
// of the documents themselves and run as written: a recipe that stops giving
// the output its text shows fails here.
//
// How the documents mark an example that is run (doc/development.md says it
// for the writers):
// - Markdown: a fenced block whose info string is `console`. Its lines that
//   begin with "$ " are commands; the lines after each command, up to the next
//   one, are what it writes (standard output and standard error together, as a
//   terminal shows them).
// - The manual page: an .EX ... .EE block, read the same way once its roff
//   escapes (\- \(aq \(ga \e \&) are undone.
// In the output, a line "..." stands for any number of lines left out,
// /tmp/kvxcfg-sample.XXXXXX (six letters or digits) for the sample folder, and
// KVX.COM.kvxcfg-XXXXXX for any rescue file of a failed save.
// The commands of one block run in order in one shell, in a fresh folder that
// holds the sample KVX.COM as `scripts/run.sh` makes it, with the built kvxcfg
// first along PATH.
//
// Every other block, and every `code` in the running text of a Markdown file,
// is not run, and so it must not hold a command of a mode (--show, --apply,
// --set ...): those are always examples that are run.

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/pipe_run.hpp"

namespace {

namespace fs = std::filesystem;

struct Command {
    int line = 0;                       // in the document, from 1
    std::string text;                   // after "$ "
    std::vector<std::string> expected;  // the lines shown below it
};

struct Block {
    std::string document;
    int line = 0;  // of the block's first line
    bool run = false;
    std::vector<std::string> lines;  // as the reader sees them
    std::vector<int> line_numbers;
};

std::vector<std::string> lines_of(const std::string& path) {
    std::ifstream in(path);
    EXPECT_TRUE(in) << "cannot read " << path;
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The code blocks of a Markdown file: ```console blocks are run.
std::vector<Block> markdown_blocks(const std::string& path) {
    const std::vector<std::string> lines = lines_of(path);
    std::vector<Block> blocks;
    Block* open = nullptr;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line.starts_with("```")) {
            if (open) {
                open = nullptr;
            } else {
                blocks.push_back({path, static_cast<int>(i + 1), line.substr(3) == "console", {}, {}});
                open = &blocks.back();
            }
            continue;
        }
        if (open) {
            open->lines.push_back(line);
            open->line_numbers.push_back(static_cast<int>(i + 1));
            continue;
        }
        // A command in the running text, `kvxcfg ...`, is an example that is not run.
        static const std::regex code_span("`([^`]+)`");
        for (auto span = std::sregex_iterator(line.begin(), line.end(), code_span); span != std::sregex_iterator();
             ++span)
            blocks.push_back({path, static_cast<int>(i + 1), false, {(*span)[1]}, {static_cast<int>(i + 1)}});
    }
    EXPECT_EQ(open, nullptr) << path << ": a code block is never closed";
    return blocks;
}

// A line of roff text as the reader sees it.
std::string unroff(std::string line) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> escapes{{
        {"\\-", "-"}, {"\\(aq", "'"}, {"\\(ga", "`"}, {"\\(rs", "\\"}, {"\\e", "\\"}, {"\\&", ""},
    }};
    std::string out;
    for (std::size_t i = 0; i < line.size();) {
        bool replaced = false;
        for (const auto& [escape, text] : escapes) {
            if (std::string_view(line).substr(i).starts_with(escape)) {
                out += text;
                i += escape.size();
                replaced = true;
                break;
            }
        }
        if (!replaced) out += line[i++];
    }
    return out;
}

// The example blocks of a manual page: .EX ... .EE blocks are run, .nf ... .fi
// blocks are not.
std::vector<Block> manual_blocks(const std::string& path) {
    const std::vector<std::string> lines = lines_of(path);
    std::vector<Block> blocks;
    Block* open = nullptr;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line == ".EX" || line == ".nf") {
            blocks.push_back({path, static_cast<int>(i + 1), line == ".EX", {}, {}});
            open = &blocks.back();
        } else if (line == ".EE" || line == ".fi") {
            open = nullptr;
        } else if (open) {
            EXPECT_FALSE(line.starts_with(".") || line.starts_with("'"))
                << path << ":" << i + 1 << ": a request inside an example: " << line;
            open->lines.push_back(unroff(line));
            open->line_numbers.push_back(static_cast<int>(i + 1));
        }
    }
    return blocks;
}

std::vector<Command> commands_of(const Block& block) {
    std::vector<Command> commands;
    for (std::size_t i = 0; i < block.lines.size(); ++i) {
        const std::string& line = block.lines[i];
        if (line.starts_with("$ ")) {
            commands.push_back({block.line_numbers[i], line.substr(2), {}});
        } else if (commands.empty()) {
            ADD_FAILURE() << block.document << ":" << block.line_numbers[i]
                          << ": an example's first line is not a command (\"$ \"): " << line;
        } else {
            commands.back().expected.push_back(line);
        }
    }
    return commands;
}

// Whether `lines` are what `pattern` shows, a "..." line standing for any lines.
bool matches(const std::vector<std::string>& pattern, std::size_t p, const std::vector<std::string>& lines,
             std::size_t l) {
    if (p == pattern.size()) return l == lines.size();
    if (pattern[p] == "...") {
        for (std::size_t skip = l; skip <= lines.size(); ++skip)
            if (matches(pattern, p + 1, lines, skip)) return true;
        return false;
    }
    return l < lines.size() && pattern[p] == lines[l] && matches(pattern, p + 1, lines, l + 1);
}

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); !from.empty() && at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += "    " + line + "\n";
    return text;
}

constexpr std::string_view step_mark = "@@kvxcfg-document-example-step@@";

// Runs the commands of `block` in one shell in a fresh sample folder and
// checks what each writes.
void run_block(const Block& block) {
    const std::vector<Command> commands = commands_of(block);
    ASSERT_FALSE(commands.empty()) << block.document << ":" << block.line << ": an example without a command";
    std::string folder = (fs::temp_directory_path() / "kvxcfg-sample.XXXXXX").string();
    ASSERT_NE(::mkdtemp(folder.data()), nullptr);
    const kvxtest::PipeResult sample = kvxtest::run_piped({KVX_SAMPLE_BINARY, {folder + "/KVX.COM"}, "", {}});
    ASSERT_EQ(sample.status, 0) << sample.err;

    // Each command's status is kept past the mark, so that a following
    // `echo $?` shows it.
    std::string script = "exec 2>&1\n";
    for (const Command& command : commands)
        script += command.text + "\nkvxdoc_status=$?; echo '" + std::string(step_mark) +
                  "'; (exit $kvxdoc_status)\n";
    const std::string bin = fs::path(KVXCFG_BINARY).parent_path().string();
    const kvxtest::PipeResult run = kvxtest::run_piped(
        {"/bin/sh",
         {"-c", script},
         folder,
         {{"PATH", bin + ":/usr/bin:/bin"}, {"LANG", "C.UTF-8"}, {"LC_ALL", "C.UTF-8"}, {"NO_COLOR", ""}}});

    const std::string out = replace_all(run.out, folder, "<sample>");
    std::vector<std::string> steps;
    std::size_t from = 0;
    for (std::size_t at = out.find(step_mark); at != std::string::npos; at = out.find(step_mark, from)) {
        steps.push_back(out.substr(from, at - from));
        from = at + step_mark.size() + 1;
    }
    ASSERT_EQ(steps.size(), commands.size()) << block.document << ":" << block.line << ": the shell stopped early:\n"
                                             << out;
    static const std::regex sample_path("/tmp/kvxcfg-sample\\.[A-Za-z0-9]{6}");
    static const std::regex rescue_name("(KVX\\.COM\\.kvxcfg-)[A-Za-z0-9]{6}");
    for (std::size_t i = 0; i < commands.size(); ++i) {
        std::vector<std::string> expected;
        for (const std::string& line : commands[i].expected)
            expected.push_back(std::regex_replace(std::regex_replace(line, sample_path, "<sample>"), rescue_name,
                                                  "$1XXXXXX"));
        std::vector<std::string> actual = split_lines(steps[i]);
        for (std::string& line : actual) line = std::regex_replace(line, rescue_name, "$1XXXXXX");
        EXPECT_TRUE(matches(expected, 0, actual, 0))
            << block.document << ":" << commands[i].line << ": $ " << commands[i].text << "\nshows:\n"
            << joined(expected) << "writes:\n"
            << joined(actual);
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

// The commands of a mode in a block that is not run.
std::vector<std::string> mode_commands(const Block& block) {
    static const std::regex mode(
        R"((^|[\s;|&(])kvxcfg\s(.*\s)?(--show|--apply|--set|--explain|--printers|--reset|--dry-run|-n|--help|-h|--version|-V)(\s|=|$))");
    std::vector<std::string> found;
    for (std::size_t i = 0; i < block.lines.size(); ++i)
        if (std::regex_search(block.lines[i], mode))
            found.push_back(block.document + ":" + std::to_string(block.line_numbers[i]) + ": " + block.lines[i]);
    return found;
}

const std::array<std::string, 3> documents{KVXCFG_README, KVXCFG_GUIDE, KVXCFG_MANUAL};

std::vector<Block> blocks_of(const std::string& document) {
    return document.ends_with(".md") ? markdown_blocks(document) : manual_blocks(document);
}

class DocumentExamples : public ::testing::TestWithParam<std::string> {};

TEST_P(DocumentExamples, RunAsWrittenAndGiveTheOutputShown) {
    int run = 0;
    for (const Block& block : blocks_of(GetParam())) {
        if (!block.run) continue;
        ++run;
        run_block(block);
    }
    EXPECT_GT(run, 0) << GetParam() << " has no example that is run";
}

TEST_P(DocumentExamples, ModeCommandsStandOnlyInExamplesThatAreRun) {
    std::vector<std::string> unmarked;
    for (const Block& block : blocks_of(GetParam()))
        if (!block.run)
            for (std::string& found : mode_commands(block)) unmarked.push_back(std::move(found));
    EXPECT_TRUE(unmarked.empty()) << "commands of a mode outside an example that is run:\n" << joined(unmarked);
}

std::string document_name(const ::testing::TestParamInfo<std::string>& param) {
    constexpr std::array names{"Readme", "Guide", "Manual"};
    return names[param.index];
}

INSTANTIATE_TEST_SUITE_P(Documents, DocumentExamples, ::testing::ValuesIn(documents), document_name);

// The anchor a Markdown heading gets: lower case, blanks as "-", other
// punctuation dropped.
std::string anchor_of(std::string_view heading) {
    std::string anchor;
    for (const char c : heading) {
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_')
            anchor += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        else if (c == ' ')
            anchor += '-';
    }
    return anchor;
}

std::vector<std::string> anchors_of(const std::string& path) {
    std::vector<std::string> anchors;
    bool in_block = false;
    for (const std::string& line : lines_of(path)) {
        if (line.starts_with("```")) in_block = !in_block;
        if (!in_block && line.starts_with("#")) anchors.push_back(anchor_of(line.substr(line.find(' ') + 1)));
    }
    return anchors;
}

// Every link of the README and the guide leads to a file of the sources and,
// with a #part, to one of its headings.
TEST(DocumentLinks, LeadToAFileAndAHeading) {
    static const std::regex link(R"(\]\(([^)#]*)(#[^)]*)?\))");
    for (const std::string& document : {std::string(KVXCFG_README), std::string(KVXCFG_GUIDE)}) {
        const fs::path folder = fs::path(document).parent_path();
        int number = 0;
        for (const std::string& line : lines_of(document)) {
            ++number;
            for (auto found = std::sregex_iterator(line.begin(), line.end(), link); found != std::sregex_iterator();
                 ++found) {
                const std::string file = (*found)[1], part = (*found)[2];
                if (file.find("://") != std::string::npos) continue;
                const std::string target = file.empty() ? document : (folder / file).string();
                ASSERT_TRUE(fs::exists(target)) << document << ":" << number << ": no file " << file;
                if (part.empty()) continue;
                const std::vector<std::string> anchors = anchors_of(target);
                EXPECT_NE(std::find(anchors.begin(), anchors.end(), part.substr(1)), anchors.end())
                    << document << ":" << number << ": no heading for " << file << part;
            }
        }
    }
}

// The test's own reading of the documents: a command, its output, a "...",
// the sample's path, the commands of a mode; and a recipe whose output is no
// longer what it shows fails.
TEST(DocumentExampleReading, FindsCommandsOutputsAndGaps) {
    const Block block{"doc", 10, true, {"$ echo a; echo b; echo c", "a", "...", "$ pwd", "/tmp/kvxcfg-sample.Ab3dE9"},
                      {11, 12, 13, 14, 15}};
    const std::vector<Command> commands = commands_of(block);
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0].line, 11);
    EXPECT_EQ(commands[0].expected, (std::vector<std::string>{"a", "..."}));
    EXPECT_TRUE(matches(commands[0].expected, 0, {"a", "b", "c"}, 0));
    EXPECT_FALSE(matches({"a", "c"}, 0, {"a", "b", "c"}, 0));
    EXPECT_FALSE(matches({"b", "..."}, 0, {"a", "b", "c"}, 0));
    run_block(block);
    EXPECT_EQ(unroff(R"(kvxcfg \-\-set alt\-7=\(aq1B E\(aq \(ga\e\&)"), "kvxcfg --set alt-7='1B E' `\\");
    EXPECT_EQ(mode_commands({"doc", 1, false, {"kvxcfg office", "$ kvxcfg -i dos.img", "kvxcfg -f x --show"}, {1, 2, 3}}),
              std::vector<std::string>{"doc:3: kvxcfg -f x --show"});
    EXPECT_EQ(mode_commands({"doc", 1, false, {"for f in *; do kvxcfg -f \"$f\" --set=help=no; done"}, {1}}).size(), 1u);
}

TEST(DocumentExampleReading, ARecipeThatNoLongerGivesItsOutputFails) {
    static const Block stale{"doc", 1, true, {"$ kvxcfg --version", "kvxcfg 0.9 (edits KVX.COM of layout 2.1)"}, {2, 3}};
    EXPECT_NONFATAL_FAILURE(run_block(stale), "doc:2: $ kvxcfg --version");
}

}  // namespace
