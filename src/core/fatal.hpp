// core/fatal: the one way a run ends early.
//
// abnormal_termination flushes standard output, gives the terminal back,
// writes "Abnormal program termination" CR LF to standard error and ends the
// run with status 3. The run is ended by throwing RunEnd, which only the main
// procedure catches, so that a run can also be driven in-process by tests.
#pragma once

#include <string_view>

namespace core {

constexpr int exit_ok = 0;
constexpr int exit_abnormal = 3;

// Thrown to end the run; `status` becomes the exit status.
struct RunEnd {
    int status;
};

[[noreturn]] void abnormal_termination();

// `message` and a newline to standard output, then abnormal termination.
[[noreturn]] void fail_with(std::string_view message);

}  // namespace core
