// app/fatal: the one way a run ends early.
//
// A fault (core/fault) that ends the run travels up to the main procedure,
// returned by the file operations and raised by end_on_fault or the console.
// report_fault then gives the terminal back, writes the fault's lines to
// their streams in order (standard output held during the full screen comes
// first), then "Abnormal program termination" CR LF to standard error; the
// run's exit status is 3.
#pragma once

#include <optional>

#include "core/fault.hpp"

namespace app {

constexpr int exit_ok = 0;
constexpr int exit_abnormal = 3;

// Tells the user of `fault` as above; returns exit_abnormal.
int report_fault(const core::Fault& fault);

// Raises `fault`, when there is one, so that the run ends through report_fault.
void end_on_fault(std::optional<core::Fault> fault);

}  // namespace app
