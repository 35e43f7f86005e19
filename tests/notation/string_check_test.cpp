// The slips that the check finds in a printer string's notation, and the
// texts it must leave alone: every string of the printer library among them.

#include "notation/string_check.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "notation/definition_file.hpp"

namespace {

using notation::Family;

struct Expected {
    std::size_t position;
    std::string text;
};

TEST(StringCheck, FindsEachSlipWhereItIsTypedAndLeavesGoodTextsAlone) {
    const struct {
        std::string text;
        std::optional<Family> family;
        std::vector<Expected> warnings;
    } cases[] = {
        // A single hex digit behind 1B is a byte of its own.
        {"1B E", std::nullopt, {{3, "1B E stores ESC 0E (SO); for ESC E write 1B \"E\" or 1B 45"}}},
        {"0D 0A 1B 2", std::nullopt, {{9, "1B 2 stores ESC 02 (STX); for ESC 2 write 1B \"2\" or 1B 32"}}},
        {"1BE", std::nullopt, {{2, "1B E stores ESC 0E (SO); for ESC E write 1B \"E\" or 1B 45"}}},
        // The family's own warning on the same bytes is not said twice.
        {"1B E", Family::pcl, {{3, "1B E stores ESC 0E (SO); for ESC E write 1B \"E\" or 1B 45"}}},
        // ESC's decimal value.
        {"27 'E'", std::nullopt, {{0, "27 is an apostrophe; ESC is 1B (27 is its decimal value)"}}},
        {"1B 27", std::nullopt, {}},
        // Other languages' ways to write ESC, kept as text by the quotes.
        {"'\\eE'", std::nullopt, {{1, "\\e in quotes is a backslash and an e; ESC is 1B"}}},
        {"0D \"\\x1b@\"", std::nullopt, {{4, "\\x1b in quotes is a backslash and x1b; ESC is 1B"}}},
        {"'\\033E'", std::nullopt, {{1, "\\033 in quotes is a backslash and 033; ESC is 1B"}}},
        {"'a^[E'", std::nullopt, {{2, "^[ in quotes is a caret and a bracket; ESC is 1B"}}},
        // With a family: what it does not know, what the string's end cuts off.
        {"0D 1B 7E", Family::escp, {{3, "ESC ~ (1B 7E) is unknown to escp: check the code, or the printer family"}}},
        {"1B 33", Family::escp,
         {{0, "the string ends inside ESC 3 (1B 33): add the bytes it takes, or leave it out"}}},
        {"1B 'Z'", Family::escp,
         {{0, "the string ends inside ESC Z (1B 5A): add the bytes it takes, or leave it out"}}},
        {"1B'(s10h'", Family::pcl,
         {{0, "ESC (s10h ends with h: a lower-case letter continues the sequence; end it in upper case: H"}}},
        {"0C 1B'&l0o6d' 0D", Family::pcl,
         {{10, "ESC &l6d ends with d: a lower-case letter continues the sequence; end it in upper case: D"}}},
        {"1B 5A", std::nullopt, {}},
        {"1B 33", Family::ascii, {}},
        // Good texts.
        {"1B \"E\"", Family::escp, {}},
        {"1B 45", Family::escp, {}},
        {"0D 0A", Family::escp, {}},
        {"1B 'W' 1", Family::escp, {}},
        {"1B'(s10H'", Family::pcl, {}},
        {"'it''s'", std::nullopt, {}},
        {"", Family::escp, {}},
        // A text that does not parse has no warnings: its fault is said.
        {"1B E 'abc", Family::escp, {}},
    };
    for (const auto& c : cases) {
        const std::vector<notation::StringWarning> found = notation::check_printer_string(c.text, c.family);
        ASSERT_EQ(found.size(), c.warnings.size()) << c.text;
        for (std::size_t i = 0; i < found.size(); ++i) {
            EXPECT_EQ(found[i].position, c.warnings[i].position) << c.text;
            EXPECT_EQ(found[i].text, c.warnings[i].text) << c.text;
        }
    }

    // Every string of the printer library, for the family its file names.
    int strings = 0;
    for (const auto& entry : std::filesystem::directory_iterator(KVXCFG_PRINTERS_DIR)) {
        std::ifstream file(entry.path());
        std::optional<Family> family;
        for (std::string line; std::getline(file, line);) {
            if (const auto tag = notation::definition_tag(line, "family")) family = notation::find_family(*tag);
            const std::size_t equal_sign = line.find('=');
            if (line.empty() || line.front() == '*' || equal_sign == std::string::npos) continue;
            ASSERT_TRUE(family) << entry.path();
            const std::string value = line.substr(equal_sign + 1);
            EXPECT_TRUE(notation::check_printer_string(value, family).empty()) << entry.path() << ": " << line;
            ++strings;
        }
    }
    EXPECT_GE(strings, 130) << "the ten files of the library, 13 strings each";
}

}  // namespace
