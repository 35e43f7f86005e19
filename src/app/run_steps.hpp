// app/run_steps: the steps of a run that the full screen and the modes share.
//
// Which definition file a run reads (the one named, or --printer's file of
// the library), its load onto the settings, the printer family the strings
// are decoded for, and what a reset stores. The full screen (app/program)
// and the modes (app/batch) call these and nothing else for them.
#pragma once

#include <string>
#include <string_view>

#include "app/command_line.hpp"
#include "app/fatal.hpp"
#include "core/resident_file.hpp"
#include "core/settings.hpp"
#include "notation/decode_family.hpp"
#include "notation/definition_file.hpp"

namespace app {

// --printer NAME: its library file becomes the run's definition file. The
// usage error, listing the names, when there is no such file; else empty.
std::string choose_printer(CommandLine& line);

// What load_definitions read.
struct LoadedDefinitions {
    std::string shown_name;          // the file's name as the rows showed it
    notation::DefinitionTags tags;  // its family and title lines
};

// Applies the definition file named `name` to the settings: "Reading <name>"
// once it is open, then its lines; a fault ends the run. The Reading row goes
// where `channel` puts messages (app/fatal). A file of the printer library is
// shown by its name there (`shown`, as "EPS10.KVX").
// A file that cannot be opened gets the line `unopened` under its report
// (when not empty).
LoadedDefinitions load_definitions(std::string_view name, core::Settings& settings,
                                   Channel channel = Channel::line_phase, std::string_view shown = {},
                                   std::string_view unopened = {});
// The definition file of the command line, when it names one; nothing read otherwise.
LoadedDefinitions load_given_definitions(const CommandLine& line, core::Settings& settings, Channel channel);

// The family the run decodes for: --family, else the definition file's
// family line, else the guess over the settings' strings (those whose text
// differs from `before` being the ones the run gave), else ascii.
notation::Decoding choose_family(const CommandLine& line, const LoadedDefinitions& loaded,
                                 const core::Settings& before, const core::Settings& settings);

// The warnings of the check (notation/string_check) for each string whose
// text differs from `before` to `after`, that is each string the definition
// file or a --set gave: "kvxcfg: warning: ALT-7: TEXT" a line, the family in
// force being the decoding's. Where a warning comes from a guessed family,
// the guess line (family_note) goes first.
std::string string_warnings(const core::Settings& before, const core::Settings& after,
                            notation::Decoding& decoding);

// The decoding's note (the guess, or how to name a family) the first time
// it is asked for in a run; empty after that.
std::string family_note(notation::Decoding& decoding);

// KVX.COM as the lines of a run name it: its path, or the image and the path
// in it, in one line.
std::string resident_name(const core::ResidentPlace& place);

// What the RESET KVX screen's "Y" stores: the default strings and options.
void reset_settings(core::Settings& settings);

}  // namespace app
