/*
 * Turns the arguments of a run into one CommandLine record, or into the text of the first problem
 * found. A single option table drives both the reading and the help. The loop in
 * parse_command_line hands each argument to the long or the short reader, which finds its table
 * row and passes the value to note, and note collects it in a Given. Only when all arguments are
 * read does choose_mode judge which options go together, so their order on the command line does
 * not matter to it. Each step returns a string, empty for success, and the first that is not empty
 * ends the reading.
 */
#include "app/command_line.hpp"

#include <array>

#include "core/resident_layout.hpp"
#include "core/text.hpp"
#include "kvxcfg_version.hpp"
#include "screen/safe_text.hpp"

namespace app {

namespace {

// Ties a row of option_table to its case in note. A new option needs a value here, a row there and
// a case in note, and a place in the checks of choose_mode if it does not go with every mode.
enum class OptionId : std::uint8_t {
    help, version, file, image, show, apply, set, dry_run, reset, printers, printer, explain, family,
    test_print, preview, screen, rows, paper,
};

// One row of the option table. Whether argument is empty decides how the readers treat the option,
// so that text is more than wording for the help.
struct OptionSpec {
    char short_name = 0;        // 0: a long form only
    std::string_view long_name;
    std::string_view argument;  // the argument's name in the help; empty: the option takes none
    bool optional = false;      // the argument only as --name=VALUE; --name alone takes none
    OptionId id = OptionId::help;
    std::string_view help;      // one line of the help
};

// The order of the rows is the order of the help and of the candidates listed for an ambiguous
// prefix. It does not change which option is found, since long_option looks through the whole
// table before it accepts a prefix.
constexpr std::array option_table{
    OptionSpec{'h', "help", "", false, OptionId::help, "print this help"},
    OptionSpec{'V', "version", "", false, OptionId::version, "print the version and the KVX.COM layout edited"},
    OptionSpec{'f', "file", "PATH", false, OptionId::file, "edit PATH instead of KVX.COM in . or along PATH"},
    OptionSpec{'i', "image", "IMAGE", false, OptionId::image, "edit the KVX.COM inside the DOS disk image IMAGE"},
    OptionSpec{0, "show", "", false, OptionId::show, "print the settings as a definition file, write nothing"},
    OptionSpec{0, "apply", "", false, OptionId::apply, "apply DEFINITION-FILE and --set, then save (no screen)"},
    OptionSpec{0, "set", "NAME=VALUE", false, OptionId::set, "set one setting; repeatable; implies --apply"},
    OptionSpec{'n', "dry-run", "", false, OptionId::dry_run, "with --apply, --set or --reset: print, write nothing"},
    OptionSpec{0, "reset", "", false, OptionId::reset, "save Kalvex's default settings (no screen)"},
    OptionSpec{0, "printers", "", false, OptionId::printers, "list the printer library: name, family, title"},
    OptionSpec{'p', "printer", "NAME", false, OptionId::printer, "use the library's definition file NAME"},
    OptionSpec{0, "explain", "", false, OptionId::explain, "--show, each string decoded in comment lines"},
    OptionSpec{0, "family", "NAME", false, OptionId::family, "decode for ascii, escp, escp2, ibm, pcl or diablo"},
    OptionSpec{0, "test-print", "FILE", true, OptionId::test_print, "a screen print's bytes to FILE or stdout"},
    OptionSpec{0, "preview", "FILE", true, OptionId::preview, "the print's pages as text, or FILE.png, FILE.pdf"},
    // Shown in one line of their own below the table (empty help).
    OptionSpec{0, "screen", "NAME|FILE", false, OptionId::screen, ""},
    OptionSpec{0, "rows", "N", false, OptionId::rows, ""},
    OptionSpec{0, "paper", "SIZE", false, OptionId::paper, ""},
};

// The options as given, before they are checked against each other.
struct Given {
    bool help = false, version = false, show = false, apply = false, reset = false, dry_run = false;
    bool printers = false, explain = false;
    std::optional<std::string> printer;
    // Three states each: not given, given without a value (an empty string) and given with one.
    // choose_mode tests only whether they are set, so a bare --preview still counts as asked for.
    std::optional<std::string> test_print, preview, screen;  // the value given; "" without one
    std::optional<std::size_t> rows;
    std::optional<notation::Paper> paper;
    std::optional<notation::Family> family;
    // Here an empty file or image means not given, which is why note refuses an empty path for
    // either.
    ResidentChoice resident;
    std::vector<Assignment> assignments;
};

// The long option that `name` names: its whole name, else the one option
// whose name begins with it. An ambiguous prefix gives the problem listing
// the options it could mean.
const OptionSpec* long_option(std::string_view name, std::string& problem) {
    // Holds the latest prefix match, so it is of use only when matches ends at 1.
    const OptionSpec* found = nullptr;
    int matches = 0;
    std::string candidates;
    for (const OptionSpec& option : option_table) {
        // A whole name wins at once, even after prefix matches were counted: --printer also begins
        // printers, which stands earlier in the table, yet it finds printer.
        if (option.long_name == name) return &option;
        // Every name starts with the empty string, so without the first test "--=x" would be
        // reported as ambiguous among all options instead of unknown.
        if (name.empty() || !option.long_name.starts_with(name)) continue;
        found = &option;
        ++matches;
        candidates += " '--" + std::string(option.long_name) + "'";
    }
    if (matches == 0) problem = usage_error("unknown option '--" + std::string(name) + "'");
    // For example --pr fits printers, printer and preview and is refused, while --pa fits only
    // paper.
    if (matches > 1)
        problem = usage_error("option '--" + std::string(name) + "' is ambiguous; possibilities:" + candidates);
    return matches == 1 ? found : nullptr;
}

// Finds the row of a one-letter form, or null. Rows without a short form hold 0 and are passed
// over, so a zero character cannot match them.
const OptionSpec* short_option(char name) {
    for (const OptionSpec& option : option_table)
        if (option.short_name != 0 && option.short_name == name) return &option;
    return nullptr;
}

// Notes one option; the problem of a --set that cannot be used.
std::string note(const OptionSpec& option, std::string_view argument, Given& given) {
    // A repeated option overwrites its earlier value, so the last one counts; only --set adds up,
    // in the order given.
    switch (option.id) {
    case OptionId::help: given.help = true; break;
    case OptionId::version: given.version = true; break;
    case OptionId::file:
    case OptionId::image:
        // An empty path (a script's variable left unset) names no file: it
        // must not mean the KVX.COM that the search would find.
        if (argument.empty())
            return usage_error("option '--" + std::string(option.long_name) + "' needs a path, not an empty argument");
        (option.id == OptionId::file ? given.resident.file : given.resident.image) = std::string(argument);
        break;
    case OptionId::show: given.show = true; break;
    case OptionId::apply: given.apply = true; break;
    case OptionId::dry_run: given.dry_run = true; break;
    case OptionId::reset: given.reset = true; break;
    // The entry is appended first and filled in place. After a problem it stays in the list
    // incomplete, which does no harm because parse_command_line returns before it uses the list.
    case OptionId::set: return read_assignment(argument, given.assignments.emplace_back());
    case OptionId::printers: given.printers = true; break;
    case OptionId::printer: given.printer = std::string(argument); break;
    case OptionId::explain: given.explain = true; break;
    case OptionId::family:
        // An unknown name leaves this without a value, and the test below turns that into the
        // problem listing the known keys.
        given.family = notation::find_family(argument);
        if (!given.family)
            return usage_error("no printer family '" + std::string(argument) + "'; the families are " +
                               notation::family_keys());
        break;
    case OptionId::test_print: given.test_print = std::string(argument); break;
    case OptionId::preview: given.preview = std::string(argument); break;
    case OptionId::screen:
        if (argument.empty()) return usage_error("option '--screen' needs menu, chart or a file name");
        given.screen = std::string(argument);
        break;
    case OptionId::rows:
        if (argument != "25" && argument != "43" && argument != "50")
            return usage_error("--rows takes 25, 43 or 50, not '" + std::string(argument) + "'");
        // Just the three texts compared above get here, so stoi cannot throw.
        given.rows = static_cast<std::size_t>(std::stoi(std::string(argument)));
        break;
    case OptionId::paper:
        if (core::same_ignoring_case(argument, "letter")) given.paper = notation::Paper::letter;
        else if (core::same_ignoring_case(argument, "a4")) given.paper = notation::Paper::a4;
        else return usage_error("--paper takes letter or a4, not '" + std::string(argument) + "'");
        break;
    }
    return {};
}

// The arguments from `next` on, as the option reading them goes through them.
struct ArgumentCursor {
    std::span<const std::string_view> args;
    std::size_t next = 0;
};

// Reads one "--name" or "--name=value" argument.
std::string read_long(std::string_view arg, ArgumentCursor& cursor, Given& given) {
    // The first equal sign ends the name, and later ones belong to the value: --set=init=X gives
    // the name set and the argument init=X.
    const std::size_t equal_sign = arg.find('=');
    const std::string_view name = arg.substr(2, equal_sign == std::string_view::npos ? arg.npos : equal_sign - 2);
    std::string problem;
    const OptionSpec* option = long_option(name, problem);
    if (!option) return problem;
    const std::string full = "'--" + std::string(option->long_name) + "'";
    // An optional argument is taken only after an equal sign. In "--preview out.png" the file name
    // is therefore left for the main loop, which reads it as an operand.
    if (option->argument.empty() || (option->optional && equal_sign == std::string_view::npos)) {
        if (equal_sign != std::string_view::npos) return usage_error("option " + full + " takes no argument");
        return note(*option, {}, given);
    }
    // The value may be empty here, as in "--file=", and note decides whether that is allowed.
    if (equal_sign != std::string_view::npos) return note(*option, arg.substr(equal_sign + 1), given);
    if (cursor.next == cursor.args.size()) return usage_error("option " + full + " needs an argument");
    // The next argument is taken whatever it looks like, even with a leading dash, and the cursor
    // moves on so that the main loop does not read it again.
    return note(*option, cursor.args[cursor.next++], given);
}

// Reads one "-abc" argument: options without an argument may share it, and
// the first that takes one takes the rest of it or the next argument.
std::string read_short(std::string_view arg, ArgumentCursor& cursor, Given& given) {
    // With -nfPATH, n is noted and the loop goes on, then f takes PATH as its value and ends the
    // reading. No row with a short form has an optional argument, so that flag is not looked at
    // here.
    for (std::size_t pos = 1; pos < arg.size(); ++pos) {
        const OptionSpec* option = short_option(arg[pos]);
        if (!option) return usage_error("unknown option '-" + std::string(1, arg[pos]) + "'");
        if (option->argument.empty()) {
            if (std::string problem = note(*option, {}, given); !problem.empty()) return problem;
            continue;
        }
        if (pos + 1 < arg.size()) return note(*option, arg.substr(pos + 1), given);
        if (cursor.next == cursor.args.size())
            return usage_error("option '-" + std::string(1, arg[pos]) + "' needs an argument");
        return note(*option, cursor.args[cursor.next++], given);
    }
    return {};
}

// Which mode the options ask for; the problem when they do not go together.
std::string choose_mode(const Given& given, bool definitions, Mode& mode) {
    // Help goes before version, and either one skips all the checks below. Otherwise Mode::version
    // is only provisional, and it is what mode still holds when a check refuses the options.
    mode = given.help ? Mode::help : Mode::version;
    if (given.help || given.version) return {};
    const bool sets = !given.assignments.empty();
    // Every other option has to be listed in this test, so a new one must be added here as well.
    if (given.printers) {
        if (given.show || given.apply || given.reset || definitions || sets || given.printer || given.explain ||
            given.family || given.dry_run || !given.resident.file.empty() || !given.resident.image.empty() ||
            given.test_print || given.preview || given.screen || given.rows || given.paper)
            return usage_error("--printers goes by itself");
        mode = Mode::printers;
        return {};
    }
    if (given.printer && definitions) return usage_error("--printer NAME and a definition file exclude each other");
    const bool prints = given.test_print || given.preview;
    if (given.test_print && given.preview) return usage_error("--test-print and --preview exclude each other");
    if (prints && (given.show || given.explain || given.apply || given.reset || given.dry_run))
        return usage_error("--test-print and --preview go without --show, --apply, --reset and --dry-run");
    if (given.paper && !given.preview && (given.show || given.explain || given.apply || given.reset || given.test_print))
        return usage_error("--paper goes with --preview or the full screen");
    if ((given.screen || given.rows) && (given.show || given.explain || given.apply || given.reset))
        return usage_error("--screen and --rows go with --test-print, --preview or the full screen");
    // Without --screen the rows are fine, since the screen is then the built-in menu.
    if (given.rows && given.screen && *given.screen != "menu" && *given.screen != "chart")
        return usage_error("--rows goes with the built-in screens menu and chart, not a screen file");
    if (given.test_print && given.family)  // the bytes of a print are the same for every family
        return usage_error("--family goes with --explain, --preview or the full screen, not --test-print");
    // The print modes are settled before the rules for saving and showing. A definition file,
    // --printer and --set are accepted with them and do not turn the run into an apply.
    if (prints) {
        if (!given.resident.file.empty() && !given.resident.image.empty())
            return usage_error("--file and --image exclude each other");
        mode = given.test_print ? Mode::test_print : Mode::preview;
        return {};
    }
    // This must come after the check that --printer and a definition file exclude each other,
    // which needs the two apart. From here on --printer satisfies --apply and is refused by
    // --reset just as a file would be.
    definitions = definitions || given.printer;  // --printer names the definition file
    const bool show = given.show || given.explain;
    if (given.explain && (given.apply || given.reset || given.dry_run))
        return usage_error("--explain goes with --show, not with --apply, --reset or --dry-run");
    if (given.family && !given.explain && (given.show || given.apply || given.reset || sets))
        return usage_error("--family goes with --explain or the full screen");
    // The three bools add up as integers, so a sum above 1 means at least two modes were asked
    // for. --explain counts as --show.
    if (show + given.apply + given.reset > 1) return usage_error("--show, --apply and --reset exclude each other");
    if (!given.resident.file.empty() && !given.resident.image.empty())
        return usage_error("--file and --image exclude each other");
    if (given.reset && (definitions || sets)) return usage_error("--reset takes no definition file and no --set");
    if (given.show && given.dry_run) return usage_error("--dry-run goes with --apply, --set or --reset, not --show");
    if (given.apply && !definitions && !sets) return usage_error("--apply needs a definition file or --set");
    if (given.dry_run && !given.apply && !given.reset && !sets)
        return usage_error("--dry-run goes with --apply, --set or --reset");
    // Show is tested before sets, so --show with --set prints the changed settings and does not
    // save them. A definition file alone leads to the full screen.
    mode = show ? Mode::show : given.reset ? Mode::reset : given.apply || sets ? Mode::apply : Mode::interactive;
    return {};
}

// "  -f, --file PATH" and the like, padded to the column of the help texts.
std::string option_column(const OptionSpec& option) {
    // Six characters either way, "  -f, " or blanks, so that the long names line up.
    std::string column = option.short_name ? std::string("  -") + option.short_name + ", " : std::string(6, ' ');
    column += "--" + std::string(option.long_name);
    if (option.optional) column += "[=" + std::string(option.argument) + "]";
    else if (!option.argument.empty()) column += " " + std::string(option.argument);
    // At least two blanks stand before the help text. "  -f, --file PATH" has 17 characters and is
    // padded to 24, while the 25 of "      --test-print[=FILE]" grow to 27 and push their text
    // past the column.
    column.resize(std::max<std::size_t>(column.size() + 2, 24), ' ');
    return column;
}

}  // namespace

// The result is never empty, so callers can take any text as a refusal. The hint is added outside
// safe_row to keep its own line break.
std::string usage_error(std::string_view problem) {
    return "kvxcfg: " + screen::safe_row(problem) + "\nTry 'kvxcfg --help'.\n";
}

// The record may be used only after an empty result. A problem in a single argument leaves it as
// it was, but a refusal by choose_mode comes after it was reset and partly filled.
std::string parse_command_line(std::span<const std::string_view> args, CommandLine& line) {
    Given given;
    std::vector<std::string_view> operands;
    ArgumentCursor cursor{args, 0};
    // Starts at a position that no argument has, so without a --set of a string no operand can
    // compare equal to it.
    std::size_t after_set = args.size();  // the argument behind the last --set's value
    bool definitions_after_set = false;
    while (cursor.next < args.size()) {
        const std::string_view arg = args[cursor.next++];
        if (arg == "--") {
            // Everything behind "--" is an operand, even with a leading dash. This path leaves
            // definitions_after_set alone.
            operands.insert(operands.end(), args.begin() + static_cast<std::ptrdiff_t>(cursor.next), args.end());
            break;
        }
        // The length test makes "-" and an empty argument operands, and it guarantees that arg[1]
        // exists below.
        if (arg.size() < 2 || arg.front() != '-') {
            // Only the first operand counts, as it names the definition file. With --set, init=A
            // and B as arguments 0 to 2, after_set is 2 and so is the position of B, so the flag
            // is set.
            if (operands.empty()) definitions_after_set = cursor.next - 1 == after_set;
            operands.push_back(arg);
            continue;
        }
        // Counted beforehand, so that growth shows whether this very argument added a --set.
        const std::size_t sets = given.assignments.size();
        const std::string problem = arg[1] == '-' ? read_long(arg, cursor, given) : read_short(arg, cursor, given);
        if (!problem.empty()) return problem;
        // A string's value may hold blanks, which the shell splits off unquoted.
        if (given.assignments.size() > sets && given.assignments.back().setting->kind == SettingKind::string)
            after_set = cursor.next;
    }
    line = CommandLine{};
    if (!operands.empty()) line.definition_file = std::string(operands.front());
    // Runs before the moves below, because it still reads the assignments and the paths in given.
    if (std::string problem = choose_mode(given, line.definition_file.has_value(), line.mode); !problem.empty())
        return problem;
    line.dry_run = given.dry_run;
    line.resident = std::move(given.resident);
    line.assignments = std::move(given.assignments);
    line.printer = std::move(given.printer);
    line.explain = given.explain;
    line.family = given.family;
    line.print_file = given.test_print ? *given.test_print : given.preview.value_or("");
    // Copied only when given, so that the record keeps its default screen, menu.
    if (given.screen) line.screen = *given.screen;
    line.rows = given.rows;
    line.paper = given.paper.value_or(notation::Paper::letter);
    line.definition_after_set = definitions_after_set;
    // Starts at 1 because operand 0 is the definition file.
    for (std::size_t i = 1; i < operands.size(); ++i) line.ignored.emplace_back(operands[i]);
    return {};
}

std::string usage_text() {
    std::string text =
        "Usage: kvxcfg [OPTION]... [DEFINITION-FILE]\n"
        "Set the printer strings and options of Kalvex in KVX.COM: in the full screen,\n"
        "or from a shell with --show, --apply, --set, --reset (messages on stderr).\n";
    // Rows with an empty help text are left out here. The text added after the loop describes them
    // by hand and has to be kept in step with the table and with the values note accepts.
    for (const OptionSpec& option : option_table)
        if (!option.help.empty()) text += option_column(option) + std::string(option.help) + "\n";
    text +=
        "      --screen menu|chart|FILE, --rows 25|43|50, --paper letter|a4: what prints\n"
        "Settings for --set: home-cursor, cursor-shape, keypad5, help, auto-exit (yes or\n"
        "no, or a number: 0 no, 1 to 255 yes); cursor-start, cursor-end (0 to 15);\n"
        "buffer-size (0 to 32767); init, line, endp, alt-0 ... alt-9 (printer strings).\n"
        "In a disk image: -f IMAGE::/DIR/KVX.COM, IMAGE@@OFFSET for one partition.\n"
        "Exit status: 0 done, 2 usage error, 3 abnormal termination. man kvxcfg\n";
    return text;
}

std::string version_text() {
    return "kvxcfg " + std::string(program_version) + " (edits KVX.COM of layout " +
           std::to_string(core::layout_major) + "." + std::to_string(core::layout_minor) + ")\n";
}

}  // namespace app
