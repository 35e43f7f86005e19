#include "app/run_steps.hpp"

#include <vector>

#include "app/printer_library.hpp"
#include "core/text.hpp"
#include "notation/printer_string.hpp"
#include "screen/console.hpp"

namespace app {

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

LoadedDefinitions load_given_definitions(const CommandLine& line, core::Settings& settings, Channel channel) {
    if (!line.definition_file) return {};
    return load_definitions(*line.definition_file, settings, channel, line.definition_shown);
}

notation::Decoding choose_family(const CommandLine& line, const LoadedDefinitions& loaded,
                                 const core::Settings& settings) {
    return notation::choose_decoding(line.family, loaded.tags.family, settings);
}

void reset_settings(core::Settings& settings) {
    for (std::size_t slot = 0; slot < core::slot_count; ++slot) {
        const core::CountedString& value = core::slot_defaults()[slot];
        core::store_slot(settings, core::slot_at(slot), value, notation::slot_text(value.view()));
    }
    core::store_default_options(settings.header);
}

}  // namespace app
