#include "app/batch.hpp"

#include <algorithm>
#include <string>

#include "app/fatal.hpp"
#include "app/printer_library.hpp"
#include "app/program.hpp"
#include "screen/console.hpp"

namespace app {

bool apply_given(const CommandLine& line, core::Settings& settings, LoadedDefinitions& loaded) {
    if (line.definition_file)
        loaded = load_definitions(*line.definition_file, settings, Channel::script, line.definition_shown);
    int number = 0;
    for (const Assignment& assignment : line.assignments) {
        const std::string problem = store_assignment(assignment, ++number, settings);
        if (!problem.empty()) {
            screen::standard_error(problem);
            return false;
        }
    }
    return true;
}

namespace {

// A name as a comment line may hold it: no line breaks.
std::string in_one_line(std::string text) {
    std::replace_if(text.begin(), text.end(), [](char ch) { return ch == '\n' || ch == '\r'; }, '?');
    return text;
}

// The first line of what a mode prints: the KVX.COM it works on.
std::string file_line(const core::ResidentPlace& place) {
    return "* KVX.COM: " + in_one_line(core::place_text(place)) + "\n";
}

// Prints the KVX.COM and the changes from `before` to `after` (saved with
// `modified`) and saves them, unless nothing changes or this is a dry run.
int save_changes(const CommandLine& line, const core::ResidentPlace& place, const core::Settings& before,
                 core::Settings& after, std::uint8_t modified) {
    after.header.modified = modified;
    const std::vector<std::string> changes = changed_settings(before, after);
    std::string text = file_line(place);
    for (const std::string& change : changes) text += change + "\n";
    if (changes.empty()) text += "no change\n";
    screen::standard_output_name(text);
    if (changes.empty()) {
        end_on_output_error();
        return exit_ok;
    }
    end_on_output_error();  // before the save: what is saved is what was told
    if (!line.dry_run) end_on_fault(save_resident(place, after, modified));
    return exit_ok;
}

}  // namespace

int show_settings(const CommandLine& line) {
    core::Settings settings;
    core::ResidentPlace place;
    LoadedDefinitions loaded;
    end_on_fault(load_resident(line.resident, place, settings, nullptr));  // reads only: no lock
    if (!apply_given(line, settings, loaded)) return exit_usage;

    std::string text = file_line(place);
    if (!loaded.shown_name.empty()) text += "* after the definition file " + in_one_line(loaded.shown_name) + "\n";
    if (!line.assignments.empty()) text += "* after the --set options\n";
    std::optional<notation::Family> family;
    if (line.explain) {
        std::string note;
        family = decoding_family(line.family, loaded.tags.family, note);
        if (!note.empty()) screen::standard_error(note);
        text += "* each string decoded for " + std::string(notation::family_title(*family)) + " (" +
                std::string(notation::family_key(*family)) + ")\n";
    }
    screen::standard_output_name(text);
    std::vector<std::string> refused;
    screen::standard_output(definition_text(settings, refused, family));
    for (const std::string& problem : refused) screen::standard_error("kvxcfg: " + problem + "\n");
    end_on_output_error();
    return exit_ok;
}

int apply_settings(const CommandLine& line) {
    core::Settings settings;
    core::ResidentPlace place;
    LoadedDefinitions loaded;
    ResidentHold hold;  // held until the run ends; a dry run reads only, as --show does
    end_on_fault(load_resident(line.resident, place, settings, line.dry_run ? nullptr : &hold));
    const core::Settings before = settings;
    if (!apply_given(line, settings, loaded)) return exit_usage;
    return save_changes(line, place, before, settings, core::modified_by_update);
}

int reset_to_defaults(const CommandLine& line) {
    core::Settings settings;
    core::ResidentPlace place;
    ResidentHold hold;  // held until the run ends; a dry run reads only, as --show does
    end_on_fault(load_resident(line.resident, place, settings, line.dry_run ? nullptr : &hold));
    const core::Settings before = settings;
    reset_settings(settings);
    return save_changes(line, place, before, settings, core::modified_by_reset);
}

int list_printers() {
    const std::vector<LibraryFile> library = printer_library();
    if (library.empty()) {
        screen::standard_error("kvxcfg: no printer library beside kvxcfg (../share/kvxcfg/printers)\n");
        return exit_abnormal;
    }
    std::string text;
    for (const LibraryFile& file : library) {
        const notation::DefinitionTags tags = read_definition_tags(file.path);
        std::string row = file.name;
        row.resize(std::max<std::size_t>(row.size() + 2, 10), ' ');
        row += tags.family;
        row.resize(std::max<std::size_t>(row.size() + 2, 18), ' ');
        text += in_one_line(row + tags.title) + "\n";
    }
    screen::standard_output(text);
    end_on_output_error();
    return exit_ok;
}

}  // namespace app
