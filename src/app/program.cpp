#include "app/program.hpp"

#include "app/fatal.hpp"
#include "core/resident_file.hpp"
#include "core/text.hpp"
#include "menus/menu.hpp"
#include "menus/option_screens.hpp"
#include "notation/definition_file.hpp"
#include "notation/printer_string.hpp"
#include "screen/console.hpp"
#include "screen/line_editor.hpp"
#include "screen/output.hpp"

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

void reset_options(core::ResidentHeader& header) {
    header.keypad5_down = 1;
    header.home_cursor = 1;
    header.set_cursor_shape = 1;
    header.cursor_end_line = 5;
    header.cursor_start_line = 4;
    header.allow_help = 1;
    header.screen_buffer_size = 3440;
    header.auto_exit = 1;
}

// Runs the main menu until "5" (or Esc); true when a reset ended the run.
bool run_main_loop(const std::string& path, core::Settings& settings) {
    for (;;) {
        switch (menus::main_menu()) {
        case '1': menus::edit_print_strings(settings); break;
        case '2': menus::edit_alt_strings(settings); break;
        case '3': menus::edit_options(settings.header); break;
        case '4':
            if (confirm_reset(path, settings)) return true;
            break;
        default: return false;  // "5"
        }
    }
}

int run(std::span<const std::string_view> args) {
    core::Settings settings;
    screen::output_reset();
    screen::set_insert_mode(true);

    std::string path;
    end_on_fault(core::locate_resident_file(path));
    end_on_fault(core::load_resident_file(path, settings));
    notation::build_slot_texts(settings.header.slot_lengths, settings.area, settings.texts);
    if (!args.empty()) load_definitions(args.front(), settings);
    screen::draw_frame();
    if (!run_main_loop(path, settings)) {
        confirm_update(path, settings);
        show_exit_screen();
    }
    return exit_ok;
}

}  // namespace

int main_procedure(std::span<const std::string_view> args) {
    try {
        const int status = run(args);
        screen::console_leave(true);
        return status;
    } catch (const core::Fault& fault) {
        return report_fault(fault);
    } catch (...) {
        screen::console_leave();  // whatever went wrong, the terminal comes back first
        throw;
    }
}

void load_definitions(std::string_view name, core::Settings& settings) {
    notation::DefinitionFile opened;
    end_on_fault(notation::open_definition_file(name, opened));
    screen::standard_output(notation::reading_row(opened.shown_name));
    end_on_fault(notation::apply_definition_file(opened, settings));
}

void confirm_update(const std::string& path, core::Settings& settings) {
    if (ask_question("QUIT", "Update KVX.COM (Y/N)?") == 'Y')
        end_on_fault(core::save_resident_file(path, settings, core::modified_by_update));
}

bool confirm_reset(const std::string& path, core::Settings& settings) {
    if (ask_question("RESET KVX", "Restore KVX to its unmodified form (Y/N)?") != 'Y') return false;
    for (std::size_t slot = 0; slot < core::slot_count; ++slot) {
        const core::CountedString& value = core::slot_defaults()[slot];
        core::store_slot(settings, core::slot_at(slot), value, notation::slot_text(value.view()));
    }
    reset_options(settings.header);
    end_on_fault(core::save_resident_file(path, settings, core::modified_by_reset));
    show_exit_screen();
    return true;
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
