// app/print_modes: --test-print and --preview, the modes that try the
// strings without paper.
//
// Both read KVX.COM as --show does and write nothing into it; a definition
// file (or --printer) and the --set options are applied first, in memory.
// The screen is `menu` unless --screen names another.
#pragma once

#include "app/command_line.hpp"

namespace app {

// The bytes of a screen print to --test-print's FILE, or to standard output
// when that is no terminal (raw printer bytes must not reach one).
int test_print(const CommandLine& line);
// The page model of the print: as text on standard output, or drawn into
// FILE.png (FILE-1.png, FILE-2.png ... for more pages) or FILE.pdf.
int preview(const CommandLine& line);

// The print that F5 in the full screen judges: --screen's screen (menu when
// none) and --paper. The lines for standard error when the screen cannot be
// had, else empty.
std::string choose_trial(const CommandLine& line, notation::PrintTrial& trial);

}  // namespace app
