#include "app/program.hpp"

#include "app/batch.hpp"
#include "app/fatal.hpp"
#include "app/print_modes.hpp"
#include "app/printer_library.hpp"
#include "app/resident.hpp"
#include "core/text.hpp"
#include "menus/decode_panel.hpp"
#include "menus/menu.hpp"
#include "menus/option_screens.hpp"
#include "notation/definition_file.hpp"
#include "notation/printer_string.hpp"
#include "screen/console.hpp"
#include "screen/line_editor.hpp"
#include "screen/output.hpp"
#include "screen/safe_text.hpp"

namespace app {

namespace {

constexpr std::uint8_t esc = 27;

// Reads characters until "Y", "N" or Esc; every other character is ignored.
std::uint8_t read_yes_no_esc() {
    for (;;) {
        const std::uint8_t ch = core::fold_upper(screen::console_read_char());
        if (ch == 'Y' || ch == 'N' || ch == esc) return ch;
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
bool run_main_loop(const core::ResidentPlace& place, core::Settings& settings) {
    for (;;) {
        switch (menus::main_menu()) {
        case '1': menus::edit_print_strings(settings); break;
        case '2': menus::edit_alt_strings(settings); break;
        case '3': menus::edit_options(settings.header); break;
        case '4':
            if (confirm_reset(place, settings)) return true;
            break;
        default: return false;  // "5"
        }
    }
}

// The full screen over the settings of the KVX.COM chosen.
int run_interactive(const CommandLine& line) {
    core::Settings settings;
    screen::output_reset();
    screen::set_insert_mode(true);

    core::ResidentPlace place;
    ResidentHold hold;  // held until the run ends
    end_on_fault(load_resident(line.resident, place, settings, &hold));
    LoadedDefinitions loaded;
    if (line.definition_file)
        loaded = load_definitions(*line.definition_file, settings, Channel::line_phase, line.definition_shown);
    std::string no_family;  // the full screen starts on ascii without a word
    menus::set_decode_family(decoding_family(line.family, loaded.tags.family, no_family));
    screen::draw_frame();
    if (!run_main_loop(place, settings)) {
        confirm_update(place, settings);
        show_exit_screen();
    }
    return exit_ok;
}

int run(const CommandLine& line) {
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
    return run_interactive(line);
}

// --printer NAME: its library file becomes the definition file of the run.
// The usage error that lists the names when there is no such file.
std::string choose_printer(CommandLine& line) {
    if (!line.printer) return {};
    const std::vector<LibraryFile> library = printer_library();
    if (library.empty())
        return usage_error("no printer '" + *line.printer +
                           "': no printer library beside kvxcfg (../share/kvxcfg/printers)");
    const LibraryFile* file = find_printer(library, *line.printer);
    if (!file) return usage_error("no printer '" + *line.printer + "'; the printers are " + printer_names(library));
    line.definition_file = file->path;
    line.definition_shown = core::upper_case(file->name) + ".KVX";
    return {};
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
        const int status = run(line);
        screen::console_leave(true);
        return status;
    } catch (const core::Fault& fault) {
        return report_fault(fault, channel);
    } catch (...) {
        screen::console_leave();  // whatever went wrong, the terminal comes back first
        throw;
    }
}

LoadedDefinitions load_definitions(std::string_view name, core::Settings& settings, Channel channel,
                                   std::string_view shown) {
    notation::DefinitionFile opened;
    end_on_fault(notation::open_definition_file(name, opened));
    if (!shown.empty()) opened.shown_name = shown;
    const std::string reading = notation::reading_row(opened.shown_name);
    if (channel == Channel::line_phase) {
        screen::standard_output("\n");
        screen::standard_output_row(reading);
    } else {
        screen::standard_error_row("kvxcfg: " + reading);
    }
    end_on_fault(notation::apply_definition_file(opened, settings));
    return {std::move(opened.shown_name), std::move(opened.tags)};
}

void confirm_update(const core::ResidentPlace& place, core::Settings& settings) {
    if (ask_question("QUIT", "Update KVX.COM (Y/N)?") == 'Y')
        end_on_fault(save_resident(place, settings, core::modified_by_update));
}

bool confirm_reset(const core::ResidentPlace& place, core::Settings& settings) {
    if (ask_question("RESET KVX", "Restore KVX to its unmodified form (Y/N)?") != 'Y') return false;
    reset_settings(settings);
    end_on_fault(save_resident(place, settings, core::modified_by_reset));
    show_exit_screen();
    return true;
}

void reset_settings(core::Settings& settings) {
    for (std::size_t slot = 0; slot < core::slot_count; ++slot) {
        const core::CountedString& value = core::slot_defaults()[slot];
        core::store_slot(settings, core::slot_at(slot), value, notation::slot_text(value.view()));
    }
    core::ResidentHeader& header = settings.header;
    header.keypad5_down = 1;
    header.home_cursor = 1;
    header.set_cursor_shape = 1;
    header.cursor_end_line = 5;
    header.cursor_start_line = 4;
    header.allow_help = 1;
    header.screen_buffer_size = 3440;
    header.auto_exit = 1;
}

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
