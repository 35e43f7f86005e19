// app/command_line: the options of kvxcfg, read into one record.
//
//     kvxcfg [OPTION]... [DEFINITION-FILE]
//
// Options may stand anywhere, before and after the definition file; "--"
// ends them ("-" alone is a file name). The options are one table: each has
// a short and/or a long form, and an argument or none (--file PATH,
// --file=PATH, -f PATH, -fPATH). A long option may be shortened to any
// prefix that no other long option shares; a whole name always counts as
// itself. The first argument that is no option names the definition file;
// further ones are ignored.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/fatal.hpp"
#include "app/named_settings.hpp"
#include "app/resident.hpp"
#include "notation/page_model.hpp"
#include "notation/printer_codes.hpp"

namespace app {

enum class Mode : std::uint8_t {
    interactive,  // the full screen
    help,
    version,
    show,   // print the settings as a definition file
    apply,  // apply the definition file and the --set options, and save
    reset,  // save the default settings
    printers,  // list the printer library
    test_print,  // the bytes of a screen print
    preview,     // the page model of a screen print, as text or a picture
};

struct CommandLine {
    Mode mode = Mode::interactive;
    bool dry_run = false;  // apply and reset: print the changes, write nothing
    ResidentChoice resident;
    std::optional<std::string> definition_file;  // as typed
    std::optional<std::string> printer;          // --printer NAME: a file of the printer library, as typed
    std::string definition_shown;                // the name its rows show for the definition file; empty: the loader's
    bool explain = false;                        // show: decode each string in comment lines
    std::optional<notation::Family> family;      // --family: the family to decode for
    std::vector<Assignment> assignments;         // the --set options, in order
    std::vector<std::string> ignored;            // arguments after the definition file, as typed
    std::string print_file;                      // --test-print=FILE, --preview=FILE; empty: standard output
    std::string screen = "menu";                 // --screen NAME|FILE: the screen a print sends
    std::optional<std::size_t> rows;             // --rows: 25, 43 or 50 rows of a built-in screen
    notation::Paper paper = notation::Paper::letter;  // --paper
    bool definition_after_set = false;           // the definition file stands right behind a --set's value
};

// Reads `args` (the arguments after the program name) into `line`; the
// problem, lines for standard error, or empty when they can be used.
std::string parse_command_line(std::span<const std::string_view> args, CommandLine& line);

// "kvxcfg: PROBLEM" and the hint to --help, as every usage error ends; an
// argument quoted in the problem stays in its one row (screen/safe_text).
std::string usage_error(std::string_view problem);

// What --help and --version print.
std::string usage_text();
std::string version_text();

}  // namespace app
