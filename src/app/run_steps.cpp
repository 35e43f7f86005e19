/*
 * Carries the steps of a run between the command line and the menu or save: turning a printer name
 * into a definition file, loading it, settling the printer family and warning about the strings
 * that came in. choose_printer goes before the load, since it fills in the file the load opens.
 * choose_family and string_warnings learn what the run changed by comparing the settings with a
 * copy, so the caller must take that copy before loading.
 */
#include "app/run_steps.hpp"

#include <algorithm>
#include <vector>

#include "app/printer_library.hpp"
#include "core/text.hpp"
#include "notation/printer_string.hpp"
#include "notation/setting_names.hpp"
#include "notation/string_check.hpp"
#include "screen/console.hpp"
#include "screen/safe_text.hpp"

namespace app {

// Empty text means go on, also when no printer was named. A printer found replaces
// `definition_file`, so later steps treat it like a file named by hand.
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

LoadedDefinitions load_definitions(std::string_view name, core::Settings& settings, Channel channel,
                                   std::string_view shown, std::string_view unopened) {
    notation::DefinitionFile opened;
    std::optional<core::Fault> fault = notation::open_definition_file(name, opened);
    // Only a failed open gets this hint; a fault inside the file keeps its own lines.
    if (fault && !unopened.empty()) fault->lines.push_back(core::note_line(unopened));
    end_on_fault(std::move(fault));
    // Has to come before the reading row, which takes its name from here.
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

LoadedDefinitions load_given_definitions(const CommandLine& line, core::Settings& settings, Channel channel) {
    if (!line.definition_file) return {};
    // A --set value with a blank that the shell split: its second part names no file.
    const std::string split = line.definition_after_set
                                  ? screen::safe_row(*line.definition_file) +
                                        " was taken as the definition file: quote a --set value that holds blanks"
                                  : std::string();
    return load_definitions(*line.definition_file, settings, channel, line.definition_shown, split);
}

namespace {

// The strings the run gave: those whose text differs from `before` to `after`.
notation::GivenSlots given_slots(const core::Settings& before, const core::Settings& after) {
    notation::GivenSlots given;
    // Texts are compared, so a string set to what it already held does not count as given.
    for (std::size_t slot = 0; slot < core::slot_count; ++slot) given[slot] = after.texts[slot] != before.texts[slot];
    return given;
}

}  // namespace

notation::Decoding choose_family(const CommandLine& line, const LoadedDefinitions& loaded,
                                 const core::Settings& before, const core::Settings& settings) {
    return notation::choose_decoding(line.family, loaded.tags.family, settings, given_slots(before, settings));
}

std::string string_warnings(const core::Settings& before, const core::Settings& after,
                            notation::Decoding& decoding) {
    const notation::GivenSlots given = given_slots(before, after);
    const std::optional<notation::Family> family = notation::family_in_force(decoding);
    std::string lines;
    bool guess_used = false;
    for (const notation::NamedSetting& setting : notation::named_settings()) {
        if (setting.kind != notation::SettingKind::string || !given[core::slot_index(setting.slot)]) continue;
        const std::string& text = after.texts[core::slot_index(setting.slot)];
        const std::vector<notation::StringWarning> warnings = notation::check_printer_string(text, family);
        // A different count means the guessed family added or removed warnings, say 2 against 1
        // without a family, so the guess has to be told. Otherwise the note stays unsaid and can
        // still come later.
        if (decoding.source == notation::FamilySource::guessed &&
            warnings.size() != notation::check_printer_string(text, std::nullopt).size())
            guess_used = true;
        for (const notation::StringWarning& warning : warnings)
            lines += "kvxcfg: warning: " + std::string(setting.name) + ": " + screen::safe_row(warning.text) + "\n";
    }
    return guess_used ? family_note(decoding) + lines : lines;
}

// Gives the note the first time and empty text after that, so string_warnings and a later caller
// do not both print it. The flag lives in `decoding`, so the same object must be passed along.
std::string family_note(notation::Decoding& decoding) {
    if (decoding.said) return {};
    decoding.said = true;
    return decoding.note;
}

std::string resident_name(const core::ResidentPlace& place) {
    std::string name = core::place_text(place);
    // A file name may hold line breaks; with '?' in their place a message stays on one line.
    std::replace_if(name.begin(), name.end(), [](char ch) { return ch == '\n' || ch == '\r'; }, '?');
    return name;
}

// Changes the settings in memory only; saving is a separate step. Each slot gets its default bytes
// together with the text made from them, so the two agree.
void reset_settings(core::Settings& settings) {
    for (std::size_t slot = 0; slot < core::slot_count; ++slot) {
        const core::CountedString& value = core::slot_defaults()[slot];
        core::store_slot(settings, core::slot_at(slot), value, notation::slot_text(value.view()));
    }
    core::store_default_options(settings.header);
}

}  // namespace app
