#include "app/print_modes.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/batch.hpp"
#include "app/fatal.hpp"
#include "app/picture_request.hpp"
#include "app/preview_text.hpp"
#include "app/print_screen.hpp"
#include "app/run_steps.hpp"
#include "app/test_print.hpp"
#include "core/text.hpp"
#include "screen/console.hpp"
#include "screen/safe_text.hpp"
#include "screen/terminal_text.hpp"

namespace app {

namespace {

// What both modes read: the settings after the definitions, and the screen.
struct PrintInput {
    core::Settings settings;
    LoadedDefinitions loaded;
    notation::Decoding decoding;  // the family the print is played for
    ScreenRows rows;
    std::string read_from;        // the file KVX.COM was read from: itself, or the disk image holding it
};

// False after a --set value's fault on standard error (a usage error); a
// screen that cannot be had ends the run as a fault does.
bool read_input(const CommandLine& line, PrintInput& input) {
    core::ResidentPlace place;
    end_on_fault(load_resident(line.resident, place, input.settings, nullptr));  // reads only: no lock
    input.read_from = place.image ? place.image->image : place.file;
    if (!apply_given(line, input.settings, input.loaded, input.decoding)) return false;
    end_on_problem(core::FaultKind::screen_unusable, choose_screen(line.screen, line.rows.value_or(0), input.rows));
    return true;
}

// True when both paths name one existing file (through any link).
bool same_file(const std::string& a, const std::string& b) {
    struct stat first {}, second {};
    return !a.empty() && !b.empty() && ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

bool ends_with(std::string_view name, std::string_view suffix) {
    return name.size() >= suffix.size() && core::same_ignoring_case(name.substr(name.size() - suffix.size()), suffix);
}

}  // namespace

int test_print(const CommandLine& line) {
    if (line.print_file.empty() && ::isatty(STDOUT_FILENO)) {
        screen::standard_error(
            "kvxcfg: standard output is a terminal, and raw printer bytes must not reach it: name a file or a "
            "printer device (--test-print=FILE) or send it on (kvxcfg --test-print | lp -o raw)\n");
        return exit_usage;
    }
    PrintInput input;
    if (!read_input(line, input)) return exit_usage;
    const std::vector<std::uint8_t> bytes = print_stream(input.settings, input.rows);
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (line.print_file.empty()) {
        std::fflush(stdout);
        if (!screen::write_all(STDOUT_FILENO, text))
            end_on_problem(core::FaultKind::output_failed,
                           std::string("kvxcfg: cannot write the test print: ") + std::strerror(errno) + "\n");
        return exit_ok;
    }
    // The file the strings come from is never emptied for their bytes.
    if (same_file(line.print_file, input.read_from)) {
        screen::standard_error("kvxcfg: --test-print=" + screen::safe_row(line.print_file) +
                               " names the file that KVX.COM is read from: name another file or a printer device\n");
        return exit_usage;
    }
    // A printer device is opened as it is; a file is made or emptied.
    const core::Fd out(::open(line.print_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!out.valid() || !screen::write_all(out.get(), text))
        end_on_problem(core::FaultKind::output_failed, "kvxcfg: cannot write the test print to " +
                                                           screen::safe_row(line.print_file) + ": " +
                                                           std::strerror(errno) + "\n");
    return exit_ok;
}

int preview(const CommandLine& line) {
    const std::string& file = line.print_file;
    const bool png = ends_with(file, ".png"), pdf = ends_with(file, ".pdf");
    if (file.find('\n') != std::string::npos) {
        screen::standard_error(usage_error("--preview=FILE: a file name with a line feed in it is not taken"));
        return exit_usage;
    }
    if (!file.empty() && !png && !pdf) {
        screen::standard_error(usage_error("--preview=FILE names a .png or a .pdf file, not '" + file + "'"));
        return exit_usage;
    }
    PrintInput input;
    if (!read_input(line, input)) return exit_usage;
    // The guess, or how to name a family, said once where the family is used.
    screen::standard_error(family_note(input.decoding));
    const notation::PageModel model =
        notation::model_print(notation::print_job(input.settings, input.rows, input.decoding.family, line.paper));
    const std::string screen_name = line.screen;
    if (file.empty()) {
        screen::standard_output(preview_text(model, screen_name, input.rows.size()));
        end_on_output_error();
        return exit_ok;
    }
    end_on_problem(core::FaultKind::picture_refused,
                   draw_elsewhere(PictureJob{model, preview_assumptions(model, screen_name, input.rows.size()),
                                             not_rendered_lines(model), file,
                                             png ? PictureKind::png : PictureKind::pdf}));
    return exit_ok;
}

std::string choose_trial(const CommandLine& line, notation::PrintTrial& trial) {
    trial.screen_name = line.screen;
    trial.paper = line.paper;
    return choose_screen(line.screen, line.rows.value_or(0), trial.rows);
}

}  // namespace app
