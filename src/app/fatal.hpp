// app/fatal: the one way a run ends early.
//
// A fault (core/fault) that ends the run travels up to the main procedure,
// returned by the file operations and raised by end_on_fault or the console.
// report_fault then gives the terminal back, writes the fault's lines to
// their streams in order (standard output held during the full screen comes
// first), then "Abnormal program termination" CR LF to standard error; the
// run's exit status is 3. A disk image with more than one KVX.COM is a usage
// error instead: its lines, no termination line, status 2.
#pragma once

#include <optional>

#include "core/fault.hpp"

namespace app {

constexpr int exit_ok = 0;
constexpr int exit_usage = 2;  // the command line cannot be used
constexpr int exit_abnormal = 3;

// Tells the user of `fault` as above; returns the exit status.
int report_fault(const core::Fault& fault);

// Raises `fault`, when there is one, so that the run ends through report_fault.
void end_on_fault(std::optional<core::Fault> fault);

// Raises a fault when a write to standard output has failed: what a mode
// prints is its result, and a script must not take a lost one for success.
void end_on_output_error();

}  // namespace app
