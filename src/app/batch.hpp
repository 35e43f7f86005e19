// app/batch: the modes of the command line, run without the full screen.
//
// Each loads the KVX.COM chosen and works on its settings with the code of
// the full-screen run: the definition file loader, the slot store, the reset
// and the save. Their result is plain lines on standard output and their
// messages go to standard error, so that they run with standard input and
// output not a terminal. Each returns the exit status; a fault ends the run
// as in the full screen (app/fatal).
#pragma once

#include "app/command_line.hpp"
#include "notation/decode_family.hpp"

namespace app {

// --show: the settings, after the definition file and the --set options, as
// a definition file on standard output; nothing is written. With --explain,
// each string is decoded in comment lines under its line.
int show_settings(const CommandLine& line);
// --apply and --set: a line naming the KVX.COM ("* KVX.COM: PATH"), one line
// per change ("no change" for none), then the save as the update question's
// "Y" makes it (unless a dry run, or nothing changes).
int apply_settings(const CommandLine& line);
// --reset: the RESET KVX screen's "Y", printed as --apply prints.
int reset_to_defaults(const CommandLine& line);
// --printers: the library, one line a file: its name, family and title.
int list_printers();

// Applies the definition file and the --set options of `line` to the
// settings, in order, in memory, then warns of the slips in the strings they
// gave, for the family chosen into `decoding`. False, after the rows of the
// fault on standard error, when a --set value is not valid notation.
struct LoadedDefinitions;
bool apply_given(const CommandLine& line, core::Settings& settings, LoadedDefinitions& loaded,
                 notation::Decoding& decoding);

}  // namespace app
