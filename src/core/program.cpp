/*
 * Drives one interactive session: it loads the resident file into a header, a string area and slot
 * texts that live in run, lets the menu screens edit them, and ends with a save question or a
 * confirmed reset. Those three objects are passed by reference to each step, so edits build up in
 * memory until one of the two confirm functions saves them. The outermost function leaves the
 * console on normal and exceptional ends alike.
 */
#include "core/program.hpp"

#include "core/fatal.hpp"
#include "menus/menu.hpp"
#include "menus/option_screens.hpp"
#include "notation/definition_file.hpp"
#include "screen/console.hpp"
#include "screen/line_editor.hpp"
#include "screen/output.hpp"

namespace core {

namespace {

constexpr std::uint8_t esc = 27;

// Reads characters until "Y", "N" or Esc; every other character is ignored.
std::uint8_t read_yes_no_esc() {
    for (;;) {
        // Folding comes before the comparison, so a lower-case y or n also counts as an answer.
        const std::uint8_t ch = screen::fold_upper(screen::console_read_char());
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

void reset_options(ResidentHeader& header) {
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
bool run_main_loop(const std::string& path, ResidentHeader& header, StringArea& area, SlotTexts& texts) {
    for (;;) {
        switch (menus::main_menu()) {
        case '1': menus::edit_print_strings(header, texts, area); break;
        case '2': menus::edit_alt_strings(header, texts, area); break;
        case '3': menus::edit_options(header); break;
        case '4':
            // A declined reset has changed nothing, so the menu simply comes back with the edits
            // so far.
            if (confirm_reset(path, header, area)) return true;
            break;
        default: return false;  // "5"
        }
    }
}

int run(std::span<const std::string_view> args) {
    StringArea area{};
    ResidentHeader header{};
    SlotTexts texts;
    set_write_flag(1);
    screen::output_reset();
    screen::set_insert_mode(true);

    const std::string path = locate_resident_file();
    load_resident_file(path, header, area);
    // The slot texts are built from the loaded lengths and area, so this has to follow the load
    // and precede the definition file, which takes all three.
    build_slot_texts(header.slot_lengths, area, texts);
    if (!args.empty()) notation::load_definition_file(args.front(), header, area, texts);
    screen::draw_frame();
    // A confirmed reset has already saved and shown the closing screen, so both steps are skipped
    // then.
    if (!run_main_loop(path, header, area, texts)) {
        confirm_update(path, header, area);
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
    } catch (const RunEnd& end) {
        screen::console_leave();
        return end.status;
    } catch (...) {
        screen::console_leave();  // whatever went wrong, the terminal comes back first
        throw;
    }
}

void confirm_update(const std::string& path, ResidentHeader& header, const StringArea& area) {
    // N and Esc both leave without saving.
    if (ask_question("QUIT", "Update KVX.COM (Y/N)?") == 'Y') save_resident_file(path, header, area);
}

bool confirm_reset(const std::string& path, ResidentHeader& header, StringArea& area) {
    if (ask_question("RESET KVX", "Restore KVX to its unmodified form (Y/N)?") != 'Y') return false;
    // The slot texts are not passed in and so not brought up to date here; returning true ends the
    // menu loop before they are used again.
    for (std::size_t slot = 0; slot < slot_count; ++slot)
        splice_slot(slot_at(slot), header, area, slot_defaults()[slot]);
    reset_options(header);
    // The flag is 0 for this save, whereas the one in confirm_update runs with the 1 set at
    // start-up.
    set_write_flag(0);
    save_resident_file(path, header, area);
    set_write_flag(1);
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

}  // namespace core
