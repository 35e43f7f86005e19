// core/process: running another program and taking what it writes.
//
// The program is started directly from an argument vector (no shell sees
// its arguments), in a session of its own so that it has no controlling
// terminal: it can neither read the keyboard nor write to the screen. Its
// standard output and standard error are captured, its standard input is
// /dev/null, and the signals the run holds back or ignores are back at their
// defaults for it. Data for it goes in through a shared descriptor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace core {

struct ProgramRun {
    std::vector<std::string> arguments;    // arguments[0] is looked up along PATH
    std::vector<std::string> environment;  // NAME=VALUE: the program's whole environment
    std::vector<int> shared_fds;           // given to the program as descriptors 3, 4, ... in order
    std::size_t output_limit = 64 << 20;   // bytes of standard output kept; past it the program is stopped
};

struct ProgramResult {
    int start_error = 0;      // errno when the program could not be started (ENOENT: not installed)
    int status = -1;          // its exit status; -1 when a signal ended it
    bool output_cut = false;  // it wrote more than output_limit and was stopped
    std::string output;       // its standard output, bytes as written
    std::string errors;       // its standard error
};

ProgramResult run_program(const ProgramRun& run);

// The variables of this process's environment, NAME=VALUE each.
std::vector<std::string> current_environment();

}  // namespace core
