#include "app/fatal.hpp"

#include <algorithm>

#include "screen/console.hpp"

namespace app {

namespace {

// The fault's lines where the full screen's run writes them.
void report_on_streams(const core::Fault& fault) {
    for (const core::FaultLine& line : fault.lines) {
        if (line.stream == core::Stream::output) {
            screen::standard_output_name(line.text);
        } else {
            screen::standard_error(line.text);
        }
    }
}

// The fault's lines on standard error: the rows meant for standard output
// behind "kvxcfg: ", the notes (which carry it) as they are.
void report_to_script(const core::Fault& fault) {
    std::string rows;
    for (const core::FaultLine& line : fault.lines) {
        if (line.stream == core::Stream::output) {
            rows += line.text;
            continue;
        }
        screen::standard_error(script_lines(rows));
        rows.clear();
        screen::standard_error(line.text);
    }
    screen::standard_error(script_lines(rows));
}

}  // namespace

std::string script_lines(std::string_view rows) {
    std::string lines;
    while (!rows.empty()) {
        const std::size_t end = std::min(rows.find('\n'), rows.size());
        if (end > 0) lines.append("kvxcfg: ").append(rows.substr(0, end)).push_back('\n');
        rows.remove_prefix(std::min(end + 1, rows.size()));
    }
    return lines;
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

void end_on_output_error() {
    if (const int error = screen::standard_output_error(); error != 0)
        throw core::fault_with_reason(core::FaultKind::output_failed, "cannot write", "standard output", error);
}

}  // namespace app
