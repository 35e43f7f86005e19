// app/fatal: the one way a run ends early.
//
// A fault (core/fault) that ends the run travels up to the main procedure,
// returned by the file operations and raised by end_on_fault or the console.
// report_fault then gives the terminal back, writes the fault's lines to
// their streams in order (standard output held during the full screen comes
// first), then "Abnormal program termination" CR LF to standard error; the
// run's exit status is 3. A disk image with more than one KVX.COM is a usage
// error instead: its lines, no termination line, status 2.
//
// In a command-line mode standard output carries only the mode's result, so
// every row meant for the screen goes to standard error behind "kvxcfg: ",
// as do the termination row (ended by a line feed alone) and the notes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/fault.hpp"

namespace app {

constexpr int exit_ok = 0;
constexpr int exit_usage = 2;  // the command line cannot be used
constexpr int exit_abnormal = 3;

// Where the messages of a run go.
enum class Channel : std::uint8_t {
    line_phase,  // the full screen's run: each row on the stream it names
    script,      // a command-line mode: all on standard error, each line behind "kvxcfg: "
};

// Tells the user of `fault` as above; returns the exit status.
int report_fault(const core::Fault& fault, Channel channel = Channel::line_phase);

// The row of a fault's `line` as it is written, without its line feed. A
// caret row's blanks count the columns that `above` (the row before it) takes
// on the terminal, so that the caret stands under its character there too
// where a character of several bytes takes one column.
std::string shown_row(const core::FaultLine& line, std::string_view above);

// Raises `fault`, when there is one, so that the run ends through report_fault.
void end_on_fault(std::optional<core::Fault> fault);

// Raises a fault of `kind` when `lines` holds any: the program's notes for
// standard error ("kvxcfg: ..." rows, each ended by a line feed), so that a
// problem told in lines ends the run through report_fault as every fault does.
void end_on_problem(core::FaultKind kind, std::string_view lines);

// Raises a fault when a write to standard output has failed: what a mode
// prints is its result, and a script must not take a lost one for success.
void end_on_output_error();

}  // namespace app
