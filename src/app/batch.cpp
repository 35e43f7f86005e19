#include "app/batch.hpp"

#include <algorithm>
#include <string>

#include "app/fatal.hpp"
#include "app/printer_library.hpp"
#include "app/resident.hpp"
#include "app/run_steps.hpp"
#include "core/resident_file.hpp"
#include "screen/console.hpp"
#include "screen/safe_text.hpp"

namespace app {

// Applies the definition file and the --set options in order, then warns of
// the slips in the strings they gave, for the family `decoding` receives.
// False, after the rows of the fault on standard error, when a --set value
// is not valid notation.
bool apply_given(const CommandLine& line, core::Settings& settings, LoadedDefinitions& loaded,
                 notation::Decoding& decoding) {
    const core::Settings before = settings;
    loaded = load_given_definitions(line, settings, Channel::script);
    int number = 0;
    for (const Assignment& assignment : line.assignments) {
        const std::string problem = store_assignment(assignment, ++number, settings);
        if (!problem.empty()) {
            screen::standard_error(problem);
            return false;
        }
    }
    decoding = choose_family(line, loaded, before, settings);
    screen::standard_error(string_warnings(before, settings, decoding));
    return true;
}

namespace {

// A name as a comment line may hold it: no line breaks.
std::string in_one_line(std::string text) {
    std::replace_if(text.begin(), text.end(), [](char ch) { return ch == '\n' || ch == '\r'; }, '?');
    return text;
}

// The first line of what a mode prints: the KVX.COM it works on.
std::string file_line(const core::ResidentPlace& place) { return "* KVX.COM: " + resident_name(place) + "\n"; }

// Prints the KVX.COM, saves the changes from `before` to `after` (with
// `modified`) unless nothing changes or this is a dry run, then prints the
// changes: what they print is what was saved, and a save that fails prints
// none. A dry run says that it wrote nothing.
int save_changes(const CommandLine& line, const core::ResidentPlace& place, const core::Settings& before,
                 core::Settings& after, std::uint8_t modified) {
    after.header.modified = modified;
    const std::vector<std::string> changes = changed_settings(before, after);
    screen::standard_output_name(file_line(place));
    end_on_output_error();  // before the save: a script that cannot read the result gets no save
    std::string text;
    if (changes.empty()) text = "no change\n";
    if (!changes.empty() && !line.dry_run) end_on_fault(core::save_resident_file(place, after, modified));
    for (const std::string& change : changes) text += change + "\n";
    if (!changes.empty() && line.dry_run) text += "dry run: nothing written\n";
    screen::standard_output_name(text);
    end_on_output_error();
    return exit_ok;
}

}  // namespace

int show_settings(const CommandLine& line) {
    core::Settings settings;
    core::ResidentPlace place;
    LoadedDefinitions loaded;
    notation::Decoding decoding;
    end_on_fault(load_resident(line.resident, place, settings, nullptr));  // reads only: no lock
    if (!apply_given(line, settings, loaded, decoding)) return exit_usage;

    std::string text = file_line(place);
    if (!loaded.shown_name.empty()) text += "* after the definition file " + in_one_line(loaded.shown_name) + "\n";
    if (!line.assignments.empty()) text += "* after the --set options\n";
    // Read back, the family line names the family for --explain again.
    if (notation::family_settled(decoding)) text += "* family: " + std::string(notation::family_key(decoding.family)) + "\n";
    if (line.explain) {
        screen::standard_error(family_note(decoding));
        text += "* each string decoded for " + std::string(notation::family_title(decoding.family)) + " (" +
                std::string(notation::family_key(decoding.family)) + ")\n";
    }
    screen::standard_output_name(text);
    std::vector<std::string> refused;
    screen::standard_output(definition_text(settings, refused, line.explain ? &decoding : nullptr));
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
    notation::Decoding decoding;
    if (!apply_given(line, settings, loaded, decoding)) return exit_usage;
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
    if (library.empty())
        end_on_problem(core::FaultKind::library_missing,
                       "kvxcfg: no printer library beside kvxcfg (../share/kvxcfg/printers)\n");
    std::string text;
    for (const LibraryFile& file : library) {
        std::string why;
        const notation::DefinitionTags tags = read_definition_tags(file.path, &why);
        if (!why.empty()) {  // said, and the rest of the list stands
            screen::standard_error("kvxcfg: " + screen::safe_row(file.path) + " does not load: " +
                                   screen::safe_row(why) + "\n");
            continue;
        }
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
