// core/program: the run from start-up to exit.
//
// Loads KVX.COM, applies a definition file named by the first argument, runs
// the main menu, and ends through the update question or a confirmed reset.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "core/resident_file.hpp"
#include "core/string_table.hpp"

namespace core {

// The main procedure: `args` are the command-line arguments after the program
// name. Returns the exit status (0, or 3 after abnormal termination).
int main_procedure(std::span<const std::string_view> args);

// The QUIT screen: "Y" saves KVX.COM; every answer leads out of the program.
void confirm_update(const std::string& path, ResidentHeader& header, const StringArea& area);
// The RESET KVX screen: returns false when the user declines; true once the
// defaults have been saved and the closing screen shown (the run then ends).
bool confirm_reset(const std::string& path, ResidentHeader& header, StringArea& area);
void show_exit_screen();

}  // namespace core
