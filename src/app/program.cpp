#include "app/program.hpp"

#include "app/batch.hpp"
#include "app/fatal.hpp"
#include "app/print_modes.hpp"
#include "app/resident.hpp"
#include "app/run_steps.hpp"
#include "core/resident_file.hpp"
#include "core/text.hpp"
#include "menus/menu.hpp"
#include "menus/option_screens.hpp"
#include "screen/console.hpp"
#include "screen/keys.hpp"
#include "screen/line_editor.hpp"
#include "screen/output.hpp"
#include "screen/safe_text.hpp"

namespace app {

namespace {

// Reads characters until "Y", "N" or Esc; every other character is ignored.
std::uint8_t read_yes_no_esc() {
    for (;;) {
        const std::uint8_t ch = core::fold_upper(screen::console_read_char());
        if (ch == 'Y' || ch == 'N' || ch == screen::key::esc) return ch;
    }
}

// A question of the QUIT and RESET KVX screens, centred on row 10.
std::uint8_t ask_question(std::string_view heading, std::string_view question) {
    screen::show_heading(heading);
    screen::console_goto(1, 10);
    screen::put_centered(question);
    return read_yes_no_esc();
}

// Runs the main menu until "5" (or Esc); true when a reset ended the run.
bool run_main_loop(const core::ResidentPlace& place, core::Settings& settings, notation::Decoding& decoding) {
    for (;;) {
        switch (menus::main_menu()) {
        case '1': menus::edit_print_strings(settings, decoding); break;
        case '2': menus::edit_alt_strings(settings, decoding); break;
        case '3': menus::edit_options(settings.header); break;
        case '4':
            if (confirm_reset(place, settings)) return true;
            break;
        default: return false;  // "5"
        }
    }
}

// The full screen over the settings of the KVX.COM chosen. `after` gets the
// lines for standard error once the screen has closed: the definition
// file's warnings, the family guessed when the F2 panel showed it, and
// whether KVX.COM was saved.
int run_interactive(const CommandLine& line, std::string& after) {
    core::Settings settings;
    screen::output_reset();
    screen::set_insert_mode(true);

    core::ResidentPlace place;
    ResidentHold hold;  // held until the run ends
    end_on_fault(load_resident(line.resident, place, settings, &hold));
    const core::Settings before = settings;
    const LoadedDefinitions loaded = load_given_definitions(line, settings, Channel::line_phase);
    notation::Decoding decoding = choose_family(line, loaded, before, settings);
    const std::string warnings = string_warnings(before, settings, decoding);
    end_on_problem(core::FaultKind::screen_unusable, choose_trial(line, decoding.print));
    screen::draw_frame();
    bool saved = run_main_loop(place, settings, decoding);
    if (!saved) {
        saved = confirm_update(place, settings);
        show_exit_screen();
    }
    after = warnings;
    if (decoding.shown && decoding.source == notation::FamilySource::guessed) after += family_note(decoding);
    after += "kvxcfg: " + (saved ? "saved " + resident_name(place) : resident_name(place) + " not changed") + "\n";
    return exit_ok;
}

int run(const CommandLine& line, std::string& after) {
    switch (line.mode) {
    case Mode::help: screen::standard_output(usage_text()); end_on_output_error(); return exit_ok;
    case Mode::version: screen::standard_output(version_text()); end_on_output_error(); return exit_ok;
    case Mode::show: return show_settings(line);
    case Mode::apply: return apply_settings(line);
    case Mode::reset: return reset_to_defaults(line);
    case Mode::printers: return list_printers();
    case Mode::test_print: return test_print(line);
    case Mode::preview: return preview(line);
    case Mode::interactive: break;
    }
    return run_interactive(line, after);
}

}  // namespace

int main_procedure(std::span<const std::string_view> args) {
    CommandLine line;
    std::string problem = parse_command_line(args, line);
    if (problem.empty()) problem = choose_printer(line);
    if (!problem.empty()) {
        screen::standard_error(problem);
        return exit_usage;
    }
    for (const std::string& extra : line.ignored)
        screen::standard_error("kvxcfg: extra argument '" + screen::safe_row(extra) + "' ignored\n");
    const Channel channel = line.mode == Mode::interactive ? Channel::line_phase : Channel::script;
    try {
        std::string after;  // said once the screen has closed
        const int status = run(line, after);
        screen::console_leave(true);
        screen::standard_error(after);
        return status;
    } catch (const core::Fault& fault) {
        return report_fault(fault, channel);
    } catch (...) {
        screen::console_leave();  // whatever went wrong, the terminal comes back first
        throw;
    }
}

bool confirm_update(const core::ResidentPlace& place, core::Settings& settings) {
    if (ask_question("QUIT", "Update KVX.COM (Y/N)?") != 'Y') return false;
    end_on_fault(core::save_resident_file(place, settings, core::modified_by_update));
    return true;
}

bool confirm_reset(const core::ResidentPlace& place, core::Settings& settings) {
    if (ask_question("RESET KVX", "Restore KVX to its unmodified form (Y/N)?") != 'Y') return false;
    reset_settings(settings);
    end_on_fault(core::save_resident_file(place, settings, core::modified_by_reset));
    show_exit_screen();
    return true;
}

// Each console_goto picks the row that the next centred text is written on, so the pairs have to
// stay together. The last one leaves row 20 as the place where the cursor was put before the lower
// rows are blanked.
void show_exit_screen() {
    screen::console_clear();
    screen::console_goto(1, 5);
    screen::put_centered("Set Kalvex");
    screen::console_goto(1, 9);
    screen::put_centered("Kalvex (KVX)");
    screen::console_goto(1, 20);
    screen::set_text_attr(7);
    screen::blank_window(1, 20, 80, 25, screen::blank_attr);
}

}  // namespace app
