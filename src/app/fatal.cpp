#include "app/fatal.hpp"

#include <algorithm>

#include "screen/console.hpp"
#include "screen/safe_text.hpp"

namespace app {

namespace {

// A line of a fault (one row, ended by a line feed) without its line feed.
std::string_view row_of(const core::FaultLine& line) {
    std::string_view row = line.text;
    if (row.ends_with('\n')) row.remove_suffix(1);
    return row;
}

// The fault's lines where the full screen's run writes them.
void report_on_streams(const core::Fault& fault) {
    std::string above;
    for (const core::FaultLine& line : fault.lines) {
        std::string row = shown_row(line, above);
        if (line.stream == core::Stream::output) {
            screen::standard_output_row(row);
        } else {
            screen::standard_error_row(row);
        }
        above = std::move(row);
    }
}

constexpr std::string_view prefix = "kvxcfg: ";

// The fault's lines on standard error, in order: the rows meant for standard
// output (which may quote anything) each behind "kvxcfg: ", the program's
// notes as they are where they carry it (a list under a note gets it too).
void report_to_script(const core::Fault& fault) {
    std::string above;
    for (const core::FaultLine& line : fault.lines) {
        std::string row = shown_row(line, above);
        if (row.empty()) continue;
        const bool noted = line.stream == core::Stream::error && row.starts_with(prefix);
        screen::standard_error_row(noted ? row : std::string(prefix) + row);
        above = std::move(row);
    }
}

}  // namespace

std::string shown_row(const core::FaultLine& line, std::string_view above) {
    const std::string_view row = row_of(line);
    if (!line.caret) return std::string(row);
    const std::size_t blanks = row.find_first_not_of(' ');
    return std::string(screen::shown_columns(above.substr(0, std::min(blanks, above.size()))), ' ') +
           std::string(row.substr(blanks));
}

int report_fault(const core::Fault& fault, Channel channel) {
    screen::console_leave();
    channel == Channel::script ? report_to_script(fault) : report_on_streams(fault);
    if (fault.kind == core::FaultKind::resident_ambiguous) return exit_usage;
    screen::standard_error_own(channel == Channel::script ? "kvxcfg: Abnormal program termination\n"
                                                          : "Abnormal program termination\r\n");
    return exit_abnormal;
}

void end_on_fault(std::optional<core::Fault> fault) {
    if (fault) throw std::move(*fault);
}

void end_on_problem(core::FaultKind kind, std::string_view lines) {
    if (lines.empty()) return;
    core::Fault fault{kind, {}, {}, 0};
    while (!lines.empty()) {
        const std::size_t end = std::min(lines.find('\n'), lines.size());
        std::string row(lines.substr(0, end));
        row.push_back('\n');
        fault.lines.push_back(core::FaultLine{core::Stream::error, std::move(row)});
        lines.remove_prefix(std::min(end + 1, lines.size()));
    }
    throw fault;
}

void end_on_output_error() {
    if (const int error = screen::standard_output_error(); error != 0)
        throw core::fault_with_reason(core::FaultKind::output_failed, "cannot write", "standard output", error);
}

}  // namespace app
