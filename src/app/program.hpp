// app/program: the run from start-up to exit.
//
// Reads the command line; without a mode of its own, loads KVX.COM, applies
// a definition file named by the first argument, runs the main menu, and ends
// through the update question or a confirmed reset.
// The run owns the settings; a fault of any step ends it (app/fatal).
#pragma once

#include <span>
#include <string_view>

#include "app/fatal.hpp"
#include "core/fault.hpp"
#include "core/resident_file.hpp"
#include "core/settings.hpp"

namespace app {

// The main procedure: `args` are the command-line arguments after the program
// name (app/command_line). Returns the exit status: 0, 2 when the command line
// cannot be used, 3 after abnormal termination.
int main_procedure(std::span<const std::string_view> args);

// The QUIT screen: "Y" saves KVX.COM (true); every answer leads out of the program.
bool confirm_update(const core::ResidentPlace& place, core::Settings& settings);
// The RESET KVX screen: returns false when the user declines; true once the
// defaults have been saved and the closing screen shown (the run then ends).
bool confirm_reset(const core::ResidentPlace& place, core::Settings& settings);
void show_exit_screen();

}  // namespace app
